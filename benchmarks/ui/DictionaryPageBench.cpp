// The Dictionary page over a large vocabulary: 2,000 terms carrying 5,000 replacement rules and
// 500 snippets, in real stores in a temporary folder. Goals: the page's models are built in
// under 100 ms; adding or deleting a rule or a snippet updates the lists in under 20 ms.
#include "Config.h"
#include "CustomVocabularyCardModel.h"
#include "SnippetsViewModel.h"
#include "SnippetStore.h"
#include "VocabularyStore.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

struct BigDictionary {
    QTemporaryDir dir;
    Config config{dir.filePath(u"config.json"_s)};
    VocabularyStore vocabulary{dir.filePath(u"vocabulary2.json"_s), config};
    SnippetStore snippets{dir.filePath(u"snippets.json"_s)};

    BigDictionary()
    {
        QStringList words;
        for (int i = 0; i < 2000; ++i)
            words.append(u"Term%1"_s.arg(i));
        vocabulary.addWords(words, u"manual"_s);
        // 1,000 of the terms carry five spoken forms each.
        for (int i = 0; i < 1000; ++i) {
            QStringList variants;
            for (int v = 0; v < 5; ++v)
                variants.append(u"term %1 form %2"_s.arg(i).arg(v));
            vocabulary.add(u"Term%1"_s.arg(i), variants, i % 3 ? u"manual"_s : u"learned"_s);
        }
        for (int i = 0; i < 500; ++i)
            snippets.add(u"snippet trigger %1"_s.arg(i), u"Line one of %1\nLine two"_s.arg(i));
        vocabulary.waitForWrites();
        snippets.waitForWrites();
    }

    DictionaryServices services() { return {&vocabulary, &snippets, &config}; }
};

BigDictionary &dictionary()
{
    static BigDictionary big;
    return big;
}

void BM_OpenPage(benchmark::State &state)
{
    BigDictionary &big = dictionary();
    for (auto _ : state) {
        CustomVocabularyCardModel vocabulary(big.services());
        SnippetsViewModel snippets(big.services());
        benchmark::DoNotOptimize(vocabulary.rules()->rules()->rowCount());
    }
}
BENCHMARK(BM_OpenPage)->Unit(benchmark::kMillisecond);

void BM_AddAndDeleteRule(benchmark::State &state)
{
    BigDictionary &big = dictionary();
    CustomVocabularyCardModel vocabulary(big.services());
    ReplacementRulesViewModel &rules = *vocabulary.rules();
    for (auto _ : state) {
        rules.setNewVariant(u"cube cuddle"_s);
        rules.setNewWord(u"Term1500"_s);
        rules.addRule();
        const int row = rules.rules()->rowCount() - 1;
        rules.deleteRule(row);
    }
    big.vocabulary.waitForWrites();
    state.SetLabel("one add + one delete");
}
BENCHMARK(BM_AddAndDeleteRule)->Unit(benchmark::kMillisecond);

void BM_AddAndDeleteSnippet(benchmark::State &state)
{
    BigDictionary &big = dictionary();
    SnippetsViewModel view(big.services());
    for (auto _ : state) {
        view.setNewTrigger(u"bench trigger"_s);
        view.setNewBody(u"bench body"_s);
        view.addSnippet();
        view.deleteSnippet(view.snippets()->rowCount() - 1);
    }
    big.snippets.waitForWrites();
    state.SetLabel("one add + one delete");
}
BENCHMARK(BM_AddAndDeleteSnippet)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
