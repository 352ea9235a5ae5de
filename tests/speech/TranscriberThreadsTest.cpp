// The transcriber's shared state used from several threads at once, as concurrent dictation
// chunks and meeting chunks use it. Run under ThreadSanitizer too.
#include "Transcriber.h"

#include "Config.h"
#include "TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

// Four threads run the same loop on one Transcriber, so the exact totals at the end show a lost
// update that a crash-free run would hide.
TEST(TranscriberThreads, CountsRanksAndStateStayConsistent)
{
    const QString folder = TestEnvironment::home() + u"/threads"_s;
    QDir().mkpath(folder);
    // Config::shared() is one object for the whole process, so both vocabularies are set before
    // the first thread starts.
    Config::shared().setCustomVocabulary({u"Redis"_s, u"machine learning"_s});
    Config::shared().setProfessionVocabulary({});
    Transcriber transcriber({.termFrequencyPath = folder + u"/counts.json"_s});

    constexpr int kThreads = 4, kRounds = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                QString text = u"redis and machine learning %1"_s.arg(i);
                transcriber.updateTermFrequency(text);
                text.append(u" changed afterwards"_s);   // the caller's copy, changed in place
                QStringList recent = transcriber.recentTranscriptions();
                // first() needs a non-empty list, which holds because this thread has already
                // added a transcription. The edit must stay in the caller's list.
                recent.first().append(u'!');
                QHash<QString, qint64> counts = transcriber.termFrequency();
                // This extra count belongs to the local hash. If it reached the transcriber, the
                // Redis total would end above 200.
                counts[u"Redis"_s] += 1;
                transcriber.rankTerms({u"machine learning"_s, u"Redis"_s, u"Kafka"_s}, 2);
                transcriber.setLastMeta(TranscriptionMeta{double(-t), {u"word"_s}});
                transcriber.lastMeta();
                transcriber.setTranscriptionProvider(t % 2 ? u"deepgram"_s : u"groq"_s);
                transcriber.transcriptionProvider();
            }
        });
    }
    // The checks below need the final state, so every thread is joined first.
    for (auto &thread : threads)
        thread.join();

    // Each round mentions both terms once: 4 threads times 50 rounds gives 200.
    EXPECT_EQ(transcriber.termFrequency().value(u"Redis"_s), kThreads * kRounds);
    EXPECT_EQ(transcriber.termFrequency().value(u"machine learning"_s), kThreads * kRounds);
    EXPECT_EQ(transcriber.recentTranscriptions().size(), Transcriber::maxRecentTranscriptions);
    // A second instance reads the same file, so the counts on disk must match those in memory.
    Transcriber reloaded({.termFrequencyPath = folder + u"/counts.json"_s});
    EXPECT_EQ(reloaded.termFrequency(), transcriber.termFrequency());
}
