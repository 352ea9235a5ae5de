// The voice-profile step: the 1/30 s count, the ring and passage, short presses kept and
// joined, saving, the voice-profile-only run, and no chunk file left behind.
#include "VoiceProfileStepViewModel.h"
#include "StepFakes.h"
#include "StepTexts.h"

#include "Config.h"
#include "Notifications.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Drives a VoiceProfileStepViewModel through key events and hand-made ticks, with fakes behind its
// environment callbacks. A press makes a fake recorder, ticks count time and speech from a clock
// and a level the test sets, and the release either keeps the audio for a later press or hands it
// to createProfile in the background. Results of background work can be checked after
// settleTasks(), which waits for the tasks and delivers their events. The callbacks write into the
// fixture, so outcomes stay readable once the model is gone.
constexpr quint32 leftControl = 37;

// Google Test builds a new fixture for each test, so the fields start from their defaults there,
// but rows looped inside one test share them and must reset what they compare.
class VoiceProfileStepViewModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The temporary folder outlives a fixture, and the tests compare its exact file list, so a
        // file left by an earlier test would make a later one fail.
        clearTempWavFiles();
    }

    VoiceProfileStepViewModel::Environment env()
    {
        VoiceProfileStepViewModel::Environment env;
        env.hotkey = u"ctrl_l"_s;
        // `chunks` and `microphone` are read at the moment a recorder is made, so a test changes
        // them before the press they are meant for. The shared pointer kept in `recorders` lets
        // the test set the level during a press and look at `stopped` after the model is
        // destroyed.
        env.makeRecorder = [this] {
            auto recorder = std::make_shared<FakeStepRecorder>(chunks);
            recorder->microphone = microphone;
            recorders.push_back(recorder);
            return recorder;
        };
        env.createProfile = [this](const QString &path) {
            // The length of the file handed over shows which presses went into it: one second is
            // 16000 samples. A file that can't be read gives -1.
            const auto samples = WavFile::readMono(path, 16000);
            profiledSamples = samples ? int(samples->size()) : -1;
            // Keeps a build pending until the test clears the flag. It has to run off the test's
            // thread, as that is the thread which clears it; a test that leaves it set would never
            // get through settleTasks().
            while (holdProfile)
                QThread::msleep(1);
            ++builds;
            return buildSucceeds.load();
        };
        env.playEndSound = [this] { ++sounds; };
        env.playSounds = [] { return true; };
        env.turnOnVoiceIsolation = [this] { isolationOn = true; };
        env.post = [this](const QString &name) { posted << name; };
        env.goToStep = [this](int step) { steps.push_back(step); };
        env.finish = [this] { ++finishes; };
        env.setTicking = [this](bool running) { ticking = running; };
        env.now = [this] { return clockMs; };
        return env;
    }

    // Holds the key for `ticks` ticks, the microphone level above the speech level for the
    // first `speechTicks` of them.
    void hold(VoiceProfileStepViewModel &model, int ticks, int speechTicks, bool thenRelease = true)
    {
        // Integer division makes a tick move the clock by 1000 / 30 = 33 ms, slightly less than
        // the 1/30 s it is counted as.
        model.keyEvent(Qt::Key_Control, leftControl, true, false);
        // The model can end a press by itself or ignore it when it is saving or done; the
        // isRecording() check then stops the loop before it touches a recorder that does not
        // belong to this press.
        for (int i = 0; i < ticks && model.isRecording(); ++i) {
            // The level is set before the tick that counts it: 0.5 counts as speech, 0.01 as
            // silence.
            recorders.back()->rms = i < speechTicks ? 0.5f : 0.01f;
            clockMs += 1000 / VoiceProfileStepViewModel::ticksPerSecond;
            model.tick();
        }
        if (thenRelease)
            model.keyEvent(Qt::Key_Control, leftControl, false, false);
    }

    // Seconds of audio in each file the next recorder writes on stop(). It is independent of how
    // many ticks the key is held, so 100 ticks can still yield one second of sound.
    std::vector<double> chunks{1.0};
    bool microphone = true; // whether the recorders find one
    std::vector<std::shared_ptr<FakeStepRecorder>> recorders;
    std::atomic<int> profiledSamples{0};
    std::atomic<int> builds{0};
    std::atomic<bool> buildSucceeds{true};
    std::atomic<bool> holdProfile{false};
    int sounds = 0, finishes = 0;
    bool ticking = false;
    qint64 clockMs = 0;
    std::vector<int> steps;
    bool isolationOn = false;
    QStringList posted;
};

TEST_F(VoiceProfileStepViewModelTest, Countdown)
{
    const struct {
        const char *name;
        int speechTicksBefore;
        QString atKeyDown, atFirstTick;
    } rows[] = {
        {"silence", 0, u"10s to go"_s, u"11s to go"_s},
        {"4.5 s counted", 135, u"5s to go"_s, u"6s to go"_s},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        VoiceProfileStepViewModel model(env());
        model.appear();
        EXPECT_EQ(model.statusTitle(), u"Hold control to start"_s);
        EXPECT_EQ(model.statusDetail(), u"Keep reading until the ring fills"_s);
        // 135 ticks at 30 per second are 4.5 s of speech. The release does not reach a save, so
        // the count carries over into the press below.
        if (row.speechTicksBefore)
            hold(model, row.speechTicksBefore, row.speechTicksBefore);
        model.keyEvent(Qt::Key_Control, leftControl, true, false);
        EXPECT_TRUE(ticking);
        EXPECT_EQ(model.statusTitle(), u"Listening… keep reading"_s);
        EXPECT_EQ(model.statusDetail(), row.atKeyDown);
        recorders.back()->rms = 0.0f;
        model.tick();
        EXPECT_EQ(model.statusDetail(), row.atFirstTick);
        model.teardown();
        // teardown() with the key still held must stop the ticks too.
        EXPECT_FALSE(ticking);
    }
}

TEST_F(VoiceProfileStepViewModelTest, PassageWindow)
{
    PassageListModel passage;
    // Watches the row signals while setCurrent() moves the window and aborts the test when they
    // disagree with the rows, which comparing the offsets alone would not reveal.
    QAbstractItemModelTester tester(&passage, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto shown = [&passage] {
        std::vector<int> offsets;
        for (int row = 0; row < passage.rowCount(); ++row)
            offsets.push_back(passage.data(passage.index(row), PassageListModel::OffsetRole).toInt());
        return offsets;
    };
    const struct {
        int index;
        std::vector<int> offsets;
    } rows[] = {{0, {0, 1, 2, 3}}, {1, {0, 1, 2, 3}}, {2, {1, 2, 3, 4}}, {10, {9, 10, 11, 12}},
                {18, {17, 18, 19}}, {19, {18, 19}}, {0, {0, 1, 2, 3}}, {3, {2, 3, 4, 5}}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.index);
        passage.setCurrent(row.index);
        EXPECT_EQ(shown(), row.offsets);
        for (int r = 0; r < passage.rowCount(); ++r) {
            const int offset = row.offsets[r];
            EXPECT_EQ(passage.data(passage.index(r), PassageListModel::IsCurrentRole).toBool(), offset == row.index);
            EXPECT_EQ(passage.data(passage.index(r), PassageListModel::IsPastRole).toBool(), offset < row.index);
            EXPECT_EQ(passage.data(passage.index(r), PassageListModel::TextRole).toString(), PassageListModel::passage()[offset]);
        }
    }
    EXPECT_EQ(PassageListModel::passage().size(), 20);
}

TEST_F(VoiceProfileStepViewModelTest, PassageFollowsTimeHeldAndRestartsEachPress)
{
    VoiceProfileStepViewModel model(env());
    model.appear();
    // A passage line lasts 2 s, or 60 ticks, so 59 leave the first line current. The key stays
    // down for the tick that follows.
    hold(model, 59, 0, false);
    EXPECT_EQ(model.chunkIndex(), 0);
    // The clock stands at 59 × 33 = 1947 ms and is not moved here, yet the line changes: a tick
    // counts for at least 1/30 s even when the clock shows less.
    model.tick();
    EXPECT_EQ(model.chunkIndex(), 1); // 2 s held, no speech
    EXPECT_EQ(model.speechAccumulated(), 0.0);
    model.keyEvent(Qt::Key_Control, leftControl, false, false);
    hold(model, 1, 1, false);
    EXPECT_EQ(model.chunkIndex(), 0);
    model.teardown();
}

// A busy machine's main thread comes late to its ticks: a late tick counts the time it stood
// for (up to a second), so reading for 12 s fills the ring however few ticks came.
TEST_F(VoiceProfileStepViewModelTest, LateTicksCountTheTimeTheyStoodFor)
{
    VoiceProfileStepViewModel model(env());
    model.appear();
    model.keyEvent(Qt::Key_Control, leftControl, true, false);
    recorders.back()->rms = 0.5f;
    for (int i = 0; i < 24; ++i) { // every half second
        clockMs += 500;
        model.tick();
    }
    EXPECT_DOUBLE_EQ(model.speechAccumulated(), 12.0);
    // 12 s at 2 s a line; the passage uses the same late-tick time as the ring.
    EXPECT_EQ(model.chunkIndex(), 6);
    clockMs += 60'000; // a stall: one second of it
    model.tick();
    EXPECT_DOUBLE_EQ(model.speechAccumulated(), 13.0);
    model.keyEvent(Qt::Key_Control, leftControl, false, false);
    settleTasks();
    EXPECT_TRUE(model.isDone());
    model.teardown();
}

TEST_F(VoiceProfileStepViewModelTest, ShortPressesAreKeptAndJoined)
{
    VoiceProfileStepViewModel model(env());
    model.appear();
    // 90 speech ticks are 3 s, too little to save; the 100 ticks held are 3.3 s, which puts the
    // passage on its second line.
    hold(model, 100, 90); // 3 s of speech
    EXPECT_EQ(model.statusTitle(), u"Need a little more"_s);
    EXPECT_EQ(model.statusDetail(), u"Hold control and keep reading"_s);
    EXPECT_TRUE(model.statusIsProblem());
    EXPECT_FALSE(model.isRecording());
    EXPECT_DOUBLE_EQ(model.speechAccumulated(), 3.0);
    EXPECT_EQ(model.chunkIndex(), 1);
    settleTasks();
    EXPECT_EQ(tempWavFiles().size(), 1); // the short press's audio is kept

    chunks = {0.5}; // the last press alone is under the profiler's 3 s
    // Another 60 speech ticks bring the total to 5 s, which is enough to save on release; the 4.5
    // s in Countdown were not.
    hold(model, 70, 60);
    EXPECT_TRUE(model.isSaving());
    EXPECT_EQ(model.statusTitle(), u"Saving your voice…"_s);
    EXPECT_EQ(model.statusDetail(), u"This takes a second"_s);
    settleTasks();
    // The first press wrote 1.0 s and the second 0.5 s, so the joined file has 16000 + 8000
    // samples.
    EXPECT_EQ(profiledSamples.load(), 24000); // both presses
    EXPECT_TRUE(model.isDone());
    EXPECT_FALSE(model.isSaving());
    EXPECT_DOUBLE_EQ(model.progress(), 1.0);
    EXPECT_TRUE(isolationOn);
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(tempWavFiles(), QStringList());

    // Done: presses do nothing.
    hold(model, 10, 10);
    // Still the two recorders of the presses above: a press after the end does not even open the
    // microphone.
    EXPECT_EQ(recorders.size(), 2u);
}

TEST_F(VoiceProfileStepViewModelTest, FailuresResetTheCount)
{
    const struct {
        const char *name;
        std::vector<double> chunks;
        bool builds;
        int profiled;
    } rows[] = {
        {"no profile built", {4.0}, false, 1},
        {"the recorder returned nothing", {}, true, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        chunks = row.chunks;
        buildSucceeds = row.builds;
        // The fixture is shared by the rows, so the build count is cleared; `isolationOn` and
        // `sounds` need no reset because neither row may change them.
        builds = 0;
        VoiceProfileStepViewModel model(env());
        model.appear();
        // 180 speech ticks are 6 s, enough to save, so what fails is the recording or the build
        // and not the amount of speech. With no files the build is not called at all.
        hold(model, 200, 180);
        settleTasks();
        EXPECT_EQ(builds.load(), row.profiled);
        EXPECT_FALSE(model.isDone());
        EXPECT_FALSE(model.isSaving());
        EXPECT_EQ(model.statusTitle(), u"That didn’t work"_s);
        EXPECT_EQ(model.statusDetail(), u"Hold control and try again"_s);
        EXPECT_TRUE(model.statusIsProblem());
        // A failure discards the speech already counted, unlike a short press, so the next attempt
        // starts from zero.
        EXPECT_EQ(model.speechAccumulated(), 0.0);
        EXPECT_EQ(model.chunkIndex(), 0);
        EXPECT_FALSE(isolationOn);
        EXPECT_EQ(sounds, 0);
        EXPECT_EQ(tempWavFiles(), QStringList());
    }
}

TEST_F(VoiceProfileStepViewModelTest, AutoStopAfterTheLastLineWithAFullRing)
{
    VoiceProfileStepViewModel model(env());
    model.appear();
    // The twentieth line is reached after 19 × 2 s = 38 s, or 1140 ticks. One tick before that the
    // press still runs, and the next tick ends it without a release.
    hold(model, 1139, 1139, false);
    EXPECT_TRUE(model.isRecording());
    EXPECT_EQ(model.statusTitle(), u"That’s enough"_s);
    EXPECT_EQ(model.statusDetail(), u"Let go of control whenever you like"_s);
    model.tick();
    EXPECT_FALSE(model.isRecording());
    EXPECT_TRUE(model.isSaving());
    EXPECT_FALSE(ticking);
    settleTasks();
    EXPECT_TRUE(model.isDone());

    // Without a full ring the last line stays current and the press goes on.
    VoiceProfileStepViewModel quiet(env());
    quiet.appear();
    // 200 speech ticks are 6.7 s: enough to save on release, as other tests show, but not a full
    // ring, so the press isn't ended. 1500 ticks would be 25 lines, and the index stays at 19, the
    // last.
    hold(quiet, 1500, 200, false);
    EXPECT_TRUE(quiet.isRecording());
    EXPECT_EQ(quiet.chunkIndex(), 19);
    quiet.teardown();
    settleTasks();
    EXPECT_EQ(tempWavFiles(), QStringList());
}

TEST_F(VoiceProfileStepViewModelTest, LeavingEndsTheRunOrGoesToFeatures)
{
    for (bool voiceOnly : {false, true}) {
        SCOPED_TRACE(voiceOnly);
        steps.clear();
        finishes = 0;
        auto e = env();
        e.voiceProfileOnly = voiceOnly;
        posted.clear();
        {
            VoiceProfileStepViewModel model(e);
            model.appear();
            hold(model, 30, 30); // a short press: kept audio
            settleTasks();
            model.leave();
            // leave() and teardown() both run, followed by the destructor, yet the step change or
            // finish and the resume notification must happen once; the exact comparisons below
            // would show a second one.
            model.teardown(); // the view goes too
        }
        settleTasks();
        EXPECT_EQ(steps, voiceOnly ? std::vector<int>{} : std::vector<int>{8});
        EXPECT_EQ(finishes, voiceOnly ? 1 : 0);
        EXPECT_EQ(posted, (QStringList{Notifications::hotkeyPause, Notifications::hotkeyResume}));
        EXPECT_EQ(tempWavFiles(), QStringList());
    }
}

TEST_F(VoiceProfileStepViewModelTest, SavingFinishesAfterTheStepWasLeft)
{
    // Set before the press, so the build cannot end early and isSaving() is certain to be seen.
    // The model is destroyed with the build still waiting, so what follows a successful build must
    // not depend on the model being alive.
    holdProfile = true;
    {
        VoiceProfileStepViewModel model(env());
        model.appear();
        hold(model, 200, 200);
        EXPECT_TRUE(model.isSaving());
        hold(model, 10, 10); // ignored while saving
        EXPECT_EQ(recorders.size(), 1u);
        model.leave();
    }
    holdProfile = false;
    settleTasks();
    EXPECT_TRUE(isolationOn);
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(tempWavFiles(), QStringList());
}

TEST_F(VoiceProfileStepViewModelTest, LeavingWithTheKeyHeldDropsTheRecording)
{
    {
        VoiceProfileStepViewModel model(env());
        model.appear();
        // 300 speech ticks are 10 s, plenty to save, but no release comes. Destroying the model
        // without leave() or teardown() must stop the recorder and delete its file rather than
        // build a profile.
        hold(model, 300, 300, false);
    }
    settleTasks();
    EXPECT_TRUE(recorders[0]->stopped);
    EXPECT_EQ(builds.load(), 0);
    EXPECT_EQ(tempWavFiles(), QStringList());
}

// The recorder finds no microphone as the key goes down: said at once, while the key is held,
// and the press counts for nothing (no "Listening", no ticking, nothing kept).
TEST_F(VoiceProfileStepViewModelTest, NoMicrophoneIsSaidAtThePress)
{
    microphone = false;
    VoiceProfileStepViewModel model(env());
    model.appear();
    model.keyEvent(Qt::Key_Control, leftControl, true, false);
    EXPECT_EQ(model.statusTitle(), StepTexts::noMicrophoneTitle);
    EXPECT_EQ(model.statusDetail(), StepTexts::noMicrophoneDetail);
    EXPECT_TRUE(model.statusIsProblem());
    EXPECT_FALSE(model.isRecording());
    // The release of a press that never recorded must leave the message standing and not turn it
    // into a request for more speech.
    model.keyEvent(Qt::Key_Control, leftControl, false, false);
    settleTasks();
    EXPECT_EQ(model.statusTitle(), StepTexts::noMicrophoneTitle);
    EXPECT_EQ(model.speechAccumulated(), 0.0);
    EXPECT_FALSE(model.isSaving());
    model.teardown();
    settleTasks();
    EXPECT_EQ(tempWavFiles(), QStringList());
}

} // namespace

namespace {

// A press that recorded nothing asks for more only where there is a microphone to record from.
TEST_F(VoiceProfileStepViewModelTest, NothingRecordedWithoutAMicrophoneSaysSo)
{
    // The recorder starts normally but stop() returns no files, so the missing microphone comes to
    // light after the release, through microphonePresence, and not from start().
    chunks = {};
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present ? "a microphone" : "no microphone");
        auto e = env();
        e.microphonePresence = [present] { return present ? MicrophonePresence::Present : MicrophonePresence::Absent; };
        VoiceProfileStepViewModel model(e);
        model.appear();
        // No tick carries speech, so this takes the short-press path and not the failed-save one.
        hold(model, 40, 0);
        settleTasks();
        EXPECT_EQ(model.statusTitle(), present ? StepTexts::needALittleMore : StepTexts::noMicrophoneTitle);
        EXPECT_TRUE(model.statusIsProblem());
        model.teardown();
        settleTasks();
    }
}

} // namespace
