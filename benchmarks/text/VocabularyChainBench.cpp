// The per-dictation text chain after transcription: vocabulary replacement over vocabularies of
// 500, 2,500 and 10,000 entries (two variants each, so up to 20,000 variants), spoken commands
// (with the numbered lists and number words they include), on a realistic 200-word dictation.
// Each stage alone, then the whole chain. Goal: the whole chain under 5 ms at 10,000 entries,
// nearly flat in the vocabulary's size. On a loaded machine read the CPU column.
#include "Config.h"
#include "NumberedLists.h"
#include "VocabularyStore.h"
#include "VoiceCommands.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <memory>

namespace {

// About 200 words with spoken punctuation, a spoken list, number words and a few spoken forms
// that the vocabulary replaces.
const QString kDictation = QStringLiteral(
    "quick update on the release comma we deployed the new build to cooper netties this morning "
    "and the graph ana dashboards look healthy period the cube control rollout took twenty five "
    "minutes comma which is about what we expected period new paragraph "
    "here is what is left for this week colon number one finish the post gress migration for the "
    "billing service number two review the helm chart limits with the platform team number three "
    "write the release notes for gate seven and the support portal period new paragraph "
    "a few open questions question mark the latency panels stopped showing data after the "
    "upgrade comma and the export job is missing the customer identifiers again period could "
    "someone check whether the mapping step still reads the old field names question mark i "
    "think the problem is in the jason schema comma but i have not had time to look at it in "
    "detail period also comma please remember that the review moved to thursday afternoon "
    "because half of the team is travelling on wednesday period new line "
    "if anything blocks you comma say so early exclamation mark otherwise we ship on friday as "
    "planned after the last round of testing with the support team and the people from the "
    "mobile group who reported the crash last week period thanks everyone");

struct Chain {
    QTemporaryDir dir;
    std::unique_ptr<Config> config;
    std::unique_ptr<VocabularyStore> store;

    explicit Chain(int entryCount)
    {
        // Written as a file so that loading (not one save per entry) builds the store.
        nlohmann::json entries = nlohmann::json::array();
        const char *real[][2] = {{"Kubernetes", "cooper netties"}, {"Grafana", "graph ana"},
                                 {"kubectl", "cube control"},      {"PostgreSQL", "post gress"},
                                 {"Helm", "helm chart thing"},     {"Gate 7", "gate seven"},
                                 {"JSON", "jason"}};
        for (int i = 0; i < entryCount; ++i) {
            const bool isReal = i < int(std::size(real));
            const std::string word = isReal ? real[i][0] : "Term" + std::to_string(i);
            const std::string variant = isReal ? real[i][1] : "spoken term " + std::to_string(i);
            char id[37];
            std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
            entries.push_back({{"id", id}, {"word", word}, {"variants", {variant, variant + " two"}},
                               {"source", "manual"}, {"addedAt", "2025-03-01T09:30:00Z"}, {"hits", 0}});
        }
        QFile file(dir.filePath(QStringLiteral("vocabulary2.json")));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray::fromStdString(entries.dump()));
        file.close();
        config = std::make_unique<Config>(dir.filePath(QStringLiteral("config.json")));
        store = std::make_unique<VocabularyStore>(file.fileName(), *config);
    }
};

void BM_VocabularyApply(benchmark::State &state)
{
    Chain chain(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(chain.store->apply(kDictation));
    chain.store->waitForWrites();
}
BENCHMARK(BM_VocabularyApply)->Arg(500)->Arg(2'500)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// The same dictation with nothing to replace: the index and the scan alone, no save.
void BM_VocabularyApplyNoMatch(benchmark::State &state)
{
    Chain chain(int(state.range(0)));
    const QString text = QString(kDictation).replace(QStringLiteral("cooper netties"), QStringLiteral("the cluster"))
                             .replace(QStringLiteral("graph ana"), QStringLiteral("the"))
                             .replace(QStringLiteral("cube control"), QStringLiteral("the"))
                             .replace(QStringLiteral("post gress"), QStringLiteral("the"))
                             .replace(QStringLiteral("gate seven"), QStringLiteral("the"))
                             .replace(QStringLiteral("jason"), QStringLiteral("the"));
    for (auto _ : state)
        benchmark::DoNotOptimize(chain.store->apply(text));
}
BENCHMARK(BM_VocabularyApplyNoMatch)->Arg(500)->Arg(2'500)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// A dictation right after a change of the vocabulary (goal: under 5 ms at 10,000 entries):
// 0, a learned replacement (a new word with its spoken form, as a spoken correction also adds);
// 1, an import of words; 2, a spoken form added to an entry; 3, an entry edited in the
// dictionary page. The change itself is not timed; its own cost is "change_ms".
void BM_VocabularyApplyAfterChange(benchmark::State &state)
{
    Chain chain(int(state.range(0)));
    const int kind = int(state.range(1));
    int n = 0;
    double changeMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QElapsedTimer change;
        change.start();
        const QString number = QString::number(n);
        switch (kind) {
        case 0:
            chain.store->add(QStringLiteral("Learned") + number, {QStringLiteral("learned form ") + number}, QStringLiteral("learned"));
            break;
        case 1:
            chain.store->addWords({QStringLiteral("Imported") + number}, QStringLiteral("import"));
            break;
        case 2:
            chain.store->add(QStringLiteral("Term") + QString::number(100 + n), {QStringLiteral("another form ") + number},
                             QStringLiteral("manual"));
            break;
        default: {
            VocabEntry entry = chain.store->entries().at(100 + n);
            entry.variants.append(QStringLiteral("edited form ") + number);
            chain.store->update(entry);
            break;
        }
        }
        changeMs += double(change.nsecsElapsed()) / 1e6;
        ++n;
        state.ResumeTiming();
        benchmark::DoNotOptimize(chain.store->apply(kDictation));
    }
    state.counters["change_ms"] = n > 0 ? changeMs / n : 0;
    chain.store->waitForWrites();
}
// Each change saves the whole list: a few dozen dictations are enough.
BENCHMARK(BM_VocabularyApplyAfterChange)
    ->ArgsProduct({{500, 2'500, 10'000}, {0, 1, 2, 3}})
    ->Iterations(40)
    ->Unit(benchmark::kMicrosecond);

void BM_SpokenCommands(benchmark::State &state)
{
    const VoiceCommands::Settings settings{.autoCapitalize = true};
    for (auto _ : state)
        benchmark::DoNotOptimize(VoiceCommands::process(kDictation, QStringLiteral("org.gnome.TextEditor"), settings));
}
BENCHMARK(BM_SpokenCommands)->Unit(benchmark::kMicrosecond);

void BM_NumberedLists(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(NumberedLists::format(kDictation));
}
BENCHMARK(BM_NumberedLists)->Unit(benchmark::kMicrosecond);

void BM_WholeChain(benchmark::State &state)
{
    Chain chain(int(state.range(0)));
    const VoiceCommands::Settings settings{.autoCapitalize = true};
    for (auto _ : state) {
        const QString replaced = chain.store->apply(kDictation);
        benchmark::DoNotOptimize(VoiceCommands::process(replaced, QStringLiteral("org.gnome.TextEditor"), settings));
    }
    chain.store->waitForWrites();
}
BENCHMARK(BM_WholeChain)->Arg(500)->Arg(2'500)->Arg(10'000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
