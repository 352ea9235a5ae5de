/*
 * Runs the reading exercise that builds a voice profile from one or more presses of the hotkey.
 * Key events start and stop a recorder, and a timer meanwhile counts loud time for the ring and
 * elapsed time for the highlighted line. On release, too little speech keeps the chunks for the
 * next press, while enough speech sends the chunks collected so far to createProfile on a task.
 * Tasks share the Takes object with the step and report back on the main thread, so work under way
 * can finish after the step is gone. appear() and teardown() bracket the pause of the program's
 * hotkey listener.
 */
#include "VoiceProfileStepViewModel.h"

#include "MicrophoneError.h"

#include "OnboardingServices.h"
#include "OnboardingState.h"

#include "Config.h"
#include "Notifications.h"
#include "StepTexts.h"
#include "Tasks.h"

#include <QCoreApplication>
#include <QFile>
#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <mutex>

// The chunk files of the presses so far, shared between the step and its tasks. A press's
// stop runs on a task and appends its files; the save waits for those stops, then takes every
// file. Once the step is torn down, files nobody will use are deleted where they turn up.
struct VoiceProfileStepViewModel::Takes {
    // Guards the fields below, which the main thread and the tasks both change. It is not held
    // during a recorder's blocking stop or while the profile is built, so teardown() does not wait
    // on those.
    std::mutex mutex;
    std::condition_variable stopsDone;
    QStringList files;
    int pendingStops = 0;   // short presses whose stop has not delivered yet
    bool savePending = false; // a save will take the files
    bool discarded = false;   // the step was torn down
};

namespace {

// Reads the hotkey from the stored environment, because the constructor's parameter has been moved
// from by then. This relies on env_ being declared before watch_ in the class.
QString hotkeyOf(const VoiceProfileStepViewModel::Environment &env)
{
    return env.hotkey;
}

constexpr int ticksPerLine = 60;   // secsPerChunk × ticksPerSecond
constexpr int lastLine = 19;
constexpr int speechTicksToFill = 300;  // minSpeech × ticksPerSecond
constexpr int speechTicksToSave = 150;  // minSpeechToSave × ticksPerSecond

// What a save gave: whether any recording was there, and whether a profile was built.
struct SaveResult {
    bool hadAudio = false;
    bool built = false;
};

} // namespace

VoiceProfileStepViewModel::VoiceProfileStepViewModel(Environment environment, QObject *parent)
    : QObject(parent), env_(std::move(environment)), watch_(hotkeyOf(env_)), passage_(this),
      takes_(std::make_shared<Takes>()), statusDetail_(StepTexts::keepReadingUntilFull)
{
    ticker_.setInterval(1000 / ticksPerSecond);
    ticker_.setTimerType(Qt::PreciseTimer);
    connect(&ticker_, &QTimer::timeout, this, &VoiceProfileStepViewModel::tick);
    connect(this, &VoiceProfileStepViewModel::statusChanged, this, &VoiceProfileStepViewModel::cardChanged);
    connect(this, &VoiceProfileStepViewModel::isDoneChanged, this, &VoiceProfileStepViewModel::cardChanged);
}

VoiceProfileStepViewModel::~VoiceProfileStepViewModel()
{
    teardown();
}

// The title is set directly and the signal sent regardless, leaving the detail from the
// constructor. The listenerPaused_ flag keeps a repeated call from posting a second pause and
// tells teardown() that a resume is owed.
void VoiceProfileStepViewModel::appear()
{
    statusTitle_ = StepTexts::holdToStart.arg(hotkeyLabel());
    emit statusChanged();
    if (!listenerPaused_) {
        listenerPaused_ = true;
        if (env_.post)
            env_.post(Notifications::hotkeyPause);
    }
}

void VoiceProfileStepViewModel::keyEvent(int key, quint32 nativeScanCode, bool pressed, bool autoRepeat)
{
    if (const std::optional<bool> down = watch_.keyEvent(key, nativeScanCode, pressed, autoRepeat))
        handleFlagsChanged(*down);
}

// Acts on transitions only: another modifier changing while the hotkey stays down reports true
// again, and keyPressed_ stops that from starting a second recorder. After an automatic stop
// keyPressed_ is already false, so the real release does nothing.
void VoiceProfileStepViewModel::handleFlagsChanged(bool hotkeyDown)
{
    if (hotkeyDown) {
        if (!keyPressed_)
            startRecording();
    } else if (keyPressed_) {
        stopRecording();
    }
}

QString VoiceProfileStepViewModel::secondsToGo(int extra) const
{
    const int left = int(minSpeech - speechAccumulated()); // toward zero
    return StepTexts::secondsToGo.arg(left + extra);
}

void VoiceProfileStepViewModel::startRecording()
{
    // A finished profile or a save under way refuses new presses, so no take is added while the
    // save is collecting them.
    if (done_ || saving_)
        return;
    recorder_ = env_.makeRecorder ? env_.makeRecorder() : nullptr;
    if (recorder_ && recorder_->start() == MicrophoneError::NoMicrophone) {
        // Said at the press: reading on would record nothing. The press counts for nothing.
        StepRecorder::discard(std::move(recorder_));
        setStatus(StepTexts::noMicrophoneTitle, StepTexts::noMicrophoneDetail, true);
        return;
    }
    setKeyPressed(true);
    setRecording(true);
    setStatus(StepTexts::listeningKeepReading, secondsToGo(0), false);
    // Elapsed ticks restart with each press, so the highlight begins again at the first line.
    // Speech ticks are left alone, because earlier short presses still count toward the ring.
    wallTicks_ = 0;
    lastTickAt_ = now();
    setTicking(true);
}

// Milliseconds from an arbitrary start. Callers use differences only, so it does not matter when
// the shared clock was first started.
qint64 VoiceProfileStepViewModel::now() const
{
    if (env_.now)
        return env_.now();
    static const QElapsedTimer clock = [] { QElapsedTimer c; c.start(); return c; }();
    return clock.elapsed();
}

void VoiceProfileStepViewModel::tick()
{
    if (!recorder_ || !recording_)
        return;
    // The ticks this one stands for: on a busy machine the main thread comes late, and the
    // reading meanwhile counts as the level now says (up to a second of it).
    const qint64 at = now();
    // A tick arriving three intervals late counts as three. The lower bound keeps an early tick
    // from counting as nothing, and the upper bound limits a long stall to one second of progress.
    const int ticks = std::clamp(int(std::lround(double(at - lastTickAt_) * ticksPerSecond / 1000.0)), 1, ticksPerSecond);
    lastTickAt_ = at;
    wallTicks_ += ticks;
    if (recorder_->currentRMS() > speechLevel)
        setSpeechTicks(speechTicks_ + ticks);
    const int line = wallTicks_ / ticksPerLine;
    setChunkIndex(std::min(line, lastLine));
    if (speechTicks_ < speechTicksToFill)
        setStatus(StepTexts::listeningKeepReading, secondsToGo(1), false);
    else
        setStatus(StepTexts::thatsEnough, StepTexts::letGoWhenever.arg(hotkeyLabel()), false);
    // Stops by itself once both conditions hold: the last line is reached in this press and the
    // ring is full. A slow start therefore keeps recording on the last line until enough speech is
    // heard.
    if (line >= lastLine && speechTicks_ >= speechTicksToFill)
        stopRecording();
}

void VoiceProfileStepViewModel::stopRecording()
{
    if (done_ || !recorder_)
        return;
    setKeyPressed(false);
    setRecording(false);
    setTicking(false);
    // Moving the recorder out empties recorder_, so a second stop returns at the top and
    // teardown() will not stop the same recorder again.
    std::shared_ptr<StepRecorder> recorder = std::move(recorder_);
    // Tasks see the recorder by pointer only: the continuation holds it, so it is released on
    // the main thread, where it was made.
    StepRecorder *raw = recorder.get();
    const std::shared_ptr<Takes> takes = takes_;

    // The total spans presses: 100 speech ticks in one press are kept as a take, and 60 in the
    // next make 160, which passes 150 and saves both.
    if (speechTicks_ < speechTicksToSave) {
        // Kept: the ring counted this press, so the profile will be built from it too.
        {
            std::lock_guard lock(takes->mutex);
            ++takes->pendingStops;
        }
        QPointer<VoiceProfileStepViewModel> self(this);
        runTask(
            [raw, takes, presence = env_.microphonePresence] {
                const QStringList files = raw->stop();
                std::unique_lock lock(takes->mutex);
                // Decided under the same lock as teardown(), so the files have one owner whichever
                // comes first. If the teardown ran earlier they are deleted here; if not, they
                // join the list, where the teardown or a save picks them up.
                const bool unused = takes->discarded && !takes->savePending;
                if (!unused)
                    takes->files += files;
                // Lowered after the files are appended and before the lock is released, so a save
                // that sees zero also sees this press's files.
                --takes->pendingStops;
                lock.unlock();
                takes->stopsDone.notify_all();
                if (unused)
                    StepAudioFiles::remove(files);
                // Nothing recorded: "a little more" would not help without a microphone, nor
                // while the sound server does not answer (which says nothing of one).
                if (!files.isEmpty() || !presence)
                    return MicrophonePresence::Present;
                const MicrophonePresence microphone = presence();
                return microphone == MicrophonePresence::Invalid ? MicrophonePresence::Absent : microphone;
            },
            qApp, [recorder = std::move(recorder), self](MicrophonePresence microphone) mutable {
                recorder.reset();
                // The answer may come late. If a new press, a save or a finished profile has since
                // taken over the status, it must not be overwritten.
                if (microphone == MicrophonePresence::Present || !self || self->keyPressed_ || self->saving_ || self->done_)
                    return;
                if (microphone == MicrophonePresence::ServerSilent)
                    self->setStatus(soundServerSilentTitle(), soundServerSilentText(), true);
                else
                    self->setStatus(StepTexts::noMicrophoneTitle, StepTexts::noMicrophoneDetail, true);
            });
        setStatus(StepTexts::needALittleMore, StepTexts::holdAndKeepReading.arg(hotkeyLabel()), true);
        return;
    }

    setSaving(true);
    setStatus(StepTexts::savingVoice, StepTexts::takesASecond, false);
    {
        // Set before the task is queued. A teardown from here on leaves the earlier takes for this
        // save instead of deleting them.
        std::lock_guard lock(takes->mutex);
        takes->savePending = true;
    }
    const auto create = env_.createProfile;
    const auto playEndSound = env_.playEndSound;
    const auto playSounds = env_.playSounds;
    const auto turnOnIsolation = env_.turnOnVoiceIsolation;
    QPointer<VoiceProfileStepViewModel> self(this);
    runTask(
        [raw, takes, create] {
            const QStringList last = raw->stop();
            QStringList all;
            {
                std::unique_lock lock(takes->mutex);
                // Each earlier stop takes its 0.25 s and a file write; the bound only guards
                // against a stop that never returns.
                takes->stopsDone.wait_for(lock, std::chrono::seconds(10), [&] { return takes->pendingStops == 0; });
                all = takes->files + last;
                takes->files.clear();
                takes->savePending = false;
            }
            SaveResult result;
            if (all.isEmpty())
                return result;
            result.hadAudio = true;
            // A single chunk is used as it is; several are joined into a new temporary file. That
            // is why the cleanup below removes the source separately when it is not one of the
            // chunks.
            const QString source = all.size() == 1 ? all.first() : StepAudioFiles::join(all);
            result.built = !source.isEmpty() && create && create(source);
            StepAudioFiles::remove(all);
            if (!all.contains(source))
                QFile::remove(source);
            return result;
        },
        // Not this view model: a profile built after the step was left still counts.
        qApp,
        [recorder = std::move(recorder), self, playEndSound, playSounds, turnOnIsolation](SaveResult result) mutable {
            recorder.reset();
            // Runs outside the check on the view model, so leaving the step during a save still
            // turns isolation on, and the end sound below still plays.
            if (result.built && turnOnIsolation)
                turnOnIsolation();
            if (self) {
                if (result.hadAudio) {
                    self->handleProfileResult(result.built);
                } else {
                    self->setSaving(false);
                    self->setStatus(StepTexts::didntWork, StepTexts::holdAndTryAgain.arg(self->hotkeyLabel()), true);
                    // The save has already taken the files, so the ring must go back to zero too;
                    // otherwise it would count speech that no longer exists.
                    self->setSpeechTicks(0);
                    self->setChunkIndex(0);
                }
            }
            if (result.built && playSounds && playSounds() && playEndSound)
                playEndSound();
        });
}

// Success is final, since done_ makes startRecording() refuse further presses. Failure clears the
// progress because the recordings behind it have been deleted, and the user starts over.
void VoiceProfileStepViewModel::handleProfileResult(bool built)
{
    setSaving(false);
    if (built) {
        if (!done_) {
            done_ = true;
            emit isDoneChanged();
            emit speechAccumulatedChanged(); // the ring shows full
        }
        return;
    }
    setStatus(StepTexts::didntWork, StepTexts::holdAndTryAgain.arg(hotkeyLabel()), true);
    setSpeechTicks(0);
    wallTicks_ = 0;
    setChunkIndex(0);
}

// tick() calls this at every tick, so an unchanged status returns early and the signal goes out
// only when the shown text or its problem state differs.
void VoiceProfileStepViewModel::setStatus(const QString &title, const QString &detail, bool isProblem)
{
    if (statusTitle_ == title && statusDetail_ == detail && statusIsProblem_ == isProblem)
        return;
    statusTitle_ = title;
    statusDetail_ = detail;
    statusIsProblem_ = isProblem;
    emit statusChanged();
}

// Can run twice, from leave() and again from the destructor. The second pass finds no files, no
// recorder and a cleared listenerPaused_, so it posts no further resume. A save under way is left
// to finish, as its task holds its own reference to the takes.
void VoiceProfileStepViewModel::teardown()
{
    setTicking(false);
    watch_.reset();
    QStringList unused;
    {
        std::lock_guard lock(takes_->mutex);
        takes_->discarded = true;
        if (!takes_->savePending)
            unused = std::exchange(takes_->files, {});
    }
    if (!unused.isEmpty())
        runTask([unused] { StepAudioFiles::remove(unused); });
    StepRecorder::discard(std::move(recorder_));
    if (listenerPaused_) {
        listenerPaused_ = false;
        if (env_.post)
            env_.post(Notifications::hotkeyResume);
    }
}

// Tears down first, so the listener's resume is posted before the onboarding moves on or finishes.
void VoiceProfileStepViewModel::leave()
{
    teardown();
    if (env_.voiceProfileOnly) {
        if (env_.finish)
            env_.finish();
    } else if (env_.goToStep) {
        env_.goToStep(featuresStep);
    }
}

// A supplied setTicking replaces the timer entirely: ticker_ is then never started here, and the
// ticks have to come from elsewhere.
void VoiceProfileStepViewModel::setTicking(bool running)
{
    if (env_.setTicking) {
        env_.setTicking(running);
        return;
    }
    if (running)
        ticker_.start();
    else
        ticker_.stop();
}

void VoiceProfileStepViewModel::setKeyPressed(bool on)
{
    if (keyPressed_ != on) {
        keyPressed_ = on;
        emit isKeyPressedChanged();
    }
}

void VoiceProfileStepViewModel::setRecording(bool on)
{
    if (recording_ != on) {
        recording_ = on;
        emit isRecordingChanged();
    }
}

void VoiceProfileStepViewModel::setSaving(bool on)
{
    if (saving_ != on) {
        saving_ = on;
        emit isSavingChanged();
    }
}

void VoiceProfileStepViewModel::setSpeechTicks(int ticks)
{
    if (speechTicks_ != ticks) {
        speechTicks_ = ticks;
        emit speechAccumulatedChanged();
    }
}

// The index is kept in passage_ rather than in a field of its own, so the comparison and the
// update both go through it.
void VoiceProfileStepViewModel::setChunkIndex(int index)
{
    if (passage_.current() != index) {
        passage_.setCurrent(index);
        emit chunkIndexChanged();
    }
}

// The state is held through a QPointer, so the step and finish callbacks do nothing once it is
// destroyed. playSounds reads the setting when the sound is due, whereas the hotkey and
// voiceProfileOnly are fixed at creation. Without a config, playSounds stays empty and no end
// sound plays.
QObject *VoiceProfileStepViewModel::create(const OnboardingServices &services, OnboardingState *host)
{
    const OnboardingStepPorts &ports = services.steps;
    QPointer<OnboardingState> state(host);
    std::function<bool()> playSounds;
    std::function<void()> turnOnIsolation;
    if (services.config) {
        playSounds = [config = services.config] { return config().playSounds(); };
        turnOnIsolation = [config = services.config] {
            Config &settings = config();
            settings.setVoiceIsolation(true);
            settings.saveInBackground();
        };
    }
    return new VoiceProfileStepViewModel(
        {.hotkey = services.config ? services.config().hotkey() : QString(),
         .makeRecorder = ports.makeRecorder,
         .microphonePresence = ports.microphonePresence,
         .createProfile = ports.createProfile,
         .playEndSound = ports.playEndSound,
         .playSounds = std::move(playSounds),
         .turnOnVoiceIsolation = std::move(turnOnIsolation),
         .post = services.post,
         .goToStep = [state](int step) { if (state) state->setStep(step); },
         .voiceProfileOnly = host && host->voiceProfileOnly(),
         .finish = [state] { if (state) state->finish(); },
         .setTicking = {}},
        nullptr);
}
