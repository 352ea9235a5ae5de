/*
 * Records the playback streams of a fixed set of programs through a monitor capture made by the
 * installed backend. The capture's handlers push each stream's blocks into the mixer under its
 * key, and drained samples come out of that mixer. The handlers never take the lifecycle lock,
 * which covers start, stop and the connection query.
 */
#include "ProcessTapSource.h"

#include "SoundServer.h"

#include "AppLog.h"

#include <set>

ProcessTapSource::ProcessTapSource(std::vector<std::uint32_t> objectIDs)
    : objectIDs_(std::move(objectIDs))
    , processSet_(objectIDs_.begin(), objectIDs_.end())
{
}

ProcessTapSource::~ProcessTapSource()
{
    stop();
}

double ProcessTapSource::sampleRate() const
{
    return AudioMonitorCapture::sampleRateHz;
}

std::optional<AppAudioError> ProcessTapSource::start()
{
    if (objectIDs_.empty())
        return AppAudioError::noProcesses();
    std::lock_guard lock(lifecycle_);
    if (capture_)
        return std::nullopt;
    auto capture = SoundServer::backend()->makeMonitorCapture(AudioMonitorCapture::Handlers{
        .data = [this](std::uint32_t key, const float *frames, std::size_t count, int channels) {
            mixer_.push(key, frames, count, channels);
        },
        .ended = [this](std::uint32_t key) { mixer_.end(key); },
        .streamsChanged = [this] {
            if (processesChanged_)
                processesChanged_();
        },
    });
    // On failure the local capture is dropped and capture_ stays null, so a later start() tries
    // afresh.
    if (auto error = capture->startTap(std::set<std::uint32_t>(objectIDs_.begin(), objectIDs_.end())))
        return error;
    capture_ = std::move(capture);
    appLog(QStringLiteral("[Murmo] App audio tap started (%1 process(es), %2 Hz)")
               .arg(objectIDs_.size())
               .arg(AudioMonitorCapture::sampleRateHz));
    return std::nullopt;
}

void ProcessTapSource::stop()
{
    std::lock_guard lock(lifecycle_);
    if (capture_) {
        capture_->stop();
        capture_.reset();
    }
    // Emptied after the capture has stopped, so a restart begins without old samples.
    mixer_.reset();
}
