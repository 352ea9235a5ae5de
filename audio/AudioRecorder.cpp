#include "AudioRecorder.h"

#include "AppLog.h"
#include "Config.h"
#include "NotificationCenter.h"
#include "Notifications.h"
#include "SoundServer.h"
#include "Tasks.h"

#include <QLocale>
#include <QPointer>

#include <cmath>
#include <mutex>
#include <utility>

// The recorder's construction, its engine holder (the engine for the default input, its
// preparation, rebuilds and retirement, the device monitoring) and the default input's facts.
// The recording is in AudioRecorderRecording.cpp, the chunk files and the signal routines in
// AudioRecorderFiles.cpp.

namespace {

constexpr int rebuildDelayMs = 300;
constexpr int retireDelayMs = 600;
constexpr int invalidFormatRetryMs = 500;

// The default input as the monitoring recorder last read it.
struct CachedDefaultInput {
    std::mutex mutex;
    const AudioRecorder *owner = nullptr; // the recorder that keeps it; none: not kept
    QString deviceId;
    AudioRecorder::DefaultInputFacts facts;
};

CachedDefaultInput &cachedDefaultInput()
{
    static CachedDefaultInput cache;
    return cache;
}

std::atomic<quint64> defaultInputQueryCount{0};

} // namespace

AudioRecorder::AudioRecorder(Environment environment, QObject *parent)
    : QObject(parent)
    , env_(std::move(environment))
{
    silenceCues_.reserve(maxSilenceCues);
    ownSoundCues_.reserve(maxSilenceCues);
    // Absent devices answer as a machine without a sound server: no input, no change.
    if (!env_.devices)
        env_.devices = SoundServer::none()->inputDevices();
    // Whether the input in use at the start is an external one, so that a change to another
    // external one does not count as plugging one in.
    readDefaultInput([](AudioRecorder &self, const InputReading &reading) {
        if (!self.externalChecked_)
            self.wasExternalLastCheck_ = reading.info && reading.info->external;
    });
}

AudioRecorder::~AudioRecorder()
{
    settlePreparation();
    if (listenerToken_)
        env_.devices->removeListener(listenerToken_);
    {
        CachedDefaultInput &cache = cachedDefaultInput();
        std::lock_guard lock(cache.mutex);
        if (cache.owner == this)
            cache.owner = nullptr;
    }
    // After removeTap() returns no tap call is running or will run, so no chunk write can be
    // started any more; then the one in progress, if any, is waited for and `this` may go.
    {
        std::lock_guard engineLock(engineMutex_);
        if (engine_) {
            engine_->removeTap();
            engine_->stop();
        }
        for (const EnginePtr &old : pendingOldEngines_)
            old->removeTap();
    }
    std::unique_lock lock(lock_);
    waitForChunkWrite(lock);
}

void AudioRecorder::after(int delayMs, std::function<void(AudioRecorder &)> work)
{
    QPointer<AudioRecorder> self(this);
    env_.schedule(delayMs, this, [self, work = std::move(work)] {
        if (self)
            work(*self);
    });
}

bool AudioRecorder::hasEngine() const
{
    std::lock_guard lock(engineMutex_);
    return engine_ != nullptr;
}

bool AudioRecorder::engineRunning() const
{
    std::lock_guard lock(engineMutex_);
    return engine_ && engine_->isRunning();
}

AudioRecorder::StartFacts AudioRecorder::lastStartFacts() const
{
    std::lock_guard lock(lock_);
    return lastStartFacts_;
}

QString AudioRecorder::currentInputDeviceID() const
{
    std::lock_guard lock(engineMutex_);
    return currentInputDeviceID_;
}

bool AudioRecorder::isExternalInput() const
{
    const QString device = env_.devices->defaultInputDevice();
    if (device.isEmpty())
        return false;
    const auto info = env_.devices->deviceInfo(device);
    return info && info->external;
}

// ---- engine ----

void AudioRecorder::prepareEngine()
{
    // The engine is made and started before engineMutex_ is taken: the sound server may take
    // its whole bound to answer, and a stop or a capture check must not wait for it.
    std::lock_guard preparing(preparationMutex_);
    EnginePtr engine = env_.devices->makeEngine();
    const AudioInputEngine::Format format = engine->format();
    const AudioInputEngine::InputKind kind = engine->inputKind();
    const bool microphone = kind == AudioInputEngine::InputKind::Microphone;
    const bool silent = kind == AudioInputEngine::InputKind::Unanswered;
    if (!microphone || !(format.sampleRateHz > 0) || format.channels <= 0) {
        std::lock_guard engineLock(engineMutex_);
        // The device seen, so that a start does not take the same one for a change.
        if (!engine_)
            currentInputDeviceID_ = engine->deviceId();
        setupError_ = microphone ? MicrophoneError::EngineFailed
                      : silent   ? MicrophoneError::ServerSilent
                                 : MicrophoneError::NoMicrophone;
        QString problem;
        if (silent)
            problem = QStringLiteral("the sound server did not answer (waiting for it)");
        else if (kind == AudioInputEngine::InputKind::Monitor)
            problem = QStringLiteral("no microphone (%1 is the monitor of an output)").arg(engine->deviceId());
        else if (!microphone)
            problem = QStringLiteral("no microphone (no input device)");
        else
            problem = QStringLiteral("invalid format (rate=%1, ch=%2)").arg(decimal(format.sampleRateHz)).arg(format.channels);
        // Retried every 0.5 s until a microphone is there; said once while nothing changes.
        if (problem != loggedSetupProblem_)
            appLog(QStringLiteral("[Murmo] ERROR: Audio engine setup skipped: ") + problem);
        loggedSetupProblem_ = problem;
        // One retry at a time: every start that finds no microphone (a meeting asks every
        // second) would otherwise add a chain of its own.
        const quint64 generation = engineGeneration_;
        if (setupRetryFor_ == generation)
            return;
        setupRetryFor_ = generation;
        after(invalidFormatRetryMs, [generation](AudioRecorder &recorder) {
            {
                std::lock_guard engineLock(recorder.engineMutex_);
                if (recorder.setupRetryFor_ == generation)
                    recorder.setupRetryFor_.reset();
            }
            if (recorder.deferredRebuildAllowed(generation))
                recorder.tearDownEngine(true);
        });
        return;
    }

    engine->installTap(tapBufferFrames, [this](const float *samples, std::size_t frames) {
        handleTapBuffer(samples, frames);
    });
    // The warm engine keeps running until the idle stop: its tap fills the pre-roll, so a
    // recording starts on samples that are already flowing instead of on a device waking up.
    dropStalePreRoll();
    QString error;
    const bool warm = engine->start(&error);
    if (!warm)
        appLog(QStringLiteral("[Murmo] Audio engine warmup skipped for this device: ") + error);

    {
        std::lock_guard engineLock(engineMutex_);
        // An engine that is replaced is torn down, never left running with its tap feeding us.
        if (engine_)
            detachEngine();
        engine_ = engine;
        setupError_ = MicrophoneError::None;
        loggedSetupProblem_.clear();
        ++engineGeneration_;
        hwSampleRate_.store(format.sampleRateHz, std::memory_order_relaxed);
        currentInputDeviceID_ = engine->deviceId();
    }
    appLog(QStringLiteral("[Murmo] Audio engine prepared at %1Hz, %2ch, device=%3")
               .arg(decimal(format.sampleRateHz))
               .arg(format.channels)
               .arg(currentInputDeviceID_));
    prepareSpareBuffers();
    if (warm)
        scheduleIdleStop();
}

void AudioRecorder::prepareEngineInBackground()
{
    {
        std::lock_guard lock(enginePreparation_->mutex);
        if (enginePreparation_->state != EnginePreparation::State::idle)
            return;
        enginePreparation_->state = EnginePreparation::State::queued;
    }
    env_.runPreparation([this, preparation = enginePreparation_] {
        {
            std::lock_guard lock(preparation->mutex);
            if (preparation->state != EnginePreparation::State::queued)
                return; // taken over by a recording start, or the recorder is gone
            preparation->state = EnginePreparation::State::running;
        }
        {
            // One that came meanwhile (a meeting's, on its own task) is kept.
            std::lock_guard preparing(preparationMutex_);
            if (!engineRunning())
                prepareEngine();
        }
        {
            std::lock_guard lock(preparation->mutex);
            preparation->state = EnginePreparation::State::idle;
        }
        preparation->done.notify_all();
    });
}

void AudioRecorder::settlePreparation()
{
    std::unique_lock lock(enginePreparation_->mutex);
    if (enginePreparation_->state == EnginePreparation::State::queued) {
        enginePreparation_->state = EnginePreparation::State::idle;
        return;
    }
    enginePreparation_->done.wait(lock, [this] { return enginePreparation_->state != EnginePreparation::State::running; });
}

// A deferred rebuild (or retry) belongs to the engine state it was scheduled in: once another
// engine has been stored since, or an engine is capturing, it must leave that engine alone.
bool AudioRecorder::deferredRebuildAllowed(quint64 generation) const
{
    std::lock_guard engineLock(engineMutex_);
    if (generation != engineGeneration_)
        return false;
    return !(engine_ && engine_->isRunning());
}

void AudioRecorder::startDeviceMonitoring()
{
    if (std::exchange(monitoring_, true))
        return;
    // Registering reads the default that changes are told against, and so waits for the
    // server: it is done on the task, right before the default input is read for the facts.
    // Until that answer, those who read the facts ask the server themselves.
    readDefaultInput([](AudioRecorder &self, const InputReading &reading) {
        self.listenerToken_ = reading.listenerToken;
        const QString &device = reading.device;
        if (!self.inputChangeHandled_)
            self.announcedInputDeviceID_ = device;
        {
            CachedDefaultInput &cache = cachedDefaultInput();
            std::lock_guard lock(cache.mutex);
            if (cache.owner)
                return; // another recorder keeps the facts already
            cache.owner = &self;
            cache.deviceId.clear();
            cache.facts = {};
        }
        // A change handled meanwhile may have read a newer default; its facts come again with
        // the next change.
        if (self.announcedInputDeviceID_ == device)
            self.storeDefaultInputFacts(reading.answered, device, reading.info);
    }, true);
}

void AudioRecorder::readDefaultInput(std::function<void(AudioRecorder &, const InputReading &)> then, bool listenFirst)
{
    env_.runDeviceQuery([devices = env_.devices, self = QPointer<AudioRecorder>(this), owner = this,
                         then = std::move(then), listenFirst] {
        InputReading reading;
        if (listenFirst) {
            reading.listenerToken = devices->addListener([self] {
                if (self)
                    self->handleInputDeviceChange();
            });
        }
        reading.device = devices->defaultInputDevice();
        if (!reading.device.isEmpty()) {
            CachedDefaultInput &cache = cachedDefaultInput();
            std::lock_guard lock(cache.mutex);
            if (cache.owner == owner && reading.device == cache.deviceId)
                reading.kept = cache.facts;
        }
        if (!reading.kept) {
            // Asked whole, so that a server that did not answer is told apart from its answer
            // that there is no input.
            ++defaultInputQueryCount;
            const std::optional<AudioInputDevices::DefaultInput> input = devices->askDefaultInput();
            reading.answered = input.has_value();
            reading.device = input ? input->device : QString();
            reading.info = input ? input->info : std::nullopt;
        }
        Tasks::onMain([self, devices, then, reading = std::move(reading)] {
            if (self)
                then(*self, reading);
            else if (reading.listenerToken)
                devices->removeListener(reading.listenerToken);
        });
    });
}

AudioRecorder::DefaultInputFacts AudioRecorder::factsOf(bool answered,
                                                       const std::optional<AudioInputDevices::DeviceInfo> &info)
{
    if (!answered)
        return {};
    if (info && !info->monitor)
        return {info->name, info->external, MicrophonePresence::Present};
    return {QString(), false, MicrophonePresence::Absent};
}

AudioRecorder::DefaultInputFacts AudioRecorder::storeDefaultInputFacts(bool answered, const QString &device,
                                                                       const std::optional<AudioInputDevices::DeviceInfo> &info)
{
    const DefaultInputFacts facts = factsOf(answered, info);
    CachedDefaultInput &cache = cachedDefaultInput();
    std::lock_guard lock(cache.mutex);
    if (cache.owner == this) {
        // A device whose description could not be read yet is read again at the next event.
        cache.deviceId = info ? device : QString();
        cache.facts = facts;
    }
    return facts;
}

void AudioRecorder::handleInputDeviceChange()
{
    inputChangeHandled_ = true;
    const quint64 ticket = ++inputReadsAsked_;
    readDefaultInput([ticket](AudioRecorder &self, const InputReading &reading) {
        if (ticket < self.inputReadsTaken_)
            return; // a later change has been read already
        self.inputReadsTaken_ = ticket;
        self.applyInputDeviceChange(reading);
    });
}

void AudioRecorder::applyInputDeviceChange(const InputReading &reading)
{
    const QString &device = reading.device;
    // The facts the settings read follow every change of the default, before it is announced.
    MicrophonePresence before = MicrophonePresence::Invalid; // the facts kept until now
    {
        CachedDefaultInput &cache = cachedDefaultInput();
        std::lock_guard lock(cache.mutex);
        if (cache.owner == this)
            before = cache.facts.presence;
    }
    const DefaultInputFacts facts = reading.kept ? *reading.kept : storeDefaultInputFacts(reading.answered, device, reading.info);
    // Compared with the device last announced, not the engine's: the rebuild for an earlier
    // change can already have opened this one before its event came, and those who show the
    // input still have to hear of it.
    const QString previous = announcedInputDeviceID_.isEmpty() ? currentInputDeviceID() : announcedInputDeviceID_;
    if (device.isEmpty() || device == previous) {
        // A server that answers at last (that there is no input) is news to those who show it.
        if (before != MicrophonePresence::Invalid && facts.presence != before)
            NotificationCenter::shared().post(Notifications::inputDeviceChanged);
        return;
    }
    announcedInputDeviceID_ = device;
    appLog(QStringLiteral("[Murmo] Audio input device changed: %1 \u2192 %2").arg(previous, device));

    const bool external = facts.external;
    if (external && !wasExternalLastCheck_ && Config::shared().playSounds()) {
        Config::shared().setPlaySounds(false);
        // Off for this run either way. Where the window shows the setting it says "Sounds off";
        // a file that did not take it is told, as the next start would turn sounds on again
        // without a word (a recorder started with the input connected leaves them as stored).
        Config::shared().saveInBackground([tell = env_.tell](bool wrote) {
            if (!wrote && tell)
                tell(QStringLiteral("Sounds are off until Orvella quits"),
                     QStringLiteral("An external microphone was connected, so Orvella turned its sounds off, "
                                    "but it could not write its settings in ~/.murmo to keep them off."));
        });
        appLog(QStringLiteral("[Murmo] External input connected \u2014 auto-disabled Play Sounds"));
    }
    wasExternalLastCheck_ = external;
    externalChecked_ = true;
    NotificationCenter::shared().post(Notifications::inputDeviceChanged);
    if (device == currentInputDeviceID() && hasEngine())
        return; // already open on it

    {
        std::lock_guard lock(lock_);
        if (isRecording_) {
            deviceChangedDuringRecording_ = true;
            return;
        }
    }
    tearDownEngine(true);
}

void AudioRecorder::scheduleIdleStop()
{
    scheduleIdleStop(env_.idleWindowMs);
}

void AudioRecorder::scheduleIdleStop(int delayMs)
{
    if (releaseRequested_)
        delayMs = 0;
    {
        std::lock_guard lock(lock_);
        idleStopDeadline_ = env_.now() + std::chrono::milliseconds(delayMs);
    }
    const quint64 generation = ++idleStopGeneration_;
    after(delayMs, [generation](AudioRecorder &recorder) {
        if (recorder.idleStopGeneration_.load() != generation)
            return;
        {
            std::lock_guard lock(recorder.lock_);
            if (recorder.isRecording_)
                return;
        }
        recorder.stopCurrentEngine();
        appLog(QStringLiteral("[Murmo] Idle window elapsed \u2014 engine stopped, microphone released"));
    });
}

void AudioRecorder::releaseMicrophone()
{
    // Sticky until the next start: the idle stop that a recording's stop or cancel schedules,
    // on whichever thread and whenever it comes, is then at once too.
    releaseRequested_ = true;
    scheduleIdleStop(0);
}

void AudioRecorder::retireEngine(EnginePtr engine)
{
    if (!engine)
        return;
    {
        std::lock_guard engineLock(engineMutex_);
        pendingOldEngines_.push_back(engine);
    }
    after(retireDelayMs, [engine](AudioRecorder &recorder) {
        std::lock_guard engineLock(recorder.engineMutex_);
        auto &pending = recorder.pendingOldEngines_;
        const auto it = std::find(pending.begin(), pending.end(), engine);
        if (it != pending.end())
            pending.erase(it);
    });
}

void AudioRecorder::detachEngine()
{
    EnginePtr old = std::move(engine_);
    engine_.reset();
    old->removeTap();
    old->stop();
    retireEngine(std::move(old));
}

void AudioRecorder::stopCurrentEngine()
{
    std::lock_guard engineLock(engineMutex_);
    if (engine_)
        engine_->stop();
}

// What an engine heard before it stopped (the idle stop, a device change) is long past when the
// next start comes: a recording keeps only what its own run of the engine heard.
void AudioRecorder::dropStalePreRoll()
{
    std::lock_guard lock(lock_);
    if (!isRecording_)
        preRoll_.reopen();
}

void AudioRecorder::tearDownEngine(bool rebuild)
{
    {
        std::lock_guard engineLock(engineMutex_);
        if (engine_) {
            detachEngine();
            if (rebuild) {
                const quint64 generation = engineGeneration_;
                after(rebuildDelayMs, [generation](AudioRecorder &recorder) {
                    if (recorder.deferredRebuildAllowed(generation))
                        recorder.prepareEngine();
                });
                return;
            }
        }
    }
    prepareEngine();
}

QString AudioRecorder::decimal(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

AudioRecorder::DefaultInputFacts AudioRecorder::defaultInputFacts()
{
    {
        CachedDefaultInput &cache = cachedDefaultInput();
        std::lock_guard lock(cache.mutex);
        if (cache.owner)
            return cache.facts;
    }
    ++defaultInputQueryCount;
    const auto input = SoundServer::backend()->inputDevices()->askDefaultInput();
    return factsOf(input.has_value(), input ? input->info : std::nullopt);
}

quint64 AudioRecorder::defaultInputQueries()
{
    return defaultInputQueryCount;
}

bool AudioRecorder::isExternalInputDevice()
{
    ++defaultInputQueryCount;
    auto devices = SoundServer::backend()->inputDevices();
    const QString device = devices->defaultInputDevice();
    if (device.isEmpty())
        return false;
    const auto info = devices->deviceInfo(device);
    return info && info->external;
}

std::optional<QString> AudioRecorder::defaultInputDeviceName()
{
    ++defaultInputQueryCount;
    auto devices = SoundServer::backend()->inputDevices();
    const QString device = devices->defaultInputDevice();
    if (device.isEmpty())
        return std::nullopt;
    const auto info = devices->deviceInfo(device);
    if (!info || info->monitor)
        return std::nullopt;
    return info->name;
}
