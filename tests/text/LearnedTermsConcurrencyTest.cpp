#include "LearnedTerms.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Writers and readers on several threads: every sighting is counted exactly once, every
// variant pair answers true exactly once per two sightings, and readers only ever see whole
// states (the shared term's sightings never go down between two reads of one thread).
TEST(LearnedTermsConcurrency, OperationsAreSerialised)
{
    QTemporaryDir folder;
    LearnedTerms store(folder.filePath(u"learned_terms.json"_s));
    constexpr int kThreads = 4;
    constexpr int kRounds = 25;
    std::vector<int> variantAnswers(kThreads, 0);
    std::vector<int> countWentDown(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::int64_t lastSeenCount = 0;
            for (int round = 0; round < kRounds; ++round) {
                store.recordSightings({u"Shared"_s, u"own%1-%2"_s.arg(t).arg(round)});
                if (store.recordVariant(u"Term"_s, u"heard"_s))
                    ++variantAnswers[t];
                store.topTerms(20);
                const LearnedTerms::State state = store.state();
                const auto shared = state.learned.find(u"shared"_s);
                const std::int64_t sightings = shared == state.learned.end() ? 0 : shared->second.sightings;
                if (sightings < lastSeenCount)
                    ++countWentDown[t];
                lastSeenCount = sightings;
                if (round % 5 == 0)
                    store.addTerm(u"confirmed%1"_s.arg(t));
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();

    const LearnedTerms::State state = store.state();
    EXPECT_EQ(state.learned.at(u"shared"_s).sightings, kThreads * kRounds);
    EXPECT_EQ(state.pending.size(), std::size_t(kThreads * kRounds));
    int trueAnswers = 0;
    for (int t = 0; t < kThreads; ++t) {
        trueAnswers += variantAnswers[t];
        EXPECT_EQ(countWentDown[t], 0);
        EXPECT_EQ(state.learned.at(u"confirmed%1"_s.arg(t)).sightings, 2);
    }
    EXPECT_EQ(trueAnswers, kThreads * kRounds / 2);

    // The file holds the last state.
    LearnedTerms reopened(folder.filePath(u"learned_terms.json"_s));
    EXPECT_EQ(reopened.state(), state);
}

} // namespace
