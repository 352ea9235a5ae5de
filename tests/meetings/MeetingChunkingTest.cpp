/*
 * Checks the rules that decide when a running recording is cut into chunks, and the text helpers
 * applied to transcripts. The cutting rules get the time and the sound level as arguments, so the
 * tests replay seconds of audio at once on made-up times counted from kStart. A cut comes at the
 * maximum interval or after a long enough silence, and each cut becomes the starting point of the
 * next chunk. The text tests cover fillers, hallucinated phrases, word splitting, repeats, number
 * format and the fixed speakers.
 */
#include "MeetingChunking.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace MeetingChunking;

// Lets a failed comparison show the text itself rather than the raw object.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

const QDateTime kStart = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);

QDateTime at(double seconds)
{
    // Rounded to whole milliseconds, since a product such as 2.799 * 1000 may land just below the
    // integer and truncation would then lose a millisecond, which matters at the exact limits
    // tested below.
    return kStart.addMSecs(qint64(std::llround(seconds * 1000)));
}

// Runs the microphone rule on 30 ticks a second from 0 to `until` s, with the level given by
// `level(t)`; returns the cut times and reasons.
std::vector<std::pair<double, QString>> runMicRule(MeetingMode mode, double until, const std::function<float(double)> &level)
{
    MicChunkRule rule;
    rule.lastChunkTime = kStart;
    std::vector<std::pair<double, QString>> cuts;
    const MicChunkTiming timing = MicChunkTiming::forMode(mode);
    // Time is derived from a whole tick number, so no error adds up over a long run. The small
    // tolerance keeps the last tick: 3.5 s includes tick 105.
    for (int tick = 1; tick / 30.0 <= until + 1e-9; ++tick) {
        const double t = tick / 30.0;
        // The rule keeps its own state between ticks, so after a cut the next interval counts from
        // there. Times are rounded to hundredths for comparison: tick 84 gives 2.8.
        if (auto cut = rule.check(at(t), level(t), timing))
            cuts.emplace_back(std::round(t * 100) / 100, cut->reason);
    }
    return cuts;
}

} // namespace

TEST(MicChunkRule, ContinuousSpeechCutsAtTheMaximumIntervalOfEachMode)
{
    auto loud = [](double) { return 0.2f; };
    const auto meeting = runMicRule(MeetingMode::meeting, 30.5, loud);
    // Cuts at 10, 20 and 30 s; the remaining half second is too short for a fourth.
    ASSERT_EQ(meeting.size(), 3u);
    for (size_t i = 0; i < meeting.size(); ++i) {
        EXPECT_DOUBLE_EQ(meeting[i].first, 10.0 * double(i + 1));
        EXPECT_EQ(meeting[i].second, u"max interval"_s);
    }
    // Here the maximum is 2 s, which gives cuts at 2, 4 and 6 s.
    const auto transcription = runMicRule(MeetingMode::transcription, 6.5, loud);
    ASSERT_EQ(transcription.size(), 3u);
    EXPECT_DOUBLE_EQ(transcription[0].first, 2.0);
    EXPECT_DOUBLE_EQ(transcription[2].first, 6.0);
}

TEST(MicChunkRule, SilenceCutsOnlyAfterTheMinimumAndAFullSilenceRun)
{
    // A pause from 1.0 s: the run starts at 2.0 s (the minimum), the cut comes 0.8 s later.
    auto pause = [](double t) { return t < 1.0 ? 0.2f : 0.0f; };
    // Silence before the minimum does not count; otherwise the second of quiet from 1.0 s would
    // already allow a cut at 2.0 s. The run ends at 3.5 s, before the next chunk reaches its own
    // minimum at 4.8 s.
    auto cuts = runMicRule(MeetingMode::meeting, 3.5, pause);
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_DOUBLE_EQ(cuts[0].first, 2.8);
    EXPECT_EQ(cuts[0].second, u"silence"_s);

    // One loud tick at 2.5 s clears the run; the next silent tick starts it again.
    auto interrupted = [](double t) { return std::abs(t - 2.5) < 0.01 ? 0.2f : 0.0f; };
    cuts = runMicRule(MeetingMode::meeting, 4.0, interrupted);
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_NEAR(cuts[0].first, 2.53 + 0.8, 0.02);

    // Exactly the silence level is speech: no silence cut, only the maximum interval.
    cuts = runMicRule(MeetingMode::meeting, 10.5, [](double) { return kChunkSilenceLevel; });
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].second, u"max interval"_s);
}

TEST(MicChunkRule, ExactlyTheSilenceNeededCutsAndReportsTheChunkStart)
{
    MicChunkRule rule;
    rule.lastChunkTime = kStart;
    const MicChunkTiming timing = MicChunkTiming::forMode(MeetingMode::meeting);
    EXPECT_FALSE(rule.check(at(2.0), 0.0f, timing)); // the run starts
    // 799 ms of silence is one short; the next check has exactly 800 ms and cuts, so the limit is
    // inclusive.
    EXPECT_FALSE(rule.check(at(2.799), 0.0f, timing));
    const auto cut = rule.check(at(2.8), 0.0f, timing);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->chunkStart, kStart);
    EXPECT_DOUBLE_EQ(cut->elapsed, 2.8);
    // The rule moves its start and clears the silence run itself, so the caller has nothing to
    // reset after a cut.
    EXPECT_EQ(rule.lastChunkTime, at(2.8));
    EXPECT_FALSE(rule.silenceStartTime);
}

TEST(ChunkTrigger, ArmsOnFirstUseAndCutsBySilenceOrMaximum)
{
    ChunkTrigger trigger;
    EXPECT_FALSE(trigger.shouldCut(at(0), 0.0f)); // arms only
    EXPECT_FALSE(trigger.shouldCut(at(1.9), 0.0f)); // before the minimum: no run started
    EXPECT_FALSE(trigger.silenceStart);
    EXPECT_FALSE(trigger.shouldCut(at(2.0), 0.0f));
    // This ends the run begun at 2.0 s. The next one starts at 2.6 s and is 0.8 s long at 3.4 s.
    EXPECT_FALSE(trigger.shouldCut(at(2.5), 0.005f)); // the level itself is not silence
    EXPECT_FALSE(trigger.shouldCut(at(2.6), 0.0f));
    EXPECT_TRUE(trigger.shouldCut(at(3.4), 0.0f)); // 0.8 s of silence
    EXPECT_EQ(trigger.lastCut, at(3.4));
    // 9.9 s after the cut at 3.4 s, just under the maximum.
    EXPECT_FALSE(trigger.shouldCut(at(13.3), 0.3f));
    EXPECT_TRUE(trigger.shouldCut(at(13.4), 0.3f)); // 10.0 s
}

TEST(MeetingText, RemoveFillerPhrases)
{
    // A filler goes together with the commas around it, and blank space is collapsed. Only whole
    // words match, so "umbrella" stays, and so does "hmmm", which is longer than the known "hmm".
    const std::vector<std::pair<QString, QString>> cases = {
        {u"Um, so uh the plan is ready"_s, u"so the plan is ready"_s},
        {u"Uh, hmm, ah okay"_s, u"okay"_s},
        {u"I was, you know, tired"_s, u"I was tired"_s},
        {u"It was, like, huge"_s, u"It was huge"_s},
        {u"Go ahead with the umbrella, hmmm"_s, u"Go ahead with the umbrella, hmmm"_s},
        {u"  plain   text  "_s, u"plain text"_s},
        {u"um"_s, u""_s},
        // Letters beyond ASCII are letters of the word: no filler begins or ends inside it.
        {u"ahí está"_s, u"ahí está"_s},
        {u"ahşap masa"_s, u"ahşap masa"_s},
        {u"Ähmm, also"_s, u"Ähmm, also"_s},
        {u"umění je, like, krása"_s, u"umění je krása"_s},
        {u"Uh, ça marche"_s, u"ça marche"_s},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(removeFillerPhrases(input), expected) << input.toStdString();
}

TEST(MeetingText, Hallucinations)
{
    EXPECT_EQ(hallucinationPhrases().size(), 52);
    // Case, outer blanks and closing punctuation do not matter. Very short texts are dropped by
    // visible characters, not code units: two thumbs with a skin tone count as two, and "e" with a
    // combining accent plus "a" also as two.
    for (const QString &dropped : {u"Thank you."_s, u"thanks for watching"_s, u"ok"_s, u"..."_s, u""_s,
                                   u"  Goodbye!  "_s, u"Like and subscribe."_s, u"Hi"_s,
                                   u"👍🏽"_s, u"👍🏽👍🏽"_s, u"e\u0301a"_s})
        EXPECT_TRUE(isHallucination(dropped)) << dropped.toStdString();
    // A known phrase inside a longer sentence is kept, and so are texts of three visible
    // characters, such as three thumbs or "naï".
    for (const QString &kept : {u"Thank you, everyone"_s, u"the plan is ready"_s, u"Yes please"_s, u"👍🏽👍🏽👍🏽"_s, u"naï"_s})
        EXPECT_FALSE(isHallucination(kept)) << kept.toStdString();
}

TEST(MeetingText, WordTokensAndEchoTest)
{
    // Apostrophes and dashes split words, lower-casing reaches beyond ASCII, and repeated words
    // stay in the list in their order.
    EXPECT_EQ(wordTokens(u"It's 5 o'clock — Zürich, ZÜRICH!"_s),
              (QStringList{u"it"_s, u"s"_s, u"5"_s, u"o"_s, u"clock"_s, u"zürich"_s, u"zürich"_s}));
    EXPECT_TRUE(wordTokens(u" ,.; "_s).isEmpty());

    struct Case {
        QString text;
        QStringList others;
        bool repeat;
    };
    // What counts is the share of the text's words that occur in the other texts: 3 of 5 is
    // enough, 2 of 5 is not.
    const std::vector<Case> cases = {
        {u"we should ship it on Friday"_s, {u"yes we should ship it on Friday then"_s}, true},
        {u"ship it"_s, {u"ship it"_s}, false}, // two words never repeat anything
        {u"one two three four five"_s, {u"one two six"_s, u"one two three"_s}, true}, // 3 of 5 = 60 %
        {u"one two three four five"_s, {u"one two"_s}, false},
        {u"go go go stop"_s, {u"go"_s}, true}, // repeats count: 3 of 4
        {u"nothing in common here"_s, {}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isRepeatOfRecent(c.text, c.others), c.repeat) << c.text.toStdString();
}

TEST(MeetingText, NumbersInLogLinesIgnoreTheLocale)
{
    // A default-constructed QLocale takes the current default, which is put back at the end so
    // later tests are not affected. German would write a decimal comma.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(oneDecimal(10.0), u"10.0"_s);
    EXPECT_EQ(oneDecimal(2.8333), u"2.8"_s);
    QLocale::setDefault(saved);
}

TEST(MeetingText, FixedSpeakers)
{
    EXPECT_EQ(youSpeaker().label, u"You"_s);
    EXPECT_EQ(youSpeaker().initial, u"Y"_s);
    const Speaker mic = transcriptionMicSpeaker();
    const Speaker call = transcriptionCallSpeaker();
    // Both sides carry the same label, so the id and the color are what tell them apart.
    EXPECT_EQ(std::tuple(mic.id, mic.label, mic.color.name), std::tuple(0, u"Speaker 1"_s, u"blue"_s));
    EXPECT_EQ(std::tuple(call.id, call.label, call.color.name), std::tuple(1, u"Speaker 1"_s, u"violet"_s));
}
