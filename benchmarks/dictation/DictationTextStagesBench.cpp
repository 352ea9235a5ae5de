// The text stages of one dictation after its transcription, without the network: the chunk
// join, snippet expansion over 50 snippets, vocabulary replacement over 500 entries, the
// spoken-correction test, spoken commands, learned replacements against 200 learned terms
// (the alignment of the texts before and after the rewrite included) and casing, on a
// 200-word dictation (goal: under 5 ms for the whole chain, store files written apart), and on
// the 1,500 and 4,500 words of a 10 and a 30 minute dictation, in chunks of about 100 words
// (the stages must grow no faster than the text: the release of a long dictation waits for them).
#include "ChunkTranscriptJoin.h"
#include "Config.h"
#include "LearnedReplacements.h"
#include "LearnedTerms.h"
#include "ScreenTerms.h"
#include "SnippetStore.h"
#include "SpacingAndCasing.h"
#include "SpokenCorrection.h"
#include "VocabularyStore.h"
#include "VoiceCommands.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// About 200 words, in two chunks whose boundary repeats two words.
const QString kFirstChunk = QStringLiteral(
    "quick update on the release comma we deployed the new build to the cluster this morning "
    "and the dashboards look healthy period the rollout took twenty five minutes comma which is "
    "about what we expected period new paragraph here is what is left for this week colon "
    "number one finish the migration for the billing service number two review the chart "
    "limits with the platform team number three write the release notes for the support portal "
    "period new paragraph a few open questions question mark the latency panels stopped showing "
    "data after the upgrade comma and the export job");
const QString kSecondChunk = QStringLiteral(
    "the export job is missing the customer identifiers again period could someone check whether "
    "the mapping step still reads the old field names question mark i think the problem is in "
    "the schema comma but i have not had time to look at it in detail period also comma please "
    "remember that the review moved to thursday afternoon because half of the team is "
    "travelling on wednesday period if anything blocks you comma say so early exclamation mark "
    "otherwise we ship on friday as planned after the last round of testing with the support "
    "team and the people from the mobile group who reported the crash last week period thanks "
    "everyone");

struct Stages {
    QTemporaryDir dir;
    std::unique_ptr<VocabularyStore> vocabulary;
    std::unique_ptr<SnippetStore> snippets;
    std::unique_ptr<LearnedTerms> learned;
    ScreenTerms::WordList english{{QStringLiteral("cloud")}};

    Stages()
    {
        vocabulary = std::make_unique<VocabularyStore>(dir.filePath(QStringLiteral("vocabulary2.json")), Config::shared());
        QStringList words;
        for (int i = 0; i < 500; ++i)
            words << QStringLiteral("Term%1").arg(i);
        vocabulary->replaceAll(words);
        for (int i = 0; i < 500; ++i)
            vocabulary->add(QStringLiteral("Term%1").arg(i), {QStringLiteral("spoken term %1").arg(i)}, QStringLiteral("manual"));
        snippets = std::make_unique<SnippetStore>(dir.filePath(QStringLiteral("snippets.json")));
        for (int i = 0; i < 50; ++i)
            snippets->add(QStringLiteral("my snippet number %1").arg(i), QStringLiteral("Body %1").arg(i));
        learned = std::make_unique<LearnedTerms>(dir.filePath(QStringLiteral("learned_terms.json")));
        QStringList terms;
        for (int i = 0; i < 200; ++i)
            terms << QStringLiteral("Learned%1").arg(i);
        learned->recordSightings(terms + terms);
        vocabulary->waitForWrites();
        snippets->waitForWrites();
    }
};

// One dictation's text stages. `learnable`: the rewrite put in a new name that sounds like a
// heard word, so learning writes the learned-terms file (and, every second run, adds a
// vocabulary rule) as it would in use; otherwise the stages only compute.
void runStages(benchmark::State &state, bool learnable, int chunkCount = 2)
{
    Stages stages;
    const VoiceCommands::Settings settings{.autoCapitalize = true};
    for (auto _ : state) {
        QStringList texts;
        for (int i = 0; i < chunkCount; ++i) {
            const QString &next = i % 2 == 0 ? kFirstChunk : kSecondChunk;
            if (texts.isEmpty()) {
                texts << next;
                continue;
            }
            const JoinedChunks joined = joinChunkTranscripts(texts.last(), next);
            texts.last() = joined.previous;
            texts << joined.next;
        }
        const QString raw = texts.join(QLatin1Char(' '));
        benchmark::DoNotOptimize(stages.snippets->expand(raw));
        const QString dictated = stages.vocabulary->apply(raw);
        benchmark::DoNotOptimize(SpokenCorrection::correctionIn(dictated));
        const VoiceCommands::Result commands = VoiceCommands::process(dictated, QStringLiteral("org.gnome.TextEditor"), settings);
        QString rewritten = commands.text;
        if (learnable)
            rewritten.replace(QStringLiteral("cluster"), QStringLiteral("Kluster"));
        LearnedReplacements::learnReplacements(commands.text, rewritten, {}, true, *stages.learned,
                                               *stages.vocabulary, &stages.english);
        benchmark::DoNotOptimize(adaptCasing(rewritten, QStringLiteral("As I said")));
    }
    stages.vocabulary->waitForWrites();
}

void BM_DictationTextStages(benchmark::State &state) { runStages(state, false); }
BENCHMARK(BM_DictationTextStages)->Unit(benchmark::kMicrosecond);

// N: the words of the dictation, in chunks of about 100.
void BM_LongDictationTextStages(benchmark::State &state)
{
    runStages(state, false, int(state.range(0) / 105));
    state.counters["words"] = double(state.range(0));
}
BENCHMARK(BM_LongDictationTextStages)->Arg(1500)->Arg(4500)->Unit(benchmark::kMicrosecond);

void BM_DictationTextStagesWithLearningWrites(benchmark::State &state) { runStages(state, true); }
BENCHMARK(BM_DictationTextStagesWithLearningWrites)->Unit(benchmark::kMicrosecond);

void BM_AlignSubstitutions300(benchmark::State &state)
{
    QStringList heard;
    QStringList final;
    for (int i = 0; i < 300; ++i) {
        heard << QStringLiteral("word%1").arg(i % 37);
        final << QStringLiteral("Word%1").arg(i % 41);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(LearnedReplacements::alignSubstitutions(heard, final));
}
BENCHMARK(BM_AlignSubstitutions300)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // The shared settings and stores live under $HOME: never the user's own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QDir(home.path()).mkpath(QStringLiteral(".murmo"));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
