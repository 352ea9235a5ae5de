#include "AudioRecorder.h"

#include "AppLog.h"
#include "Config.h"
#include "DataFolder.h"
#include "NotificationCenter.h"
#include "Notifications.h"
#include "SoundServer.h"
#include "Tasks.h"
#include "WavFile.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

namespace {

constexpr std::size_t quietBlockSamples = 1024;
constexpr float levelDivisor = 0.15f;
constexpr double silenceCallbackSeconds = 3.0;
constexpr double quietSearchSeconds = 10;
constexpr double hardCutOverlapSeconds = 0.75;
constexpr auto stopDelay = std::chrono::milliseconds(250);
constexpr double minimumDurationSeconds = 0.3;
constexpr float speechRatioFloor = 0.15f;
constexpr float lowSpeechRatio = 0.25f;
constexpr float lowSpeechRms = 0.003f;
constexpr int rebuildDelayMs = 300;
constexpr int retireDelayMs = 600;
constexpr int invalidFormatRetryMs = 500;


// A double as the log lines show it: 48000 is "48000.0", 44100.5 is "44100.5".
QString decimal(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

qint64 kilobytes(const QStringList &paths)
{
    qint64 total = 0;
    for (const QString &path : paths)
        total += QFileInfo(path).size(); // 0 when unreadable
    return total / 1024;
}

// Gives a recording's buffer back on the task pool: returning tens of megabytes of pages to
// the system is no work a stop or a paste should wait for.
void releaseOnPool(std::vector<float> &&samples)
{
    if (samples.capacity() == 0)
        return;
    Tasks::run([buffer = std::move(samples)]() mutable { std::vector<float>().swap(buffer); });
}

// `first` followed by `rest`, with room for a whole chunk so that the tap rarely reallocates.
std::vector<float> joined(std::span<const float> first, const std::vector<float> &rest, std::size_t capacity)
{
    std::vector<float> out;
    out.reserve(std::max(capacity, first.size() + rest.size()));
    out.insert(out.end(), first.begin(), first.end());
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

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

AudioRecorder::AudioRecorder(QObject *parent)
    : AudioRecorder(Environment{}, parent)
{
}

AudioRecorder::AudioRecorder(Environment environment, QObject *parent)
    : QObject(parent)
    , env_(std::move(environment))
{
    if (!env_.devices)
        env_.devices = SoundServer::backend()->inputDevices();
    if (!env_.schedule)
        env_.schedule = [this](int delayMs, std::function<void()> work) { Tasks::afterDelay(delayMs, this, std::move(work)); };
    if (!env_.now)
        env_.now = [] { return Clock::now(); };
    if (!env_.sleep)
        env_.sleep = [](std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); };
    if (!env_.runChunkWrite)
        env_.runChunkWrite = [](std::function<void()> work) { Tasks::run(std::move(work)); };
    if (!env_.runPreparation)
        env_.runPreparation = [](std::function<void()> work) { Tasks::run(std::move(work)); };
    if (!env_.runBufferPreparation)
        env_.runBufferPreparation = [](std::function<void()> work) { Tasks::run(std::move(work)); };
    if (!env_.runDeviceQuery)
        env_.runDeviceQuery = [](std::function<void()> work) { Tasks::run(std::move(work)); };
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
    env_.schedule(delayMs, [self, work = std::move(work)] {
        if (self)
            work(*self);
    });
}

bool AudioRecorder::hasEngine() const
{
    std::lock_guard lock(engineMutex_);
    return engine_ != nullptr;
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
    std::lock_guard engineLock(engineMutex_);
    EnginePtr engine = env_.devices->makeEngine();
    const AudioInputEngine::Format format = engine->format();
    const AudioInputEngine::InputKind kind = engine->inputKind();
    const bool microphone = kind == AudioInputEngine::InputKind::Microphone;
    if (!microphone || !(format.sampleRateHz > 0) || format.channels <= 0) {
        // The device seen, so that a start does not take the same one for a change.
        if (!engine_)
            currentInputDeviceID_ = engine->deviceId();
        setupError_ = microphone ? MicrophoneError::EngineFailed : MicrophoneError::NoMicrophone;
        QString problem;
        if (kind == AudioInputEngine::InputKind::Monitor)
            problem = QStringLiteral("no microphone (%1 is the monitor of an output)").arg(engine->deviceId());
        else if (!microphone)
            problem = QStringLiteral("no microphone (no input device)");
        else
            problem = QStringLiteral("invalid format (rate=%1, ch=%2)").arg(decimal(format.sampleRateHz)).arg(format.channels);
        // Retried every 0.5 s until a microphone is there; said once while nothing changes.
        if (problem != loggedSetupProblem_)
            appLog(QStringLiteral("[Murmo] ERROR: Audio engine setup skipped: ") + problem);
        loggedSetupProblem_ = problem;
        const quint64 generation = engineGeneration_;
        after(invalidFormatRetryMs, [generation](AudioRecorder &recorder) {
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

    // An engine that is replaced is torn down, never left running with its tap feeding us.
    if (engine_)
        detachEngine();
    engine_ = engine;
    setupError_ = MicrophoneError::None;
    loggedSetupProblem_.clear();
    ++engineGeneration_;
    hwSampleRate_.store(format.sampleRateHz, std::memory_order_relaxed);
    currentInputDeviceID_ = engine->deviceId();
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
        prepareEngine();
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
    if (listenerToken_)
        return;
    QPointer<AudioRecorder> self(this);
    listenerToken_ = env_.devices->addListener([self] {
        if (self)
            self->handleInputDeviceChange();
    });
    // Until the first answer, those who read the facts ask the server themselves.
    readDefaultInput([](AudioRecorder &self, const InputReading &reading) {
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
            self.storeDefaultInputFacts(device, reading.info);
    });
}

void AudioRecorder::readDefaultInput(std::function<void(AudioRecorder &, const InputReading &)> then)
{
    env_.runDeviceQuery([devices = env_.devices, self = QPointer<AudioRecorder>(this), owner = this, then = std::move(then)] {
        InputReading reading;
        reading.device = devices->defaultInputDevice();
        if (!reading.device.isEmpty()) {
            {
                CachedDefaultInput &cache = cachedDefaultInput();
                std::lock_guard lock(cache.mutex);
                if (cache.owner == owner && reading.device == cache.deviceId)
                    reading.kept = cache.facts;
            }
            if (!reading.kept) {
                ++defaultInputQueryCount;
                reading.info = devices->deviceInfo(reading.device);
            }
        }
        Tasks::onMain([self, then, reading = std::move(reading)] {
            if (self)
                then(*self, reading);
        });
    });
}

AudioRecorder::DefaultInputFacts AudioRecorder::storeDefaultInputFacts(const QString &device,
                                                                       const std::optional<AudioInputDevices::DeviceInfo> &info)
{
    DefaultInputFacts facts;
    if (info && !info->monitor)
        facts = {info->name, info->external};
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
    const DefaultInputFacts facts = reading.kept ? *reading.kept : storeDefaultInputFacts(device, reading.info);
    // Compared with the device last announced, not the engine's: the rebuild for an earlier
    // change can already have opened this one before its event came, and those who show the
    // input still have to hear of it.
    const QString previous = announcedInputDeviceID_.isEmpty() ? currentInputDeviceID() : announcedInputDeviceID_;
    if (device.isEmpty() || device == previous)
        return;
    announcedInputDeviceID_ = device;
    appLog(QStringLiteral("[Murmo] Audio input device changed: %1 \u2192 %2").arg(previous, device));

    const bool external = facts.external;
    if (external && !wasExternalLastCheck_ && Config::shared().playSounds()) {
        Config::shared().setPlaySounds(false);
        Config::shared().saveInBackground();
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
    scheduleIdleStop(idleStopDelayMs);
}

void AudioRecorder::scheduleIdleStop(int delayMs)
{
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
    std::lock_guard engineLock(engineMutex_);
    if (!engine_) {
        prepareEngine();
        return;
    }
    detachEngine();
    if (!rebuild) {
        prepareEngine();
        return;
    }
    const quint64 generation = engineGeneration_;
    after(rebuildDelayMs, [generation](AudioRecorder &recorder) {
        if (recorder.deferredRebuildAllowed(generation))
            recorder.prepareEngine();
    });
}

// ---- recording ----

void AudioRecorder::setOnReady(std::function<void()> callback)
{
    std::lock_guard lock(callbackMutex_);
    onReady_ = callback ? std::make_shared<const std::function<void()>>(std::move(callback)) : nullptr;
}

void AudioRecorder::setOnSilence(std::function<void(double)> callback)
{
    std::lock_guard lock(callbackMutex_);
    onSilence_ = callback ? std::make_shared<const std::function<void(double)>>(std::move(callback)) : nullptr;
}

void AudioRecorder::setOnAudioBuffer(std::function<void(std::span<const float>)> callback)
{
    std::lock_guard lock(callbackMutex_);
    onAudioBuffer_ = callback ? std::make_shared<const std::function<void(std::span<const float>)>>(std::move(callback))
                              : nullptr;
}

void AudioRecorder::setOnChunk(std::function<void(const QString &)> callback)
{
    std::lock_guard lock(callbackMutex_);
    onChunk_ = callback ? std::make_shared<const std::function<void(const QString &)>>(std::move(callback)) : nullptr;
}

void AudioRecorder::waitForChunkWrite(std::unique_lock<std::mutex> &lock)
{
    chunkWriteDone_.wait(lock, [this] { return !chunkWriteInProgress_; });
}

MicrophoneError AudioRecorder::startRecording()
{
    ++idleStopGeneration_; // cancels a pending idle stop
    // A press right after launch: the engine the set-up is preparing is used, never a second.
    settlePreparation();

    StartFacts facts;
    {
        std::lock_guard engineLock(engineMutex_);
        // No engine could be prepared: why, said once per start (the start is the user's).
        auto refused = [this] {
            if (setupError_ != MicrophoneError::NoMicrophone)
                return MicrophoneError::EngineFailed;
            appLog(QStringLiteral("[Murmo] ERROR: ") + noMicrophoneTitle());
            return MicrophoneError::NoMicrophone;
        };
        const QString device = env_.devices->defaultInputDevice();
        if (!device.isEmpty() && device != currentInputDeviceID_) {
            appLog(QStringLiteral("[Murmo] Input device changed since last setup (%1 \u2192 %2), rebuilding synchronously")
                       .arg(currentInputDeviceID_, device));
            if (engine_)
                detachEngine();
            prepareEngine();
        }
        if (!engine_) {
            prepareEngine();
            startDeviceMonitoring();
            if (!engine_)
                return refused();
        }
        facts.engineWasRunning = engine_->isRunning();
        if (!engine_->isRunning()) {
            dropStalePreRoll();
            QString error;
            if (!engine_->start(&error)) {
                appLog(QStringLiteral("[Murmo] ERROR: Audio engine start failed: %1, rebuilding synchronously and retrying")
                           .arg(error));
                detachEngine();
                prepareEngine();
                if (!engine_)
                    return refused();
                if (!engine_->isRunning() && !engine_->start(&error)) {
                    appLog(QStringLiteral("[Murmo] ERROR: Audio engine retry start failed: ") + error);
                    return MicrophoneError::EngineFailed;
                }
            }
        }
        facts.activity = engine_->activity();
    }

    const double rate = hwSampleRate();
    // Made ahead on the pool, or else here, before the lock: the tap never waits for the
    // allocation.
    std::unique_ptr<RecordingBuffers> buffers(spare_->ready.exchange(nullptr));
    if (!buffers || buffers->rate != rate) {
        releaseBuffers(std::move(buffers));
        buffers = makeRecordingBuffers(rate);
    }
    {
        std::unique_lock lock(lock_);
        waitForChunkWrite(lock);
        // Swaps, not assignments: what the last recording left is freed after the lock.
        currentChunkData_.swap(buffers->samples);
        std::swap(preparation_, buffers->preparation);
        chunkFiles_.clear();
        chunkIndex_ = 0;
        // The engine may have been running (warm): what it heard in the last 0.3 s is kept
        // now, so that a word begun as the key went down is not lost. A block the tap is
        // handing in meanwhile follows it here, once this lock is free.
        facts.preRollFrames = preRoll_.take(currentChunkData_);
        lastStartFacts_ = facts;
        preparation_.advance(currentChunkData_);
        readyReported_ = false;
        isRecording_ = true;
        deviceChangedDuringRecording_ = false;
        silenceStart_.reset();
        silenceNotified_ = false;
        startTime_ = env_.now();
    }
    releaseBuffers(std::move(buffers));
    appLog(QStringLiteral("[Murmo] Recording at %1Hz, device=%2").arg(decimal(rate), currentInputDeviceID()));
    return MicrophoneError::None;
}

void AudioRecorder::handleTapBuffer(const float *samples, std::size_t frames)
{
    if (!samples || frames == 0)
        return;
    const float rms = ChunkPreparation::rmsOf(samples, frames);
    currentRMS_.store(std::min(rms / levelDivisor, 1.0f), std::memory_order_relaxed);

    std::shared_ptr<const std::function<void(std::span<const float>)>> onAudioBuffer;
    {
        std::lock_guard lock(callbackMutex_);
        onAudioBuffer = onAudioBuffer_;
    }
    if (onAudioBuffer)
        (*onAudioBuffer)(std::span<const float>(samples, frames));

    const double rate = hwSampleRate();
    const std::size_t keep = std::size_t(rate * preRollDuration);
    // Between recordings: the pre-roll, without a lock.
    if (preRoll_.append(samples, frames, keep))
        return;

    bool ready = false;
    bool startChunkWrite = false;
    bool silent = false;
    {
        std::lock_guard lock(lock_);
        if (isRecording_) {
            if (!readyReported_) {
                readyReported_ = true;
                ready = true;
            }
            currentChunkData_.insert(currentChunkData_.end(), samples, samples + frames);
            // During a chunk write the buffer holds only what follows the cut; the write
            // brings the preparation up to date when it puts the carried samples back.
            if (!chunkWriteInProgress_)
                preparation_.advance(currentChunkData_);
            if (!chunkWriteInProgress_ && currentChunkData_.size() >= std::size_t(rate * chunkDurationSeconds)) {
                chunkWriteInProgress_ = true;
                startChunkWrite = true;
            }
            if (rms >= silenceThreshold) {
                silenceStart_.reset();
                silenceNotified_ = false;
            } else if (!silenceStart_) {
                silenceStart_ = env_.now();
            } else if (!silenceNotified_
                       && env_.now() - *silenceStart_ >= std::chrono::duration<double>(silenceCallbackSeconds)) {
                silenceNotified_ = true;
                silent = true;
            }
        } else {
            // The recording that took the pre-roll ended while this block came in: it starts
            // the next pre-roll.
            preRoll_.append(samples, frames, keep);
        }
    }

    // The file is written on the task pool: a disk that stalls must not stall capture.
    if (startChunkWrite)
        env_.runChunkWrite([this] { cutChunk(); });

    if (ready || silent) {
        std::shared_ptr<const std::function<void()>> onReady;
        std::shared_ptr<const std::function<void(double)>> onSilence;
        {
            std::lock_guard lock(callbackMutex_);
            onReady = ready ? onReady_ : nullptr;
            onSilence = silent ? onSilence_ : nullptr;
        }
        QPointer<AudioRecorder> self(this);
        if (onReady)
            Tasks::onMain([self, onReady] { if (self) (*onReady)(); }, true);
        if (onSilence)
            Tasks::onMain([self, onSilence] { if (self) (*onSilence)(silenceCallbackSeconds); }, true);
    }
}

// Runs on the task pool while chunkWriteInProgress_ is set. It takes the whole buffer, so the
// tap goes on filling a fresh one; the samples that arrive meanwhile follow the carried
// remainder (or, when the write fails, the whole chunk again).
void AudioRecorder::cutChunk()
{
    std::vector<float> chunk;
    ChunkPreparation preparation;
    {
        std::lock_guard lock(lock_);
        chunk.swap(currentChunkData_);
        preparation = std::exchange(preparation_, ChunkPreparation());
    }
    const double rate = hwSampleRate();
    const std::size_t capacity = std::size_t(rate * chunkDurationSeconds) + 2 * tapBufferFrames;
    const std::size_t n = chunk.size();
    if (n == 0) {
        std::lock_guard lock(lock_);
        chunkWriteInProgress_ = false;
        chunkWriteDone_.notify_all();
        return;
    }

    const std::size_t windowStart = n - std::min(n, std::size_t(rate * quietSearchSeconds));
    std::size_t cut = n;
    if (n - windowStart >= quietBlockSamples) {
        const std::size_t blocks = (n - windowStart) / quietBlockSamples;
        for (std::size_t b = blocks; b-- > 0;) {
            const std::size_t start = windowStart + b * quietBlockSamples;
            if (ChunkPreparation::rmsOf(chunk.data() + start, quietBlockSamples) < silenceThreshold) {
                cut = start + quietBlockSamples;
                break;
            }
        }
    }
    std::size_t carriedFrom = cut;
    if (cut == n) {
        const std::size_t overlap = std::min(std::size_t(rate * hardCutOverlapSeconds), n / 4);
        carriedFrom = n - overlap;
        if (overlap >= 1)
            appLog(QStringLiteral("[Murmo] Hard chunk cut (no silence found) \u2014 carrying %1 samples of overlap").arg(overlap));
    }
    const std::size_t carried = n - carriedFrom;

    const std::optional<QString> file = writeTempWAV(std::span<const float>(chunk.data(), cut), preparation);
    // Taken now: once the write is marked done below, the recorder may be gone.
    std::shared_ptr<const std::function<void(const QString &)>> onChunk;
    {
        std::lock_guard lock(callbackMutex_);
        onChunk = onChunk_;
    }
    const QPointer<AudioRecorder> self(this);

    int index = 0;
    {
        std::lock_guard lock(lock_);
        if (file) {
            chunkFiles_.append(*file);
            index = ++chunkIndex_;
            currentChunkData_ = joined(std::span<const float>(chunk).subspan(carriedFrom), currentChunkData_, capacity);
        } else {
            index = chunkIndex_ + 1;
            currentChunkData_ = joined(chunk, currentChunkData_, capacity);
        }
        preparation_.reset(rate, sampleRate);
        preparation_.advance(currentChunkData_);
        chunkWriteInProgress_ = false;
        // Notified under the lock: a waiter (the destructor among them) cannot go on before
        // this function is done with the recorder.
        chunkWriteDone_.notify_all();
    }
    if (!file) {
        appLog(QStringLiteral("[Murmo] ERROR: Failed to write chunk %1").arg(index));
        return;
    }
    appLog(QStringLiteral("[Murmo] Flushed chunk %1 \u2192 %2KB WAV (%3 samples carried over)")
               .arg(index)
               .arg(QFileInfo(*file).size() / 1024)
               .arg(carried));
    if (onChunk)
        Tasks::onMain([self, onChunk, path = *file] {
            if (self)
                (*onChunk)(path);
        }, true);
}

void AudioRecorder::cancelRecording()
{
    QStringList written;
    bool wasRecording = false;
    bool deviceChanged = false;
    std::optional<Clock::time_point> deadline;
    {
        std::unique_lock lock(lock_);
        waitForChunkWrite(lock);
        wasRecording = std::exchange(isRecording_, false);
        preRoll_.reopen();
        readyReported_ = false;
        currentChunkData_ = std::vector<float>();
        written.swap(chunkFiles_);
        deviceChanged = std::exchange(deviceChangedDuringRecording_, false);
        deadline = idleStopDeadline_;
    }
    for (const QString &file : std::as_const(written))
        QFile::remove(file);
    if (!wasRecording)
        return;
    prepareSpareBuffers();
    appLog(QStringLiteral("[Murmo] Recording cancelled, its audio dropped"));
    if (deviceChanged) {
        stopCurrentEngine();
        tearDownEngine(true);
        return;
    }
    const auto remaining = deadline ? std::chrono::ceil<std::chrono::milliseconds>(*deadline - env_.now())
                                    : std::chrono::milliseconds(0);
    scheduleIdleStop(int(std::max<std::int64_t>(0, remaining.count())));
}

QStringList AudioRecorder::stopRecording()
{
    if (!hasEngine()) {
        appLog(QStringLiteral("[Murmo] Stop called but engine is nil"));
        return {};
    }
    double duration = 0;
    {
        std::lock_guard lock(lock_);
        if (startTime_)
            duration = std::chrono::duration<double>(env_.now() - *startTime_).count();
    }

    env_.sleep(stopDelay); // buffers still in flight reach the recording

    bool running = false;
    {
        std::lock_guard engineLock(engineMutex_);
        running = engine_ && engine_->isRunning();
    }
    std::vector<float> tail;
    ChunkPreparation preparation;
    QStringList chunks;
    bool deviceChanged = false;
    {
        std::unique_lock lock(lock_);
        waitForChunkWrite(lock);
        isRecording_ = false;
        preRoll_.reopen();
        readyReported_ = false;
        tail.swap(currentChunkData_);
        preparation = std::exchange(preparation_, ChunkPreparation());
        chunks.swap(chunkFiles_);
        deviceChanged = std::exchange(deviceChangedDuringRecording_, false);
    }
    const auto releaseTail = qScopeGuard([&tail] { releaseOnPool(std::move(tail)); });
    prepareSpareBuffers();
    appLog(QStringLiteral("[Murmo] Stop: %1 samples collected in %2s, engine.isRunning=%3")
               .arg(tail.size())
               .arg(QString::asprintf("%.1f", duration), running ? QStringLiteral("true") : QStringLiteral("false")));

    // Every input stays warm until the idle stop, so that the next dictation's first word is
    // kept (an external one also keeps its headset profile).
    if (deviceChanged) {
        stopCurrentEngine();
        appLog(QStringLiteral("[Murmo] Device changed during recording, rebuilding engine for next use"));
        tearDownEngine(true);
    } else {
        if (isExternalInput())
            appLog(QStringLiteral("[Murmo] External input active \u2014 keeping engine running to preserve SCO state (will stop after idle)"));
        scheduleIdleStop();
    }

    if (chunks.isEmpty()) {
        if (tail.empty() || duration < minimumDurationSeconds)
            return {};
        const float rms = preparation.rms(tail);
        if (rms < silenceThreshold) {
            appLog(QStringLiteral("[Murmo] Recording was silent (rms=%1), skipping").arg(QString::asprintf("%.4f", rms)));
            return {};
        }
        if (tail.size() >= quietBlockSamples) {
            const std::size_t frames = tail.size() / quietBlockSamples;
            const std::size_t speech = preparation.voicedBlocks(tail, silenceThreshold);
            const float ratio = float(speech) / float(frames);
            speechRatio_.store(ratio, std::memory_order_relaxed);
            if (ratio < speechRatioFloor) {
                appLog(QStringLiteral("[Murmo] Only %1% speech frames, skipping").arg(int(ratio * 100)));
                return {};
            }
            if (ratio < lowSpeechRatio && rms < lowSpeechRms) {
                appLog(QStringLiteral("[Murmo] Low speech (%1%) + quiet (rms=%2), skipping")
                           .arg(int(ratio * 100))
                           .arg(QString::asprintf("%.4f", rms)));
                return {};
            }
        }
        const std::optional<QString> file = writeTempWAV(tail, preparation);
        if (!file)
            return {};
        chunks.append(*file);
    } else {
        if (tail.empty()) {
            appLog(QStringLiteral("[Murmo] Stopped with %1 flushed chunks, no remaining audio").arg(chunks.size()));
            return chunks;
        }
        const float rms = preparation.rms(tail);
        if (rms < silenceThreshold) {
            appLog(QStringLiteral("[Murmo] Final tail is silent (rms=%1) \u2014 dropping tail, keeping %2 chunk(s)")
                       .arg(QString::asprintf("%.4f", rms))
                       .arg(chunks.size()));
            return chunks;
        }
        const std::optional<QString> file = writeTempWAV(tail, preparation);
        if (!file)
            return chunks;
        chunks.append(*file);
    }
    appLog(QStringLiteral("[Murmo] Saved %1s audio \u2192 %2 chunk(s), %3KB total")
               .arg(QString::asprintf("%.1f", duration))
               .arg(chunks.size())
               .arg(kilobytes(chunks)));
    return chunks;
}

std::optional<std::vector<float>> AudioRecorder::drainSamples()
{
    std::unique_lock lock(lock_);
    waitForChunkWrite(lock);
    if (currentChunkData_.empty())
        return std::nullopt;
    std::vector<float> samples;
    samples.swap(currentChunkData_);
    preparation_.reset(hwSampleRate(), sampleRate);
    return samples;
}

void AudioRecorder::stopStreaming()
{
    {
        std::unique_lock lock(lock_);
        waitForChunkWrite(lock);
        isRecording_ = false;
        preRoll_.reopen();
        currentChunkData_ = std::vector<float>();
    }
    stopCurrentEngine();
    prepareSpareBuffers();
}

std::unique_ptr<AudioRecorder::RecordingBuffers> AudioRecorder::makeRecordingBuffers(double rate)
{
    auto buffers = std::make_unique<RecordingBuffers>();
    buffers->rate = rate;
    buffers->samples.reserve(std::size_t(rate * chunkDurationSeconds) + 2 * tapBufferFrames
                             + std::size_t(rate * preRollDuration));
    const std::size_t first = std::min(buffers->samples.capacity(),
                                       std::size_t(rate * (preRollDuration + 1.0)) + tapBufferFrames);
    buffers->samples.resize(first); // written: the pages are in
    buffers->samples.clear();
    buffers->preparation.reset(rate, sampleRate);
    buffers->preparation.touch(first);
    return buffers;
}

void AudioRecorder::prepareSpareBuffers()
{
    if (spare_->queued.exchange(true))
        return;
    env_.runBufferPreparation([spare = spare_, rate = hwSampleRate()] {
        std::unique_ptr<RecordingBuffers> made = makeRecordingBuffers(rate);
        std::unique_ptr<RecordingBuffers> old(spare->ready.exchange(made.release()));
        spare->queued = false;
    });
}

// Freeing a mapping is a system call that a start or the tap should not wait for either.
void AudioRecorder::releaseBuffers(std::unique_ptr<RecordingBuffers> buffers)
{
    if (!buffers || (buffers->samples.capacity() == 0 && buffers->preparation.fromRate() == 0))
        return;
    env_.runBufferPreparation([old = std::shared_ptr<RecordingBuffers>(std::move(buffers))] {});
}

// ---- files and signal routines ----

std::optional<QString> AudioRecorder::writeTempWAV(std::span<const float> samples) const
{
    const double rate = hwSampleRate();
    std::vector<float> prepared = std::abs(rate - sampleRate) > 1 ? resample(samples, rate, sampleRate)
                                                                   : std::vector<float>(samples.begin(), samples.end());
    return writePreparedWAV(normalize(std::move(prepared)));
}

std::optional<QString> AudioRecorder::writeTempWAV(std::span<const float> samples, ChunkPreparation &preparation) const
{
    // A recording that moved to another device rate is prepared afresh, as it always was.
    if (preparation.fromRate() != hwSampleRate())
        return writeTempWAV(samples);
    std::vector<float> prepared = preparation.finish(samples);
    const std::optional<QString> file = writePreparedWAV(prepared);
    releaseOnPool(std::move(prepared));
    return file;
}

std::optional<QString> AudioRecorder::writePreparedWAV(const std::vector<float> &prepared) const
{
    const QString folder = DataFolder::privateTempDir();
    if (folder.isEmpty()) {
        appLog(QStringLiteral("[Murmo] ERROR: Failed to write audio: no private temporary folder"));
        return std::nullopt;
    }
    const QString path = folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
        + QStringLiteral(".wav");
    if (!writeWAV(prepared, path, sampleRate))
        return std::nullopt;
    return path;
}

std::vector<float> AudioRecorder::resample(std::span<const float> samples, double from, double to)
{
    const double ratio = to / from;
    std::vector<float> out(ChunkPreparation::resampledLength(samples.size(), ratio));
    ChunkPreparation::resampleRange(samples, ratio, 0, out.size(), out.data());
    return out;
}

std::vector<float> AudioRecorder::normalize(std::vector<float> samples)
{
    if (samples.empty())
        return samples;
    float peak = 0;
    for (float s : samples)
        peak = std::max(peak, std::fabs(s));
    if (peak > 0.001f) {
        const float gain = 0.707f / peak;
        if (gain > 1.05f) {
            for (float &s : samples)
                s *= gain;
        }
    }
    return samples;
}

bool AudioRecorder::writeWAV(std::span<const float> samples, const QString &path, double rate)
{
    if (!WavFile::fitsMonoFloat(samples.size()) || !(rate > 0)) {
        appLog(QStringLiteral("[Murmo] ERROR: Failed to create audio buffer"));
        return false;
    }
    const QString error = WavFile::writeMonoFloat(samples, path, int(std::lround(rate)));
    if (error.isEmpty())
        return true;
    appLog(QStringLiteral("[Murmo] ERROR: Failed to write audio: ") + error);
    return false;
}

AudioRecorder::DefaultInputFacts AudioRecorder::defaultInputFacts()
{
    {
        CachedDefaultInput &cache = cachedDefaultInput();
        std::lock_guard lock(cache.mutex);
        if (cache.owner)
            return cache.facts;
    }
    return {defaultInputDeviceName().value_or(QString()), isExternalInputDevice()};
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
