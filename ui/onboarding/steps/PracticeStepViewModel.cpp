/*
 * Turns holding a hotkey into a recorded, transcribed practice attempt. keyEvent feeds the key
 * watch, whose answers start or stop a recording; a timer confirms the hold before the screen
 * shows it, and another key pressed meanwhile cancels it. On release a background task stops the
 * recorder and transcribes, and applyOutcome writes the result to the shared OnboardingState,
 * which can outlive this object. appear and teardown bracket the visit with a pause and a resume
 * notification.
 */
#include "PracticeStepViewModel.h"

#include "MicrophoneError.h"

#include "OnboardingServices.h"

#include "Config.h"
#include "MissingKeyText.h"
#include "Notifications.h"
#include "StepTexts.h"
#include "Tasks.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

#include <utility>

namespace {

using State = OnboardingState::PracticeState;

QString hotkeyOf(const PracticeStepViewModel::Environment &env)
{
    return env.hotkey;
}

// Spaces and tabs only: a transcript of line breaks alone is not blank.
bool blank(const QString &text)
{
    for (QChar c : text) {
        if (c != u' ' && c != u'\t')
            return false;
    }
    return true;
}

// A failed transcription's hint names its cause.
QString failureHint(const StepTranscript &transcript)
{
    // Failure::None can arrive here too, because Outcome::Failed is chosen by the absence of text
    // alone; it gets the same general hint as Network.
    switch (transcript.failure) {
    case StepTranscript::Failure::NoKey:
        return missingSpeechKeyText(transcript.missingKey);
    case StepTranscript::Failure::Other:
        return StepTexts::hintFailedOther;
    case StepTranscript::Failure::None:
    case StepTranscript::Failure::Network:
        break;
    }
    return StepTexts::hintFailed;
}

} // namespace

// watch_ is built from env_ after the argument has been moved into it, so env_ must stay declared
// before watch_ in the class.
PracticeStepViewModel::PracticeStepViewModel(OnboardingState *state, Environment environment, QObject *parent)
    : QObject(parent), state_(state), env_(std::move(environment)), watch_(hotkeyOf(env_))
{
    confirm_.setSingleShot(true);
    confirm_.setInterval(env_.holdConfirmationMs);
    connect(&confirm_, &QTimer::timeout, this, &PracticeStepViewModel::confirmHold);
    if (state_) {
        connect(state_, &OnboardingState::practiceStateChanged, this, &PracticeStepViewModel::practiceStateChanged);
        connect(state_, &OnboardingState::isKeyPressedChanged, this, &PracticeStepViewModel::isKeyPressedChanged);
    }
}

PracticeStepViewModel::~PracticeStepViewModel()
{
    // Covers leaving the step by any route. After continueToVoiceProfile has already run it,
    // listenerPaused_ is false and no second resume is posted.
    teardown();
}

OnboardingState::PracticeState PracticeStepViewModel::practiceState() const
{
    return state_ ? state_->practiceState() : State::Idle;
}

bool PracticeStepViewModel::isKeyPressed() const
{
    return state_ && state_->isKeyPressed();
}

QString PracticeStepViewModel::title() const
{
    return succeeded() ? StepTexts::practiceSuccessTitle : StepTexts::practiceTitle;
}

QString PracticeStepViewModel::holdInstruction() const
{
    const HotkeyInfo &info = watch_.info();
    const QString side = info.side == HotkeyInfo::Side::Left ? QStringLiteral("left") : QStringLiteral("right");
    // Row 1 adds the prefix, giving "bottom-left" or "bottom-right"; other rows give the bare
    // side. Any side other than Left reads as "right".
    const QString corner = info.row == 1 ? QStringLiteral("bottom-") + side : side;
    return StepTexts::holdInstruction.arg(info.label, corner);
}

QString PracticeStepViewModel::subtitle() const
{
    return succeeded() ? StepTexts::practiceSuccessSubtitle : holdInstruction();
}

int PracticeStepViewModel::keyboardPhase() const
{
    switch (practiceState()) {
    case State::Recording:
        return PhaseListening;
    case State::Processing:
        return PhaseWorking;
    case State::Success:
        return PhaseDone;
    case State::Idle:
    case State::Failed:
        break;
    }
    return PhaseIdle;
}

QString PracticeStepViewModel::promptLabel() const
{
    return hint_.value_or(StepTexts::trySaying);
}

QString PracticeStepViewModel::hintCommand() const
{
    const QString text = hint();
    const qsizetype at = text.indexOf(QStringLiteral("secret-tool "));
    // Everything from the command to the end of the hint is taken, so the command must come last:
    // "Run secret-tool store x" gives "secret-tool store x". Without a command the result is
    // empty.
    return at < 0 ? QString() : text.mid(at).trimmed();
}

void PracticeStepViewModel::copyText(const QString &text) const
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

QString PracticeStepViewModel::quotedSentence() const
{
    return QStringLiteral("\u201C") + env_.practiceSentence + QStringLiteral("\u201D");
}

QString PracticeStepViewModel::hotkeyName() const
{
    // The drawn keyboard lights the key that is watched ("fn" is watched as Left Control).
    const QString name = hotkeyOf(env_);
    return name == QStringLiteral("fn") ? QStringLiteral("ctrl_l") : name;
}

QString PracticeStepViewModel::supportEmail() const
{
    return StepTexts::supportEmail;
}

void PracticeStepViewModel::appear()
{
    // Repeated calls post one pause, which teardown matches with one resume.
    if (listenerPaused_)
        return;
    listenerPaused_ = true;
    post(Notifications::hotkeyPause);
}

void PracticeStepViewModel::keyEvent(int key, quint32 nativeScanCode, bool pressed, bool autoRepeat)
{
    // A value from the watch is the hotkey's new up or down state. Otherwise a fresh press of an
    // ordinary key makes the hold a shortcut; releases, auto-repeats, modifiers and unknown keys
    // leave it running.
    if (const std::optional<bool> down = watch_.keyEvent(key, nativeScanCode, pressed, autoRepeat))
        handleFlagsChanged(*down);
    else if (pressed && !autoRepeat && StepHotkeyWatch::modifierFlag(key) == 0 && key != Qt::Key_unknown)
        chord();
}

void PracticeStepViewModel::handleFlagsChanged(bool hotkeyDown)
{
    if (!state_)
        return;
    // After a shortcut holding_ is false although the hotkey is still down. chorded_ keeps a
    // further "down" from starting a new recording until the release clears it.
    if (!hotkeyDown) {
        chorded_ = false;
        if (holding_)
            stopAndTranscribe();
    } else if (!holding_ && !chorded_) {
        startRecording();
    }
}

void PracticeStepViewModel::startRecording()
{
    // Success ends the practice, and during Processing a result is still due that would overwrite
    // a new attempt's state. Idle and Failed allow another try.
    if (!state_ || practiceState() == State::Success || practiceState() == State::Processing)
        return;
    // The recording starts at once (the first word is kept); what the screen shows waits for
    // the hold to be confirmed, so a shortcut leaves the step as it was.
    holding_ = true;
    confirmed_ = false;
    // Kept so that chord can put back the hint that confirmHold clears.
    hintBefore_ = hint_;
    recorder_ = env_.makeRecorder ? env_.makeRecorder() : nullptr;
    // NoMicrophone is the one start error remembered here; any other result goes on as a normal
    // hold.
    noMicrophone_ = recorder_ && recorder_->start() == MicrophoneError::NoMicrophone;
    // With no confirmation time the hold counts at once, in this same call.
    if (env_.holdConfirmationMs <= 0)
        confirmHold();
    else
        confirm_.start();
}

void PracticeStepViewModel::confirmHold()
{
    confirm_.stop();
    // The timer, startRecording and stopAndTranscribe all call this, so a hold already confirmed
    // or ended must pass through without effect.
    if (!holding_ || confirmed_ || !state_)
        return;
    confirmed_ = true;
    if (noMicrophone_) {
        // Said while the key is still down: holding it longer would record nothing.
        setHint(StepTexts::hintNoMicrophone);
        state_->setPracticeState(State::Idle);
        return;
    }
    state_->setKeyPressed(true);
    setHint(std::nullopt);
    setTranscribedText(QString());
    state_->setPracticeState(State::Recording);
}

void PracticeStepViewModel::chord()
{
    if (!holding_)
        return;
    chorded_ = true;
    holding_ = false;
    noMicrophone_ = false;
    // Before confirmation, stopping the timer and dropping the recorder is all there is to undo,
    // since the screen has not changed yet.
    confirm_.stop();
    StepRecorder::discard(std::move(recorder_));
    // A shortcut is no attempt: what the confirmed hold changed goes back (the hint a Ctrl+C
    // copies among it).
    if (std::exchange(confirmed_, false) && state_) {
        state_->setKeyPressed(false);
        // A hold without a microphone was confirmed but left the state at Idle, so only Recording
        // is taken back.
        if (state_->practiceState() == State::Recording)
            state_->setPracticeState(State::Idle);
        setHint(hintBefore_);
    }
}



void PracticeStepViewModel::stopAndTranscribe()
{
    // A release confirms a hold that was still waiting.
    confirmHold();
    // Cleared only after confirmHold, which does nothing once holding_ is false; a quick release
    // would otherwise never show as an attempt.
    holding_ = false;
    confirmed_ = false;
    if (state_)
        state_->setKeyPressed(false);
    if (std::exchange(noMicrophone_, false)) {
        StepRecorder::discard(std::move(recorder_)); // the hint said so at the press
        return;
    }
    if (!recorder_ || !state_)
        return;
    std::shared_ptr<StepRecorder> recorder = std::move(recorder_);
    state_->setPracticeState(State::Processing);

    // The task sees the recorder by pointer only: the continuation holds it, so it is released
    // on the main thread, where it was made.
    StepRecorder *raw = recorder.get();
    // The callbacks are copied and the objects held through QPointer because this view model may
    // be destroyed before the task ends.
    auto transcribe = env_.transcribe;
    auto microphonePresence = env_.microphonePresence;
    QPointer<OnboardingState> state = state_;
    QPointer<PracticeStepViewModel> self(this);
    // The sound is played when sounds are on at the time the result arrives.
    std::function<void()> playEndSound;
    if (env_.playEndSound)
        playEndSound = [play = env_.playEndSound, on = env_.playSounds] {
            if (on && on())
                play();
        };
    runTask(
        [raw, transcribe, microphonePresence] {
            const QStringList files = raw->stop();
            // An empty list means nothing was recorded, and the microphone probe then picks the
            // reason. Without a probe the microphone counts as present, which leads to the "too
            // short" hint.
            if (files.isEmpty()) {
                // Nothing to record from is not a press too short.
                switch (microphonePresence ? microphonePresence() : MicrophonePresence::Present) {
                case MicrophonePresence::ServerSilent:
                    return Outcome{Outcome::ServerSilent, {}};
                case MicrophonePresence::Absent:
                case MicrophonePresence::Invalid:
                    return Outcome{Outcome::NoMicrophone, {}};
                case MicrophonePresence::Present:
                    break;
                }
                return Outcome{Outcome::NoAudio, {}};
            }
            // Starting from Other means a missing transcribe callback ends as a failure with its
            // own hint.
            StepTranscript transcript(StepTranscript::Failure::Other);
            try {
                if (transcribe)
                    transcript = transcribe(files.first());
            } catch (...) {
                // Catching here keeps the file removal below on the path of a throwing
                // transcription too.
                transcript = StepTranscript(StepTranscript::Failure::Other);
            }
            // Only the first file is transcribed, but all of them are removed, whatever the
            // result.
            StepAudioFiles::remove(files);
            if (transcript.text)
                return Outcome{Outcome::Text, *transcript.text};
            return Outcome{Outcome::Failed, {}, transcript};
        },
        // Not this view model: the result is applied even after the step was left.
        state_.data(),
        [recorder = std::move(recorder), state, self, playEndSound](Outcome outcome) mutable {
            recorder.reset();
            applyOutcome(state, self, outcome, playEndSound);
        });
}

void PracticeStepViewModel::applyOutcome(QPointer<OnboardingState> state, QPointer<PracticeStepViewModel> self,
                                         const Outcome &outcome, const std::function<void()> &playEndSound)
{
    // state and self are checked separately: with the step gone, the hint or text is dropped while
    // the practice state still advances.
    if (!state)
        return;
    std::optional<QString> hint;
    switch (outcome.kind) {
    case Outcome::NoAudio:
        hint = StepTexts::hintTooShort;
        break;
    case Outcome::NoMicrophone:
        hint = StepTexts::hintNoMicrophone;
        break;
    case Outcome::ServerSilent:
        hint = soundServerSilentText();
        break;
    case Outcome::Failed:
        hint = failureHint(outcome.failure);
        break;
    case Outcome::Text:
        if (blank(outcome.text))
            hint = StepTexts::hintBlank;
        break;
    }
    // A hint marks the attempt as unsuccessful and returns to Idle, so the user can try again. A
    // transcript of two spaces ends here; one with words does not.
    if (hint) {
        if (self)
            self->setHint(hint);
        state->setPracticeState(State::Idle);
        return;
    }
    // The text is set before the state, so whoever reacts to Success already finds it.
    if (self)
        self->setTranscribedText(outcome.text);
    state->setPracticeState(State::Success);
    if (playEndSound)
        playEndSound();
}

void PracticeStepViewModel::teardown()
{
    watch_.reset();
    confirm_.stop();
    holding_ = confirmed_ = chorded_ = noMicrophone_ = false;
    // After a normal release recorder_ has been moved into the task, so leaving during Processing
    // skips this block and the pending result still lands.
    if (recorder_) {
        // Leaving with the key held: the recording is dropped and the attempt starts over.
        StepRecorder::discard(std::move(recorder_));
        if (state_ && state_->practiceState() == State::Recording)
            state_->setPracticeState(State::Idle);
    }
    if (state_)
        state_->setKeyPressed(false);
    if (listenerPaused_) {
        listenerPaused_ = false;
        post(Notifications::hotkeyResume);
    }
}

void PracticeStepViewModel::continueToVoiceProfile()
{
    // Runs first, so the key state is cleared and the resume is posted before the step changes.
    teardown();
    if (env_.goToStep)
        env_.goToStep(voiceProfileStep);
}

void PracticeStepViewModel::post(const QString &name) const
{
    if (env_.post)
        env_.post(name);
}

void PracticeStepViewModel::setHint(std::optional<QString> hint)
{
    if (hint_ == hint)
        return;
    hint_ = std::move(hint);
    emit hintChanged();
}

void PracticeStepViewModel::setTranscribedText(const QString &text)
{
    if (transcribedText_ == text)
        return;
    transcribedText_ = text;
    emit transcribedTextChanged();
}

// The hotkey and the sentence are read once, here, while playSounds asks the configuration at each
// call. Without a configuration playSounds stays empty, which keeps the end sound off. The object
// gets no parent, so its lifetime is up to the caller.
QObject *PracticeStepViewModel::create(const OnboardingServices &services, OnboardingState *host)
{
    const OnboardingStepPorts &ports = services.steps;
    QPointer<OnboardingState> state(host);
    return new PracticeStepViewModel(
        host,
        {.hotkey = services.config ? services.config().hotkey() : QString(),
         .practiceSentence = ports.practiceSentence ? ports.practiceSentence() : QString(),
         .makeRecorder = ports.makeRecorder,
         .transcribe = ports.transcribe,
         .microphonePresence = ports.microphonePresence,
         .playEndSound = ports.playEndSound,
         .playSounds = services.config ? std::function<bool()>([config = services.config] { return config().playSounds(); })
                                       : std::function<bool()>(),
         .goToStep = [state](int step) { if (state) state->setStep(step); },
         .post = services.post},
        nullptr);
}
