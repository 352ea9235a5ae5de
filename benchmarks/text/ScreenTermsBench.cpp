// Screen terms on the key-down path: the first extraction after set-up (which loaded the word
// lists on a task, as the program does; goal under 1 ms), later extractions, and what the
// loading itself costs on that task.
#include "NameTagger.h"
#include "ScreenTerms.h"

#include <benchmark/benchmark.h>

#include <thread>

using namespace Qt::StringLiterals;

namespace {

QStringList screenTexts()
{
    QString field;
    for (int i = 0; i < 12; ++i)
        field += u"Hi Jennifer, following up on the Kubernetes migration we discussed with Smith from Google "
                 u"in Paris. The kubelet restarts keep paging the on-call team, so could you ask Mark whether "
                 u"the OpenAI quota and the GKE nodes are ready before Monday? Thanks, Siobhan. "_s;
    return {u"Re: Migration plan - Inbox - Thunderbird"_s, field, u"GKE nodes"_s};
}

// Must stay the first benchmark of this program: it measures the first extraction of the
// process. Set-up's loading runs on another thread first and is not timed.
void BM_FirstExtractionAfterSetUp(benchmark::State &state)
{
    std::thread setUp(ScreenTerms::prepare);
    setUp.join();
    const QStringList texts = screenTexts();
    for (auto _ : state)
        benchmark::DoNotOptimize(ScreenTerms::extract(texts, 20));
}
BENCHMARK(BM_FirstExtractionAfterSetUp)->Iterations(1)->Unit(benchmark::kMicrosecond);

void BM_Extraction(benchmark::State &state)
{
    ScreenTerms::prepare();
    const QStringList texts = screenTexts();
    for (auto _ : state)
        benchmark::DoNotOptimize(ScreenTerms::extract(texts, 20));
}
BENCHMARK(BM_Extraction)->Unit(benchmark::kMicrosecond);

// The set-up task's work: the English word list, the given names and the tagger.
void BM_LoadWordLists(benchmark::State &state)
{
    for (auto _ : state) {
        auto words = ScreenTerms::WordList::fromFile(u"/usr/share/dict/words"_s);
        NameTagger tagger(words, NameTagger::readCompressedList(QString::fromLatin1(NameTagger::kGivenNames)),
                          NameTagger::namesAlsoWords());
        benchmark::DoNotOptimize(tagger);
    }
}
BENCHMARK(BM_LoadWordLists)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
