#pragma once

#include "HotkeyHold.h"
#include "OnboardingState.h"
#include "OnboardingStepPorts.h"
#include "StepHotkeyWatch.h"
#include "StepRecorder.h"

#include "OnboardingSteps.h"

#include "StepTexts.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

// The practice step (step 6): a first dictation with the real microphone and transcriber.
// The user holds the hotkey, reads the sentence and lets go; the first chunk of the recording
// goes to the transcriber alone (no application, no context), and any non-blank transcript is
// a success, shown word by word with the end sound (when sounds are on).
//
// Hotkey: while the step is on screen the program's own listener is paused ("MurmoHotkeyPause"
// when it appears, exactly one "MurmoHotkeyResume" however it is left), and the key is watched
// on our window's key events (StepHotkeyWatch).
//
// Attempts (OnboardingState's practiceState and isKeyPressed, kept across visits):
//   key down (not Processing/Success)  → a new recorder starts at once; the attempt shows as
//                                         Recording once the hold is confirmed (after
//                                         holdConfirmationMs with no other key, or at the release)
//   ... and no microphone to record    → the confirmed hold shows the no-microphone hint at
//                                         once (Idle), and its release does nothing more
//   another key while it is down       → a shortcut (Ctrl+C on the hint), not a hold: the
//                                         recording is dropped and the step is as it was before
//                                         the key went down (its hint back); the next attempt
//                                         waits for the key to come up
//   key up                             → Processing; on a task the recorder stops (0.25 s)
//                                         and the first chunk is transcribed
//   no audio / blank / error           → Idle with a hint (no audio names a missing
//                                         microphone, an error its cause: no speech-to-text
//                                         key, the network, anything else)
//   text                               → Success
// The chunk files are deleted after the attempt whatever its outcome, and when the step is
// left with the key held (which puts the attempt back to Idle). A result that arrives after
// the step was left still sets the shared state and plays the sound.
//
// Main thread only; the recorder's stop and the transcription run on the task pool.
class PracticeStepViewModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the onboarding's step table")
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(OnboardingState::PracticeState practiceState READ practiceState NOTIFY practiceStateChanged)
    Q_PROPERTY(bool isKeyPressed READ isKeyPressed NOTIFY isKeyPressedChanged)
    Q_PROPERTY(bool succeeded READ succeeded NOTIFY practiceStateChanged)
    Q_PROPERTY(QString title READ title NOTIFY practiceStateChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY practiceStateChanged)
    Q_PROPERTY(int keyboardPhase READ keyboardPhase NOTIFY practiceStateChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY hintChanged)
    Q_PROPERTY(QString promptLabel READ promptLabel NOTIFY hintChanged)
    Q_PROPERTY(QString hintCommand READ hintCommand NOTIFY hintChanged)
    Q_PROPERTY(QString transcribedText READ transcribedText NOTIFY transcribedTextChanged)
    Q_PROPERTY(QString quotedSentence READ quotedSentence CONSTANT)
    Q_PROPERTY(QString hotkeyName READ hotkeyName CONSTANT)
    Q_PROPERTY(QString supportEmail READ supportEmail CONSTANT)

public:
    // Every text of the steps by name (StepTexts), for the QML.
    QVariantMap texts() const { return StepTexts::all(); }

    struct Environment {
        QString hotkey;            // the stored hotkey name
        QString practiceSentence;  // the profession's sentence
        // A new recorder for one key press. Empty: no recorder, every attempt is too short.
        std::function<std::shared_ptr<StepRecorder>()> makeRecorder;
        // The cleaned transcript of a WAV file, or why there is none. Blocks: called from a
        // task. Empty: every attempt fails.
        std::function<StepTranscript(const QString &audioPath)> transcribe;
        // Whether a microphone is there to record from (not the speakers' monitor), or the
        // sound server did not answer (the step then says it waits for the server, never that
        // there is no microphone). Asked once, when a press recorded nothing. Blocks: called
        // from a task. Empty: taken as present.
        std::function<MicrophonePresence()> microphonePresence;
        // How long a press must be held alone to count as a hold (0: at once).
        int holdConfirmationMs = defaultHoldConfirmationMs;
        std::function<void()> playEndSound;     // main thread; the scheme's end notes
        std::function<bool()> playSounds;       // the setting "play_sounds"; empty: off
        std::function<void(int step)> goToStep; // the onboarding's step, with its rule
        // Posts a program-wide notification (the hotkey listener's pause and resume).
        std::function<void(const QString &name)> post;
    };

    static constexpr int defaultHoldConfirmationMs = HotkeyHold::confirmationMs;

    // The drawn keyboard's phases (KeyboardCorner.Phase).
    enum KeyboardPhase { PhaseIdle, PhaseListening, PhaseWorking, PhaseDone };
    static constexpr int voiceProfileStep = 7;

    // `state` is the onboarding's; it outlives this view model.
    PracticeStepViewModel(OnboardingState *state, Environment environment, QObject *parent = nullptr);
    // The step table's factory (OnboardingSteps.h).
    static QObject *create(const OnboardingServices &services, OnboardingState *host);
    ~PracticeStepViewModel() override; // tears down when that was not done

    OnboardingState::PracticeState practiceState() const;
    bool isKeyPressed() const;
    bool succeeded() const { return practiceState() == OnboardingState::PracticeState::Success; }
    QString title() const;
    QString subtitle() const;
    int keyboardPhase() const;
    QString hint() const { return hint_.value_or(QString()); }
    QString promptLabel() const;
    // The command the hint tells the user to run (the missing key's "secret-tool store …");
    // empty when it holds none.
    QString hintCommand() const;
    // Puts the text on the clipboard (the hint's Copy control and Ctrl+C on the hint).
    Q_INVOKABLE void copyText(const QString &text) const;
    QString transcribedText() const { return transcribedText_; }
    QString quotedSentence() const;
    QString hotkeyName() const;
    QString supportEmail() const;
    QString holdInstruction() const;

    // The view came on screen: pauses the program's hotkey listener.
    Q_INVOKABLE void appear();
    // A key event of our window; never consumed.
    Q_INVOKABLE void keyEvent(int key, quint32 nativeScanCode, bool pressed, bool autoRepeat);
    // Whether the hotkey is down after a change of the modifier keys held.
    void handleFlagsChanged(bool hotkeyDown);
    void startRecording();
    // The hold is confirmed: the attempt shows as Recording.
    void confirmHold();
    // Another key went down while the hotkey was held.
    void chord();
    void stopAndTranscribe();
    // The view went away (also from continueToVoiceProfile): stops and discards a recording
    // under way, and resumes the hotkey listener once. Later calls do nothing.
    Q_INVOKABLE void teardown();
    // "Continue" and "Skip for now".
    Q_INVOKABLE void continueToVoiceProfile();

signals:
    void practiceStateChanged();
    void isKeyPressedChanged();
    void hintChanged();
    void transcribedTextChanged();

private:
    // What a finished attempt gave.
    struct Outcome {
        enum Kind { NoAudio, NoMicrophone, ServerSilent, Failed, Text } kind = NoAudio;
        QString text;
        StepTranscript failure{StepTranscript::Failure::None}; // why it Failed
    };
    static void applyOutcome(QPointer<OnboardingState> state, QPointer<PracticeStepViewModel> self,
                             const Outcome &outcome, const std::function<void()> &playEndSound);
    void post(const QString &name) const;
    void setHint(std::optional<QString> hint);
    void setTranscribedText(const QString &text);

    QPointer<OnboardingState> state_;
    Environment env_;
    StepHotkeyWatch watch_;
    std::shared_ptr<StepRecorder> recorder_;
    std::optional<QString> hint_;
    QString transcribedText_;
    bool listenerPaused_ = false;
    bool holding_ = false;   // the hotkey is held as a hold (not a shortcut)
    bool confirmed_ = false; // and that hold is shown
    bool chorded_ = false;   // a shortcut was made: nothing until the hotkey comes up
    bool noMicrophone_ = false;         // the press found no microphone to record
    std::optional<QString> hintBefore_; // the hint as the press found it
    QTimer confirm_;
};
