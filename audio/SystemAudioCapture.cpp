/*
 * Records the whole default output into a mixer, from which samples are drained. An atomic flag
 * gates the data handler, so blocks count only between a start and the following stop. The
 * lifecycle lock keeps the flag and the capture object in step for callers of start, stop and the
 * connection query.
 */
#include "SystemAudioCapture.h"

#include "AudioProcessList.h"
#include "SoundServer.h"

#include "AppLog.h"

SystemAudioCapture::SystemAudioCapture(std::optional<CallApp> app) : app_(app) {}

SystemAudioCapture::~SystemAudioCapture()
{
    stop();
}

double SystemAudioCapture::sampleRate() const
{
    return AudioMonitorCapture::sampleRateHz;
}

std::optional<AppAudioError> SystemAudioCapture::start()
{
    std::lock_guard lock(lifecycle_);
    if (isCapturing_)
        return std::nullopt;
    if (app_) {
        // The running programs' identifiers stand in for the running applications (FaceTime's rule).
        const std::vector<AudioProcessList::Entry> entries = AudioProcessList::all();
        QSet<QString> running;
        for (const AudioProcessList::Entry &entry : entries)
            running.insert(entry.bundleID);
        // The application only decides whether recording may start; it is not passed to the
        // capture.
        if (AudioProcessList::processes(entries, *app_, running).empty())
            return AppAudioError::noProcesses();
    }
    auto capture = SoundServer::backend()->makeMonitorCapture(AudioMonitorCapture::Handlers{
        .data = [this](std::uint32_t key, const float *frames, std::size_t count, int channels) {
            if (isCapturing_.load(std::memory_order_relaxed))
                mixer_.push(key, frames, count, channels);
        },
        .ended = {},
        .streamsChanged = {},
    });
    // The handler discards blocks while the flag is false, so setting it after startWholeOutput()
    // could lose the opening ones.
    isCapturing_ = true; // before the first buffer can arrive
    if (auto error = capture->startWholeOutput()) {
        isCapturing_ = false;
        // Blocks may have been mixed during the failed attempt; they must not surface in a later
        // drain.
        mixer_.reset();
        return error;
    }
    capture_ = std::move(capture);
    appLog(QStringLiteral("[Murmo] System audio capture started"));
    return std::nullopt;
}

void SystemAudioCapture::stop()
{
    std::lock_guard lock(lifecycle_);
    if (!isCapturing_)
        return;
    // Cleared before the capture stops, so blocks that arrive during the shutdown are dropped.
    isCapturing_ = false;
    if (capture_) {
        capture_->stop();
        capture_.reset();
    }
    mixer_.reset();
    appLog(QStringLiteral("[Murmo] System audio capture stopped"));
}
