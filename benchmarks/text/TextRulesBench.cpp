// Throughput of the per-dictation text rules on a realistic 200-word dictation: the casing
// decision for each sentence against the text before it, the command-line test of each
// sentence, and the phonetic keys of every word.
#include "Config.h"
#include "DataFolder.h"
#include "DeveloperText.h"
#include "DoubleMetaphone.h"
#include "LearnedTerms.h"
#include "NameTagger.h"
#include "SpacingAndCasing.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QString kDictation = QStringLiteral(
    "Thanks for the quick turnaround on the onboarding flow, it looks much better now. "
    "I went through the Kubernetes dashboard with Priya this morning and we found two problems, "
    "the first one is that the staging cluster keeps restarting the payments service every few "
    "minutes, and the second one is that Grafana stopped showing the latency panels after the "
    "upgrade. Could you check whether the new Helm chart still sets the memory limits we agreed "
    "on in Paris last month? If it does not, please roll back to the previous release and open "
    "a ticket so that we remember to fix it properly. Also, the JSON export from the analytics "
    "job is missing the customer identifiers again, which breaks the weekly report for the sales "
    "team. I think the problem is in the mapping step, but I have not had time to look at it in "
    "detail. Let me know if you need anything from me before the review on Thursday. "
    "git commit dash m open quote fix the latency panels close quote. "
    "Otherwise I will assume everything is on track and we can ship the release candidate on "
    "Friday afternoon as planned, after the last round of testing with the support team and the "
    "people from the iPhone group who reported the crash last week. Cheers and talk soon.");

QStringList sentences()
{
    return kDictation.split(QRegularExpression(QStringLiteral("(?<=[.?!])\\s+")), Qt::SkipEmptyParts);
}

QStringList words()
{
    return kDictation.split(QRegularExpression(QStringLiteral("[^\\w']+")), Qt::SkipEmptyParts);
}

// Each sentence after the one before it, with the cursor once after a comma so that the
// decision reaches the known-term lists and the name tagger.
void BM_adaptCasing(benchmark::State &state)
{
    const QStringList parts = sentences();
    QStringList befores;
    QString before = QStringLiteral("Hi team,");
    for (const QString &part : parts) {
        befores.append(before.right(2000));
        before += u' ' + part;
    }
    for (auto _ : state) {
        for (qsizetype i = 0; i < parts.size(); ++i) {
            benchmark::DoNotOptimize(adaptCasing(parts[i], befores[i]));
            benchmark::DoNotOptimize(needsLeadingSpace(befores[i], parts[i]));
        }
    }
    state.SetItemsProcessed(state.iterations() * parts.size());
    state.SetLabel("sentences");
}
BENCHMARK(BM_adaptCasing);

void BM_formatCommandLine(benchmark::State &state)
{
    const QStringList parts = sentences();
    const QSet<QString> &commands = installedCommands();
    for (auto _ : state) {
        for (const QString &part : parts)
            benchmark::DoNotOptimize(formatCommandLine(part, commands));
    }
    state.SetItemsProcessed(state.iterations() * parts.size());
    state.SetLabel("sentences");
}
BENCHMARK(BM_formatCommandLine);

void BM_doubleMetaphone(benchmark::State &state)
{
    const QStringList all = words();
    for (auto _ : state) {
        for (const QString &word : all)
            benchmark::DoNotOptimize(doubleMetaphone(word));
    }
    state.SetItemsProcessed(state.iterations() * all.size());
    state.SetLabel("words");
}
BENCHMARK(BM_doubleMetaphone);

} // namespace

int main(int argc, char **argv)
{
    // A private home, so that the settings and learned terms the casing decision reads are
    // the benchmark's own and nothing of the user's is read or written.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    DataFolder::ensureDataFolder();
    Config::shared().setCustomVocabulary({QStringLiteral("Kubernetes"), QStringLiteral("Helm")});
    LearnedTerms::shared().addTerm(QStringLiteral("Grafana"));
    NameTagger::shared(); // the word list is read once per process, outside the timings
    installedCommands();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
