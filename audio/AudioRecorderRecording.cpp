#include "AudioRecorder.h"

#include "AppLog.h"
#include "Tasks.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <utility>

// The recorder's recording: the callbacks, the start, the tap, the chunk cuts, the cancel and
// the stop, and the buffers made ahead of a recording.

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

qint64 kilobytes(const QStringList &paths)
{
    qint64 total = 0;
    for (const QString &path : paths)
        total += QFileInfo(path).size(); // 0 when unreadable
    return total / 1024;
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

} // namespace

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
    return beginRecording(true);
}

MicrophoneError AudioRecorder::beginRecording(bool mayWait)
{
    // The recording's length is counted from the press: a microphone that was closed takes a
    // moment to open, and that moment is the user's hold all the same.
    const Clock::time_point pressed = env_.now();
    releaseRequested_ = false; // the microphone is wanted again
    ++idleStopGeneration_; // cancels a pending idle stop
    // A press right after launch: the engine the set-up is preparing is used, never a second.
    std::unique_lock preparing(preparationMutex_, std::defer_lock);
    if (mayWait) {
        settlePreparation();
        preparing.lock();
    }

    StartFacts facts;
    {
        std::lock_guard engineLock(engineMutex_);
        // No engine could be prepared: why, said once per start (the start is the user's; a
        // start that does not wait is asked again and again).
        auto refused = [this, mayWait] {
            if (setupError_ != MicrophoneError::NoMicrophone && setupError_ != MicrophoneError::ServerSilent)
                return MicrophoneError::EngineFailed;
            if (mayWait)
                appLog(QStringLiteral("[Murmo] ERROR: ") + microphoneErrorTitle(setupError_));
            return setupError_;
        };
        // Without waiting, only the engine that runs is recorded on (prepareToResume() on a
        // task readies one).
        if (!mayWait && !(engine_ && engine_->isRunning()))
            return engine_ ? MicrophoneError::EngineFailed : refused();
        // An engine on another input is replaced; without one, the input there is now is
        // prepared below.
        const QString device = engine_ && mayWait ? env_.devices->defaultInputDevice() : QString();
        if (!device.isEmpty() && device != currentInputDeviceID_) {
            appLog(QStringLiteral("[Murmo] Input device changed since last setup (%1 \u2192 %2), rebuilding synchronously")
                       .arg(currentInputDeviceID_, device));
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
        voicedBlocksCut_ = 0;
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
        silenceCues_.clear();
        ownSoundCues_.clear();
        startTime_ = pressed;
    }
    heardNow(); // a stall is counted from the start
    releaseBuffers(std::move(buffers));
    appLog(QStringLiteral("[Murmo] Recording at %1Hz, device=%2").arg(decimal(rate), currentInputDeviceID()));
    return MicrophoneError::None;
}

void AudioRecorder::handleTapBuffer(const float *samples, std::size_t frames)
{
    if (!samples || frames == 0)
        return;
    heardNow();
    stallLogged_.store(false, std::memory_order_relaxed);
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
                if (silenceCues_.size() < silenceCues_.capacity())
                    silenceCues_.push_back(currentChunkData_.size());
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
    std::vector<ChunkPreparation::SampleRange> echoes;
    {
        std::lock_guard lock(lock_);
        chunk.swap(currentChunkData_);
        preparation = std::exchange(preparation_, ChunkPreparation());
        echoes = ownSoundEchoes();
        silenceCues_.clear(); // a recording cut into chunks has no speech test
        ownSoundCues_.clear();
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
    // Counted before the write, which takes the preparation's outputs; the samples carried over
    // are counted with the next chunk.
    echoes.emplace_back(carriedFrom, n);
    const std::size_t voiced = preparation.voicedSpan(chunk, voiceLevel, echoes).voiced;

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
            voicedBlocksCut_ += voiced;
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

bool AudioRecorder::heardSpeech(std::size_t voicedBlocks) const
{
    return double(voicedBlocks * quietBlockSamples) >= heardSpeechSeconds * hwSampleRate();
}

std::vector<ChunkPreparation::SampleRange> AudioRecorder::ownSoundEchoes() const
{
    std::vector<ChunkPreparation::SampleRange> echoes;
    const auto echo = std::size_t(hwSampleRate() * silenceCueEchoSeconds);
    for (const std::size_t cue : silenceCues_)
        echoes.emplace_back(cue, cue + echo);
    for (const std::size_t cue : ownSoundCues_)
        echoes.emplace_back(cue, cue + echo);
    return echoes;
}

void AudioRecorder::markOwnSound()
{
    std::lock_guard lock(lock_);
    // During a chunk write the buffer holds only what follows the cut: no place to mark (the
    // start sound comes within a second of the press, minutes before any cut).
    if (isRecording_ && !chunkWriteInProgress_ && ownSoundCues_.size() < ownSoundCues_.capacity())
        ownSoundCues_.push_back(currentChunkData_.size());
}

bool AudioRecorder::cancelRecording()
{
    QStringList written;
    bool wasRecording = false;
    std::size_t voiced = 0;
    bool deviceChanged = false;
    std::optional<Clock::time_point> deadline;
    {
        std::unique_lock lock(lock_);
        waitForChunkWrite(lock);
        wasRecording = std::exchange(isRecording_, false);
        // The tap keeps the preparation up to date: this reads its levels, not the samples.
        if (wasRecording)
            voiced = voicedBlocksCut_ + preparation_.voicedSpan(currentChunkData_, voiceLevel, ownSoundEchoes()).voiced;
        silenceCues_.clear();
        ownSoundCues_.clear();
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
        return false;
    prepareSpareBuffers();
    const bool speech = heardSpeech(voiced);
    appLog(speech ? QStringLiteral("[Murmo] Recording cancelled, its audio dropped (it held speech)")
                  : QStringLiteral("[Murmo] Recording cancelled, its audio dropped"));
    if (deviceChanged) {
        stopCurrentEngine();
        tearDownEngine(true);
        return speech;
    }
    const auto remaining = deadline ? std::chrono::ceil<std::chrono::milliseconds>(*deadline - env_.now())
                                    : std::chrono::milliseconds(0);
    scheduleIdleStop(int(std::max<std::int64_t>(0, remaining.count())));
    return speech;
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
    std::vector<ChunkPreparation::SampleRange> echoes; // of the silence callback's tone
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
        for (const std::size_t cue : silenceCues_)
            echoes.emplace_back(cue, cue + std::size_t(hwSampleRate() * silenceCueEchoSeconds));
        silenceCues_.clear();
        ownSoundCues_.clear();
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

    lastStopDroppedSpeech_.store(SpeechDrop::None, std::memory_order_relaxed);
    if (chunks.isEmpty()) {
        if (tail.empty())
            return {};
        const float rms = preparation.rms(tail);
        // A recording dropped although someone spoke into it is the user's to know; a tap of
        // the key, the microphone's own noise floor or a room heard from afar is not.
        const auto dropped = [&](SpeechDrop why) {
            if (heardSpeech(preparation.voicedBlocks(tail, voiceLevel)))
                lastStopDroppedSpeech_.store(why, std::memory_order_relaxed);
            return QStringList();
        };
        if (duration < minimumDurationSeconds) {
            appLog(QStringLiteral("[Murmo] Recording too short (%1s), skipping").arg(QString::asprintf("%.2f", duration)));
            return dropped(SpeechDrop::TooShort);
        }
        if (rms < silenceThreshold) {
            appLog(QStringLiteral("[Murmo] Recording was silent (rms=%1), skipping").arg(QString::asprintf("%.4f", rms)));
            return dropped(SpeechDrop::TooLittleSpeech);
        }
        if (tail.size() >= quietBlockSamples) {
            // Counted over the speech, from its first voiced block to its last: the silence
            // before it (the user waiting for the start sound) and after it (the key held a
            // moment longer, the silence callback's tone heard back) says nothing of how much
            // of it is speech. A recogniser hears a recording's end padded with silence anyway.
            const ChunkPreparation::Voiced speech = preparation.voicedSpan(tail, silenceThreshold, echoes);
            const float ratio = speech.blocks ? float(speech.voiced) / float(speech.blocks) : 0.0f;
            speechRatio_.store(ratio, std::memory_order_relaxed);
            if (ratio < speechRatioFloor) {
                appLog(QStringLiteral("[Murmo] Only %1% speech frames, skipping").arg(int(ratio * 100)));
                return dropped(SpeechDrop::TooLittleSpeech);
            }
            if (ratio < lowSpeechRatio && rms < lowSpeechRms) {
                appLog(QStringLiteral("[Murmo] Low speech (%1%) + quiet (rms=%2), skipping")
                           .arg(int(ratio * 100))
                           .arg(QString::asprintf("%.4f", rms)));
                return dropped(SpeechDrop::TooLittleSpeech);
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

bool AudioRecorder::isCapturing() const
{
    {
        std::lock_guard lock(lock_);
        if (!isRecording_)
            return false;
    }
    // Asked at every meeting tick: never waits for an engine operation (which may wait for the
    // sound server); one under way is told by the next ask.
    std::unique_lock engineLock(engineMutex_, std::try_to_lock);
    if (!engineLock.owns_lock())
        return true;
    if (!engine_ || !engine_->isRunning())
        return false;
    const Clock::time_point last{Clock::duration(lastBufferAt_.load(std::memory_order_relaxed))};
    const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(env_.now() - last);
    if (quiet.count() < stallLimitMs)
        return true;
    if (!stallLogged_.exchange(true, std::memory_order_relaxed))
        appLog(QStringLiteral("[Murmo] ERROR: No sound from %1 for %2 s: the sound server has stalled")
                   .arg(currentInputDeviceID_)
                   .arg(quiet.count() / 1000));
    return false;
}

void AudioRecorder::prepareToResume()
{
    std::lock_guard preparing(preparationMutex_);
    // A stream that runs is kept, also while no buffer comes: its sound comes back with a
    // server that stalled, and a new engine would wait for a server that does not answer.
    {
        std::lock_guard engineLock(engineMutex_);
        if (engine_ && engine_->isRunning())
            return;
        // Its stream went with the server that held it, or it was stopped: a new one on the
        // input there is now takes its place (none when that is refused).
        if (engine_)
            detachEngine();
    }
    prepareEngine();
    bool recording = false;
    {
        std::lock_guard lock(lock_);
        recording = isRecording_;
    }
    std::lock_guard engineLock(engineMutex_);
    if (!recording || !engine_ || !engine_->isRunning())
        return;
    // Its tap fills the recording under way already.
    heardNow(); // a stall is counted from here
    appLog(QStringLiteral("[Murmo] Recording resumed at %1Hz, device=%2").arg(decimal(hwSampleRate()), currentInputDeviceID_));
}

MicrophoneError AudioRecorder::resumeRecording()
{
    bool recording = false;
    {
        std::lock_guard lock(lock_);
        recording = isRecording_;
    }
    // The recording found no microphone (or no sound server) at its start: it starts now, and
    // never under lock_, which the start takes itself.
    if (!recording)
        return beginRecording(false);
    std::lock_guard engineLock(engineMutex_);
    if (engine_ && engine_->isRunning())
        return MicrophoneError::None;
    if (engine_)
        return MicrophoneError::EngineFailed;
    return setupError_ == MicrophoneError::None ? MicrophoneError::EngineFailed : setupError_;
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
