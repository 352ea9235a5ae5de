/*
 * Checks how sound from several streams becomes one mono mix with a level, and which processes
 * belong to an application. Buffers are pushed under a stream number with an explicit time, and
 * drain and level take a time too, so idle gaps are tested without sleeping. Where a mixer object
 * is used, its queues carry over from step to step, so the order of pushes and drains matters.
 */
#include "AppAudioError.h"
#include "AudioProcessList.h"
#include "CallAudioMixer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

using Clock = CallAudioMixer::Clock;

std::vector<float> constant(std::size_t n, float value)
{
    return std::vector<float>(n, value);
}

TEST(CallAudioMixer, StereoFramesAreAveraged)
{
    // Two frames of two channels: (0.2 + 0.4) / 2 = 0.3 and (-1 + 1) / 2 = 0.
    const float stereo[] = {0.2f, 0.4f, -1.0f, 1.0f};
    const std::vector<float> mono = CallAudioMixer::downmix(stereo, 2, 2);
    ASSERT_EQ(mono.size(), 2u);
    EXPECT_FLOAT_EQ(mono[0], 0.3f);
    EXPECT_FLOAT_EQ(mono[1], 0.0f);
    // One frame of six channels: the sum 1.8 is divided by all six, silent ones included, which
    // gives 0.3.
    const float six[] = {0.6f, 0.6f, 0.6f, 0.0f, 0.0f, 0.0f};
    EXPECT_FLOAT_EQ(CallAudioMixer::downmix(six, 1, 6)[0], 0.3f);
    EXPECT_EQ(CallAudioMixer::downmix(stereo, 4, 1), std::vector<float>(stereo, stereo + 4));
}

TEST(CallAudioMixer, LevelIsSmoothedPerBuffer)
{
    CallAudioMixer mixer;
    const Clock::time_point t0 = Clock::now();
    EXPECT_EQ(mixer.level(t0), 0.0f);
    const std::vector<float> loud = constant(480, 1.0f), silent = constant(480, 0.0f);
    // Each buffer moves the level 40% of the way to its own: from 0 towards 1 gives 0.4, then
    // silence leaves 60% each time, 0.24 and 0.144.
    const struct {
        const std::vector<float> *buffer;
        float level;
    } steps[] = {{&loud, 0.4f}, {&silent, 0.24f}, {&silent, 0.144f}};
    Clock::time_point now = t0;
    for (const auto &step : steps) {
        now += 10ms;
        mixer.push(7, step.buffer->data(), step.buffer->size(), 1, now);
        EXPECT_NEAR(mixer.level(now), step.level, 1e-6);
    }
    // Nothing delivered for a while: nothing plays, the level reads 0.
    EXPECT_EQ(mixer.level(now + 1s), 0.0f);
    // The three buffers pushed above were not drained, so reset has to drop queued samples as well
    // as the level.
    mixer.reset();
    EXPECT_EQ(mixer.level(now), 0.0f);
    EXPECT_EQ(mixer.drain(now), std::nullopt);
}

TEST(CallAudioMixer, StreamsAreSummedAligned)
{
    CallAudioMixer mixer;
    Clock::time_point now = Clock::now();
    const std::vector<float> a = constant(100, 0.25f), b = constant(100, 0.5f);
    // Both deliver; b lags one buffer behind: the drain waits for it.
    mixer.push(1, a.data(), 100, 1, now);
    mixer.push(2, b.data(), 100, 1, now);
    // Stream 1 now holds 200 samples and stream 2 holds 100, so 100 come out and stream 1's other
    // 100 stay queued for the next drain.
    mixer.push(1, a.data(), 100, 1, now += 10ms);
    auto mix = mixer.drain(now);
    ASSERT_TRUE(mix);
    EXPECT_EQ(*mix, constant(100, 0.75f));
    mixer.push(2, b.data(), 100, 1, now += 10ms);
    mix = mixer.drain(now);
    ASSERT_TRUE(mix);
    EXPECT_EQ(*mix, constant(100, 0.75f));
    EXPECT_EQ(mixer.drain(now), std::nullopt);

    // Loud streams are kept in range, as the output keeps them.
    const std::vector<float> loud = constant(10, 0.8f);
    // The sum 0.8 + 0.8 = 1.6 is limited to 1.0.
    mixer.push(1, loud.data(), 10, 1, now += 10ms);
    mixer.push(2, loud.data(), 10, 1, now);
    EXPECT_EQ(*mixer.drain(now), constant(10, 1.0f));
}

TEST(CallAudioMixer, LateAndStoppedStreams)
{
    CallAudioMixer mixer;
    Clock::time_point now = Clock::now();
    const std::vector<float> a = constant(100, 0.25f), b = constant(50, 0.5f);
    // Stream 1 has delivered 300 samples when stream 2 starts: 2's first buffer lines up with
    // the newest 50 of them.
    for (int i = 0; i < 3; ++i)
        mixer.push(1, a.data(), 100, 1, now += 10ms);
    mixer.push(2, b.data(), 50, 1, now);
    auto mix = mixer.drain(now);
    ASSERT_TRUE(mix);
    ASSERT_EQ(mix->size(), 300u);
    // 300 - 50 = 250, so stream 1 is alone up to index 249 and both add up to 0.75 from 250 to the
    // end.
    EXPECT_FLOAT_EQ((*mix)[249], 0.25f);
    EXPECT_FLOAT_EQ((*mix)[250], 0.75f);
    EXPECT_FLOAT_EQ((*mix)[299], 0.75f);

    // Stream 2 pauses: after the idle gap it no longer holds stream 1 back.
    mixer.push(1, a.data(), 100, 1, now += 400ms);
    mix = mixer.drain(now);
    ASSERT_TRUE(mix);
    EXPECT_EQ(*mix, constant(100, 0.25f));

    // A stream that ends still gives what it delivered, then it is forgotten.
    mixer.push(3, b.data(), 50, 1, now += 10ms);
    mixer.end(1);
    mixer.end(2);
    mixer.end(3);
    mix = mixer.drain(now + 1s);
    ASSERT_TRUE(mix);
    // Streams 1 and 2 were already drained, so these 50 samples are stream 3's.
    EXPECT_EQ(mix->size(), 50u);
    EXPECT_EQ(mixer.drain(now + 1s), std::nullopt);
    // Ended streams do not lift the level either.
    EXPECT_EQ(mixer.level(now), 0.0f);
}

TEST(AppAudioError, Texts)
{
    EXPECT_EQ(AppAudioError::noProcesses().description(), u"The app isn't playing any sound yet"_s);
    // A sound server error reads as the step's text, then "failed" and the code in brackets.
    EXPECT_EQ(AppAudioError::soundServer(AppAudioError::Step::creatingTap, 3).description(),
              u"Creating the audio tap failed (3)"_s);
    EXPECT_EQ(AppAudioError::soundServer(AppAudioError::Step::findingOutput, 5).description(),
              u"Finding the output device failed (5)"_s);
    EXPECT_EQ(AppAudioError::stepText(AppAudioError::Step::startingCaptureDevice), u"Starting the capture device"_s);
}

TEST(AudioProcessList, WhichProgramsBelongToAnApplication)
{
    using Entry = AudioProcessList::Entry;
    const std::vector<Entry> entries = {
        Entry{1, 100, u"zoom"_s, false, true, u"zoom"_s},
        Entry{2, 101, u"com.slack.Slack"_s, false, true, u"slack"_s},  // flatpak
        Entry{3, 102, u"orvella"_s, true, true, u"zoom"_s},            // matched by its executable
        Entry{4, 103, u"firefox-esr"_s, false, false, u"firefox-esr"_s}, // not playing still counts
        Entry{5, 104, u"com.apple.avconferenced"_s, true, true, {}},
        Entry{6, 105, u"chrome"_s, false, true, u"chrome"_s},
        Entry{7, 0, {}, false, true, {}},                               // nothing known
    };
    const QSet<QString> noFaceTime;
    // Results hold the first field of each matching entry, in list order. Entry 7 has neither
    // identifier nor executable and turns up in none of them.
    EXPECT_EQ(AudioProcessList::processes(entries, CallApp::zoom, noFaceTime), (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(AudioProcessList::processes(entries, CallApp::slack, noFaceTime), (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(AudioProcessList::processes(entries, CallApp::meet, noFaceTime), (std::vector<std::uint32_t>{4, 6}));
    EXPECT_TRUE(AudioProcessList::processes(entries, CallApp::teams, noFaceTime).empty());
    EXPECT_TRUE(AudioProcessList::processes(entries, CallApp::facetime, noFaceTime).empty());
    // The entries are the same as above; only the running set differs, and that makes the daemon
    // in entry 5 count.
    EXPECT_EQ(AudioProcessList::processes(entries, CallApp::facetime, {u"com.apple.FaceTime"_s}),
              (std::vector<std::uint32_t>{5}));
    EXPECT_TRUE(AudioProcessList::processes({}, CallApp::zoom, noFaceTime).empty());
}

} // namespace
