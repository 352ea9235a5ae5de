// The practice step: attempts over a fake recorder and transcriber, the hotkey pause/resume
// balance, results that arrive after the step was left, and no chunk file left behind.
#include "PracticeStepViewModel.h"
#include "StepFakes.h"
#include "StepTexts.h"

#include "Config.h"
#include "MicrophoneError.h"
#include "MissingKeyText.h"
#include "Notifications.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

using namespace Qt::StringLiterals;
using State = OnboardingState::PracticeState;

namespace {

// The second argument of keyEvent for the hotkey. The other keys in these tests pass 54, so the
// two never look like the same key.
constexpr quint32 leftControl = 37;

class PracticeStepViewModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Several tests end by expecting no temporary recording at all, so files left by an
        // earlier test would make them fail for the wrong reason.
        clearTempWavFiles();
    }

    // Builds a fresh environment whose callbacks read the fixture's members when they are called,
    // not when the environment is made. A test can therefore change chunks or playSounds after
    // building the model. The hotkey, the sentence and the hold time are plain values: a test that
    // needs others sets them on the result before it makes the model.
    PracticeStepViewModel::Environment env()
    {
        PracticeStepViewModel::Environment env;
        env.hotkey = u"ctrl_l"_s;
        env.practiceSentence = u"The quick brown fox jumps over the lazy dog near the riverbank"_s;
        env.makeRecorder = [this] {
            auto recorder = std::make_shared<FakeStepRecorder>(chunks);
            recorder->microphone = microphone;
            // The fixture keeps a share of each recorder, so a test can still read started and
            // stopped after the model that used it has gone. The length of the list also tells how
            // many presses really began a recording.
            recorders.push_back(recorder);
            return recorder;
        };
        // Runs off the test's thread: tests wait for it to be entered and only then clear
        // holdTranscript, which would hang if the call ran on their own thread.
        env.transcribe = [this](const QString &path) -> StepTranscript {
            {
                // Held only for the bookkeeping and released before the wait below. A test polling
                // sent takes the same mutex, and would block if it were kept while the transcript
                // is held back.
                std::lock_guard lock(mutex);
                sent << path;
                // Has to be asked during the call: once the attempt is over the file is expected
                // to be gone.
                sentExisted = QFile::exists(path);
            }
            // Keeps the attempt in Processing for as long as a test wants. A test that sets the
            // flag must clear it before it waits for the result.
            while (holdTranscript)
                QThread::msleep(1);
            // A transcript wins, even a blank one such as " \t "; failure counts only when the
            // optional is empty.
            return transcript ? StepTranscript(transcript) : StepTranscript(failure);
        };
        env.microphonePresence = [this] { ++presenceReads; return microphonePresence.load(); };
        env.holdConfirmationMs = 0; // a press is a hold at once, unless a test says otherwise
        env.playEndSound = [this] { ++sounds; };
        env.playSounds = [this] { return playSounds; };
        env.goToStep = [this](int step) { steps.push_back(step); };
        env.post = [this](const QString &name) { posted << name; };
        return env;
    }

    static void press(PracticeStepViewModel &model) { model.keyEvent(Qt::Key_Control, leftControl, true, false); }
    static void release(PracticeStepViewModel &model) { model.keyEvent(Qt::Key_Control, leftControl, false, false); }

    // One entry for each chunk the fake recorder gives. An empty list stands for a hold that
    // recorded nothing.
    std::vector<double> chunks{1.0};
    bool microphone = true; // whether the recorders find one
    std::optional<QString> transcript = u"Hello there"_s;
    StepTranscript::Failure failure = StepTranscript::Failure::Network; // without a transcript
    // Atomic because the test clears it while the transcriber's thread is looping on it.
    std::atomic<bool> holdTranscript{false};
    // Guards sent and sentExisted, which the transcriber writes from its own thread.
    std::mutex mutex;
    QStringList sent;
    bool sentExisted = false;
    std::vector<std::shared_ptr<FakeStepRecorder>> recorders;
    int sounds = 0;
    std::vector<int> steps;
    bool playSounds = true;
    std::atomic<MicrophonePresence> microphonePresence{MicrophonePresence::Present};
    std::atomic<int> presenceReads{0};
    // Names in the order they were posted, so one comparison checks both the count and that the
    // pause came before the resume.
    QStringList posted;
    // Belongs to the fixture and not to a model, so the practice state survives a destroyed model
    // and the next one starts from it. Tests that build several models must mind what the last one
    // left.
    OnboardingState progress{OnboardingState::Params{}};
};

TEST_F(PracticeStepViewModelTest, AttemptOutcomesTable)
{
    // Here sent counts transcriber calls and sounds counts end sounds. Success needs only text
    // that is not blank: "Bananas" passes although the sentence is about a fox. With three chunks,
    // sent is still 1. With sounds off the attempt succeeds just the same and sounds stays 0.
    const struct {
        const char *name;
        std::vector<double> chunks;
        std::optional<QString> transcript;
        StepTranscript::Failure failure;
        bool playSounds;
        State state;
        QString hint;
        int sent;
        int sounds;
    } rows[] = {
        {"no audio", {}, u"unused"_s, {}, true, State::Idle, StepTexts::hintTooShort, 0, 0},
        {"a transcript", {1.0}, u"Hello there"_s, {}, true, State::Success, {}, 1, 1},
        {"unrelated text still counts", {1.0}, u"Bananas"_s, {}, true, State::Success, {}, 1, 1},
        {"blank: spaces and tabs", {1.0}, u" \t "_s, {}, true, State::Idle, StepTexts::hintBlank, 1, 0},
        // A failure keeps its cause.
        {"network failure", {1.0}, std::nullopt, StepTranscript::Failure::Network, true, State::Idle,
         StepTexts::hintFailed, 1, 0},
        {"no speech-to-text key", {1.0}, std::nullopt, StepTranscript::Failure::NoKey, true, State::Idle,
         missingSpeechKeyText(SpeechKey::Groq), 1, 0},
        {"unreadable reply", {1.0}, std::nullopt, StepTranscript::Failure::Other, true, State::Idle,
         StepTexts::hintFailedOther, 1, 0},
        {"sounds off", {1.0}, u"Hello"_s, {}, false, State::Success, {}, 1, 0},
        {"only the first chunk is sent", {1.0, 0.5, 0.5}, u"Hello"_s, {}, true, State::Success, {}, 1, 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // A row that ended in Success would otherwise make the next row's press be ignored.
        progress.setPracticeState(State::Idle);
        chunks = row.chunks;
        transcript = row.transcript;
        failure = row.failure;
        playSounds = row.playSounds;
        sent.clear();
        recorders.clear();
        sounds = 0;
        PracticeStepViewModel model(&progress, env());
        model.appear();
        press(model);
        // No waiting is needed here: with a hold time of 0 the state changes within the key event
        // itself.
        EXPECT_EQ(model.practiceState(), State::Recording);
        EXPECT_EQ(model.keyboardPhase(), PracticeStepViewModel::PhaseListening);
        EXPECT_TRUE(model.isKeyPressed());
        release(model);
        // The release always passes through Processing, even in the row without audio. The outcome
        // is known only after the tasks have run.
        EXPECT_EQ(model.practiceState(), State::Processing);
        EXPECT_FALSE(model.isKeyPressed());
        settleTasks();
        EXPECT_EQ(model.practiceState(), row.state);
        EXPECT_EQ(model.hint(), row.hint);
        EXPECT_EQ(model.promptLabel(), row.hint.isEmpty() ? StepTexts::trySaying : row.hint);
        EXPECT_EQ(sent.size(), row.sent);
        // When nothing was sent, sentExisted says nothing about this row.
        if (row.sent)
            EXPECT_TRUE(sentExisted);
        EXPECT_EQ(sounds, row.sounds);
        // The transcript is dereferenced only in Success rows, which all have one; the failure
        // rows hold an empty optional. Blank text is not shown either.
        EXPECT_EQ(model.transcribedText(), row.state == State::Success ? *row.transcript : QString());
        EXPECT_EQ(tempWavFiles(), QStringList()); // success or failure, nothing is left
    }
}

// The recorder finds no microphone as the key goes down: the hold says so at once, while the
// key is held (a shortcut before the hold shows says nothing), and its release transcribes
// nothing.
TEST_F(PracticeStepViewModelTest, NoMicrophoneIsSaidAtThePress)
{
    microphone = false;
    for (const bool shortcut : {false, true}) {
        SCOPED_TRACE(shortcut ? "a shortcut" : "a hold");
        auto e = env();
        // A minute is far longer than the test runs, so the letter key surely comes before the
        // hold is confirmed. With 0 the hold is confirmed by the press.
        e.holdConfirmationMs = shortcut ? 60'000 : 0;
        PracticeStepViewModel model(&progress, e);
        press(model);
        if (shortcut)
            model.keyEvent(Qt::Key_C, 54, true, false);
        // Checked before the release and before any task has run, so the hint must come from the
        // press itself.
        EXPECT_EQ(model.hint(), shortcut ? QString() : StepTexts::hintNoMicrophone);
        EXPECT_EQ(model.practiceState(), State::Idle);
        EXPECT_FALSE(model.isKeyPressed());
        release(model);
        settleTasks();
        EXPECT_EQ(model.hint(), shortcut ? QString() : StepTexts::hintNoMicrophone);
        EXPECT_EQ(model.practiceState(), State::Idle);
        EXPECT_TRUE(sent.isEmpty());
    }
    EXPECT_EQ(tempWavFiles(), QStringList());
}

TEST_F(PracticeStepViewModelTest, NothingRecordedWithoutAMicrophoneSaysSo)
{
    // The recorder does find a microphone here, so the press starts normally. Only the empty
    // result at the release makes the step ask for the microphone's presence.
    chunks = {};
    // "No microphone" only on the sound server's word: one that did not answer says nothing of
    // a microphone, and the step says it waits for the server.
    // The server is asked once: a stopped one makes the user wait for one answer, not two.
    const struct {
        const char *name;
        MicrophonePresence presence;
        QString hint;
    } rows[] = {
        {"a microphone", MicrophonePresence::Present, StepTexts::hintTooShort},
        {"no microphone", MicrophonePresence::Absent, StepTexts::hintNoMicrophone},
        {"a silent sound server", MicrophonePresence::ServerSilent, soundServerSilentText()},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        microphonePresence = row.presence;
        presenceReads = 0;
        PracticeStepViewModel model(&progress, env());
        press(model);
        release(model);
        settleTasks();
        EXPECT_EQ(model.practiceState(), State::Idle);
        EXPECT_EQ(model.hint(), row.hint);
        // Counted per attempt, hence the reset at the top of each row.
        EXPECT_EQ(presenceReads, 1);
    }
}

// Control with another key (Ctrl+C on the hint, Ctrl+A) is a shortcut, not a hold: nothing
// shows, the hint stays, the recording started at the press is dropped untranscribed, and the
// hotkey counts again only once it came up.
TEST_F(PracticeStepViewModelTest, AShortcutIsNotAHold)
{
    chunks = {};
    auto e = env();
    e.holdConfirmationMs = 60'000; // confirmed only by the release here
    PracticeStepViewModel model(&progress, e);
    model.appear();
    press(model);
    // A release before the hold time is up still counts as a hold, so this attempt ends with the
    // "too short" hint that the shortcuts below must leave alone.
    release(model);
    settleTasks();
    ASSERT_EQ(model.hint(), StepTexts::hintTooShort);
    // From here the recorder has audio to give, so an empty sent proves that the recording was
    // dropped and not merely that there was nothing to send.
    chunks = {1.0};

    // Connected after the first attempt so that its own changes are not counted. Counting signals
    // also catches a state that flickers and returns, which the final values would hide.
    int changes = 0;
    QObject::connect(&model, &PracticeStepViewModel::practiceStateChanged, [&] { ++changes; });
    QObject::connect(&model, &PracticeStepViewModel::hintChanged, [&] { ++changes; });
    for (const int key : {int(Qt::Key_C), int(Qt::Key_A)}) {
        press(model);
        model.keyEvent(key, 54, true, false);
        model.keyEvent(key, 54, false, false);
        model.keyEvent(key, 54, true, false); // a second Ctrl+C in the same hold
        model.keyEvent(key, 54, false, false);
        release(model);
        settleTasks();
    }
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(model.practiceState(), State::Idle);
    EXPECT_FALSE(model.isKeyPressed());
    EXPECT_EQ(model.hint(), StepTexts::hintTooShort);
    EXPECT_TRUE(sent.isEmpty());
    // One recorder for the first attempt and one for each of the two shortcuts. The second letter
    // press within a hold starts none. Indexes 1 and 2 are read next, so a wrong size must end the
    // test here.
    ASSERT_EQ(recorders.size(), 3u);
    EXPECT_TRUE(recorders[1]->stopped && recorders[2]->stopped);
    EXPECT_EQ(tempWavFiles(), QStringList());

    // A hold on its own is an attempt again.
    press(model);
    release(model);
    // The hold time is still a minute: it is the release that confirms this attempt.
    EXPECT_EQ(model.practiceState(), State::Processing);
    settleTasks();
    EXPECT_EQ(model.practiceState(), State::Success);
}

// Control held longer than the hold takes to show before its letter comes (a person's pace): the
// hold had shown as Recording and cleared the hint; the shortcut puts both back, so Ctrl+C
// copies the hint it was made for.
TEST_F(PracticeStepViewModelTest, AShortcutAfterTheHoldShowedPutsTheStepBack)
{
    chunks = {};
    PracticeStepViewModel model(&progress, env()); // a press shows as a hold at once
    press(model);
    release(model);
    settleTasks();
    ASSERT_EQ(model.hint(), StepTexts::hintTooShort);

    press(model);
    EXPECT_EQ(model.practiceState(), State::Recording);
    model.keyEvent(Qt::Key_C, 54, true, false);
    // The letter alone ends the attempt. Control is still down, and its later release must not
    // start or finish anything.
    EXPECT_EQ(model.practiceState(), State::Idle);
    EXPECT_FALSE(model.isKeyPressed());
    EXPECT_EQ(model.hint(), StepTexts::hintTooShort);
    model.keyEvent(Qt::Key_C, 54, false, false);
    release(model);
    settleTasks();
    EXPECT_EQ(model.hint(), StepTexts::hintTooShort);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(tempWavFiles(), QStringList());
}

// Sets the shared state directly, without any key event, and checks that the texts and the
// keyboard phase follow it. Only Success changes the title and subtitle; Failed looks the same as
// Idle.
TEST_F(PracticeStepViewModelTest, WhatTheScreenShowsPerState)
{
    PracticeStepViewModel model(&progress, env());
    const QString instruction = u"Hold the control key, bottom-left of your keyboard, and say the line below. Let go when you’re done."_s;
    EXPECT_EQ(model.subtitle(), instruction);
    EXPECT_EQ(model.quotedSentence(), u"“The quick brown fox jumps over the lazy dog near the riverbank”"_s);
    const struct {
        State state;
        QString title, subtitle;
        int phase;
        bool succeeded;
    } rows[] = {
        {State::Idle, u"Give it a try"_s, instruction, PracticeStepViewModel::PhaseIdle, false},
        {State::Recording, u"Give it a try"_s, instruction, PracticeStepViewModel::PhaseListening, false},
        {State::Processing, u"Give it a try"_s, instruction, PracticeStepViewModel::PhaseWorking, false},
        {State::Success, u"That was easy!"_s, u"It works just like that in every app on your computer."_s,
         PracticeStepViewModel::PhaseDone, true},
        {State::Failed, u"Give it a try"_s, instruction, PracticeStepViewModel::PhaseIdle, false},
    };
    for (const auto &row : rows) {
        progress.setPracticeState(row.state);
        EXPECT_EQ(model.title(), row.title);
        EXPECT_EQ(model.subtitle(), row.subtitle);
        EXPECT_EQ(model.keyboardPhase(), row.phase);
        EXPECT_EQ(model.succeeded(), row.succeeded);
    }
    // The hotkey has to be in the environment before the model is built, so each call makes a
    // short-lived model and returns just its text.
    auto instructionFor = [this](const QString &hotkey) {
        auto e = env();
        e.hotkey = hotkey;
        return PracticeStepViewModel(&progress, e).holdInstruction();
    };
    progress.setPracticeState(State::Idle);
    EXPECT_TRUE(instructionFor(u"shift_l"_s).startsWith(u"Hold the shift key, left of your keyboard"_s));
    EXPECT_TRUE(instructionFor(u"option_r"_s).startsWith(u"Hold the alt key, bottom-right of your keyboard"_s));
    // A hotkey of "fn" gets the same wording as the left control key.
    EXPECT_TRUE(instructionFor(u"fn"_s).startsWith(u"Hold the control key, bottom-left"_s));
}

TEST_F(PracticeStepViewModelTest, PressesWhileProcessingOrAfterSuccessAreIgnored)
{
    holdTranscript = true;
    PracticeStepViewModel model(&progress, env());
    model.appear();
    press(model);
    release(model);
    // Wait until the transcriber has the request, then press again.
    TestEnvironment::waitFor([this] { std::lock_guard lock(mutex); return !sent.isEmpty(); });
    press(model);
    EXPECT_EQ(model.practiceState(), State::Processing);
    EXPECT_FALSE(model.isKeyPressed());
    // The ignored press made no second recorder, so the first attempt's result cannot be mixed
    // with another's.
    EXPECT_EQ(recorders.size(), 1u);
    release(model);
    holdTranscript = false;
    settleTasks();
    EXPECT_EQ(model.practiceState(), State::Success);
    press(model);
    release(model);
    settleTasks();
    EXPECT_EQ(model.practiceState(), State::Success);
    EXPECT_EQ(recorders.size(), 1u);
    EXPECT_EQ(sent.size(), 1);
}

TEST_F(PracticeStepViewModelTest, ResultAfterLeavingIsApplied)
{
    holdTranscript = true;
    posted.clear();
    {
        PracticeStepViewModel model(&progress, env());
        model.appear();
        press(model);
        release(model);
        TestEnvironment::waitFor([this] { std::lock_guard lock(mutex); return !sent.isEmpty(); });
        // Leaves while the transcriber is still held back; the model is then destroyed at the end
        // of this block.
        model.continueToVoiceProfile();
    }
    // Leaving does not cancel a request already sent. The state waits in progress, which outlives
    // the model, and the result is written there later.
    EXPECT_EQ(progress.practiceState(), State::Processing);
    holdTranscript = false;
    settleTasks();
    EXPECT_EQ(progress.practiceState(), State::Success);
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(tempWavFiles(), QStringList());
    // Both the continue call and the model's destruction leave the step, yet only one resume is
    // posted.
    EXPECT_EQ(posted, (QStringList{Notifications::hotkeyPause, Notifications::hotkeyResume}));
    EXPECT_EQ(steps, std::vector<int>{7});
}

TEST_F(PracticeStepViewModelTest, LeavingWithTheKeyHeldStartsOver)
{
    {
        // Nothing but the destructor ends this attempt: neither continueToVoiceProfile nor
        // teardown is called. As the key was never released there is no request to wait for, so
        // the state returns to Idle instead of staying in Processing.
        PracticeStepViewModel model(&progress, env());
        model.appear();
        press(model);
        ASSERT_EQ(recorders.size(), 1u);
        EXPECT_TRUE(recorders[0]->started);
    } // the back control: the view goes
    settleTasks();
    EXPECT_TRUE(recorders[0]->stopped);
    EXPECT_EQ(progress.practiceState(), State::Idle);
    EXPECT_FALSE(progress.isKeyPressed());
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(tempWavFiles(), QStringList());

    // Coming back: the next press starts a fresh attempt.
    PracticeStepViewModel again(&progress, env());
    again.appear();
    press(again);
    EXPECT_EQ(again.practiceState(), State::Recording);
    release(again);
    settleTasks();
    EXPECT_EQ(again.practiceState(), State::Success);
}

TEST_F(PracticeStepViewModelTest, OneResumePerPauseOnEveryExit)
{
    const struct {
        const char *name;
        bool viaButton;
        bool keyHeld;
    } rows[] = {
        {"continue or skip", true, false},
        {"back control (view goes)", false, false},
        {"continue with the key held", true, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        progress.setPracticeState(State::Idle);
        posted.clear();
        {
            PracticeStepViewModel model(&progress, env());
            model.appear();
            // A second appear without leaving in between must not post a second pause.
            model.appear();
            if (row.keyHeld)
                press(model);
            if (row.viaButton)
                model.continueToVoiceProfile();
            // Comes on top of the button and before the destructor. In the last row the step is
            // thus left three times, with the key down, and posted still holds just one pause and
            // one resume.
            model.teardown();
        }
        settleTasks();
        EXPECT_EQ(posted, (QStringList{Notifications::hotkeyPause, Notifications::hotkeyResume}));
        EXPECT_EQ(tempWavFiles(), QStringList());
    }
}

} // namespace
