#pragma once

#include "AppAudioSource.h"
#include "AudioMonitorCapture.h"
#include "CallAudioMixer.h"

#include <QSet>

#include <cstdint>
#include <memory>
#include <mutex>

// The audio that one call application plays, and nothing else: every playback stream of the
// given programs (AudioProcessList object ids) is recorded on its output's monitor, restricted
// to that stream, and the streams are mixed to mono at drain time (CallAudioMixer). Streams the
// programs open later are picked up as they appear; a stream that ends simply stops adding
// to the mix. Our own process's sounds are never recorded. Samples are 48000 Hz.
//
// A server that refuses per-stream recording gets the whole output instead (logged once);
// see AudioMonitorCapture.
//
// start() once, in a task; stop(), drainSamples() and the getters from any thread.
class ProcessTapSource final : public AppAudioSource
{
public:
    explicit ProcessTapSource(std::vector<std::uint32_t> objectIDs);
    ~ProcessTapSource() override;

    // noProcesses when created with no object ids.
    std::optional<AppAudioError> start() override;
    void stop() override;
    std::optional<std::vector<float>> drainSamples() override { return mixer_.drain(); }
    double sampleRate() const override;
    float currentRMS() const override { return mixer_.level(); }
    bool isConnected() const override
    {
        std::lock_guard lock(lifecycle_);
        return capture_ && capture_->isConnected();
    }

    const std::vector<std::uint32_t> &objectIDs() const { return objectIDs_; }
    // The set of objectIDs: meeting mode compares it with the application's processes now.
    const QSet<std::uint32_t> &processSet() const { return processSet_; }

private:
    const std::vector<std::uint32_t> objectIDs_;
    const QSet<std::uint32_t> processSet_;
    CallAudioMixer mixer_;
    mutable std::mutex lifecycle_; // serialises start and stop
    std::unique_ptr<AudioMonitorCapture> capture_;
};
