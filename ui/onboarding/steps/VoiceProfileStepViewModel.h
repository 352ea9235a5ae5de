#pragma once

#include "MicrophoneError.h"
#include "PassageListModel.h"
#include "StepHotkeyWatch.h"
#include "StepRecorder.h"

#include "OnboardingSteps.h"

#include "StepTexts.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

// The voice-profile step (step 7): the user holds the hotkey and reads the passage; 30 times a
// second the step counts the time held and, while the microphone level is above 0.06, the time
// spoken. The ring fills at 10 s of speech, the passage moves one line every 2 s held (from the
// first line at every press), and a press held through the last line with the ring full stops by
// itself (38 s). A press that finds no microphone to record says so at once and counts for
// nothing. Released with under 5 s counted, the press is kept and the user asked for more;
// with 5 s or more, every press's recording is joined and the profile built from it on a task
// (VoiceProfile::create writes "voice_profile.json"); success turns voice isolation on, saves
// the settings and plays the end sound (when sounds are on), also after the step was left.
//
// Counting is done in whole ticks, so 60 ticks are exactly one passage line and 1140 ticks
// exactly the 38 s of the last one.
//
// The program's hotkey listener is paused while the step is on screen, exactly one resume for
// the pause however it is left; no chunk file is left behind on any path. In the run that only
// records the voice profile again, "Done" and "Cancel" end the run instead of going to step 8.
//
// Main thread only; the recorder's stop and the profile build run on the task pool.
class VoiceProfileStepViewModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the onboarding's step table")
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(bool isKeyPressed READ isKeyPressed NOTIFY isKeyPressedChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY isSavingChanged)
    Q_PROPERTY(bool isDone READ isDone NOTIFY isDoneChanged)
    Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY statusChanged)
    Q_PROPERTY(QString statusDetail READ statusDetail NOTIFY statusChanged)
    Q_PROPERTY(bool statusIsProblem READ statusIsProblem NOTIFY statusChanged)
    Q_PROPERTY(double speechAccumulated READ speechAccumulated NOTIFY speechAccumulatedChanged)
    Q_PROPERTY(double progress READ progress NOTIFY speechAccumulatedChanged)
    Q_PROPERTY(int chunkIndex READ chunkIndex NOTIFY chunkIndexChanged)
    Q_PROPERTY(PassageListModel *visibleLines READ visibleLines CONSTANT)
    Q_PROPERTY(QString hotkeyLabel READ hotkeyLabel CONSTANT)
    Q_PROPERTY(bool voiceProfileOnly READ voiceProfileOnly CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY isDoneChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY isDoneChanged)
    Q_PROPERTY(QString cardTitle READ cardTitle NOTIFY cardChanged)
    Q_PROPERTY(QString cardDetail READ cardDetail NOTIFY cardChanged)
    Q_PROPERTY(QString continueTitle READ continueTitle CONSTANT)
    Q_PROPERTY(QString continueSymbol READ continueSymbol CONSTANT)
    Q_PROPERTY(QString skipTitle READ skipTitle CONSTANT)

public:
    // Every text of the steps by name (StepTexts), for the QML.
    QVariantMap texts() const { return StepTexts::all(); }

    struct Environment {
        QString hotkey;                                              // the stored hotkey name
        // A new recorder for one key press. Empty: no recorder, nothing is heard.
        std::function<std::shared_ptr<StepRecorder>()> makeRecorder;
        // Whether a microphone is there to record from (not the speakers' monitor), or the
        // sound server did not answer (the step then says it waits for the server, never that
        // there is no microphone). Asked once, when a press recorded nothing. Blocks: called
        // from a task. Empty: taken as present.
        std::function<MicrophonePresence()> microphonePresence;
        // Builds and saves the profile from a WAV file; blocks, called from a task. Empty: no
        // profile is built.
        std::function<bool(const QString &audioPath)> createProfile;
        std::function<void()> playEndSound;     // main thread; the scheme's end notes
        std::function<bool()> playSounds;       // the setting "play_sounds"; empty: off
        // Stores and saves the setting "voice_isolation" on (a profile was built).
        std::function<void()> turnOnVoiceIsolation;
        // Posts a program-wide notification (the hotkey listener's pause and resume).
        std::function<void(const QString &name)> post;
        std::function<void(int step)> goToStep; // the onboarding's step, with its rule
        bool voiceProfileOnly = false;          // the run that only records the profile again
        std::function<void()> finish;           // ends that run
        // Starts (true) or stops (false) calling tick() every 1/30 s. Empty: a timer.
        std::function<void(bool running)> setTicking;
        // Milliseconds on a monotonic clock; empty: the system's. A tick that comes late (a busy
        // main thread) counts the time since the last one.
        std::function<qint64()> now;
    };

    static constexpr int ticksPerSecond = 30;
    static constexpr double minSpeech = 10.0;           // fills the ring
    static constexpr double secsPerChunk = 2.0;         // holding time per passage line
    static constexpr double minSpeechToSave = 5.0;      // below it a release asks for more
    static constexpr float speechLevel = 0.06f;         // currentRMS above it counts as speech
    static constexpr int featuresStep = 8;

    VoiceProfileStepViewModel(Environment environment, QObject *parent = nullptr);
    // The step table's factory (OnboardingSteps.h).
    static QObject *create(const OnboardingServices &services, OnboardingState *host);
    ~VoiceProfileStepViewModel() override; // tears down when that was not done

    bool isKeyPressed() const { return keyPressed_; }
    bool isRecording() const { return recording_; }
    bool isSaving() const { return saving_; }
    bool isDone() const { return done_; }
    QString statusTitle() const { return statusTitle_; }
    QString statusDetail() const { return statusDetail_; }
    bool statusIsProblem() const { return statusIsProblem_; }
    double speechAccumulated() const { return double(speechTicks_) / ticksPerSecond; }
    double wallElapsed() const { return double(wallTicks_) / ticksPerSecond; }
    double progress() const { return done_ ? 1.0 : speechAccumulated() / minSpeech; }
    int chunkIndex() const { return passage_.current(); }
    PassageListModel *visibleLines() { return &passage_; }
    QString hotkeyLabel() const { return watch_.info().label; }
    bool voiceProfileOnly() const { return env_.voiceProfileOnly; }
    QString title() const { return done_ ? StepTexts::voiceDoneTitle : StepTexts::voiceTitle; }
    QString subtitle() const { return done_ ? StepTexts::voiceDoneSubtitle : StepTexts::voiceSubtitle; }
    // The status row: fixed texts once the profile is built.
    QString cardTitle() const { return done_ ? StepTexts::voiceReady : statusTitle_; }
    QString cardDetail() const { return done_ ? StepTexts::voiceRedo : statusDetail_; }
    // "Done" and "Cancel" end the voice-profile-only run; elsewhere "Continue" and "Skip for now".
    QString continueTitle() const { return voiceProfileOnly() ? StepTexts::done : StepTexts::continueTitle; }
    QString continueSymbol() const { return voiceProfileOnly() ? QString() : QStringLiteral("arrow.right"); }
    QString skipTitle() const { return voiceProfileOnly() ? StepTexts::cancel : StepTexts::skipForNow; }

    Q_INVOKABLE void appear();
    Q_INVOKABLE void keyEvent(int key, quint32 nativeScanCode, bool pressed, bool autoRepeat);
    void handleFlagsChanged(bool hotkeyDown);
    void startRecording();
    void tick();
    void stopRecording();
    void handleProfileResult(bool built);
    void setStatus(const QString &title, const QString &detail, bool isProblem);
    // The view went away (also from leave): stops and discards a press under way and the kept
    // recordings (a profile being built still finishes), resumes the hotkey listener once.
    Q_INVOKABLE void teardown();
    // "Continue"/"Done" and "Skip for now"/"Cancel".
    Q_INVOKABLE void leave();

    struct Takes; // the recordings kept across presses, shared with the tasks

signals:
    void isKeyPressedChanged();
    void isRecordingChanged();
    void isSavingChanged();
    void isDoneChanged();
    void statusChanged();
    void cardChanged(); // statusChanged or isDoneChanged
    void speechAccumulatedChanged();
    void chunkIndexChanged();

private:
    qint64 now() const;
    void setTicking(bool running);
    void setKeyPressed(bool on);
    void setRecording(bool on);
    void setSaving(bool on);
    void setSpeechTicks(int ticks);
    void setChunkIndex(int index);
    QString secondsToGo(int extra) const;

    Environment env_;
    StepHotkeyWatch watch_;
    PassageListModel passage_;
    QTimer ticker_;
    std::shared_ptr<StepRecorder> recorder_;
    std::shared_ptr<Takes> takes_;
    bool keyPressed_ = false, recording_ = false, saving_ = false, done_ = false;
    QString statusTitle_;
    QString statusDetail_;
    bool statusIsProblem_ = false;
    int speechTicks_ = 0;
    int wallTicks_ = 0;
    qint64 lastTickAt_ = 0;
    bool listenerPaused_ = false;
};
