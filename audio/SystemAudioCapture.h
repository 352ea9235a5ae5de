#pragma once

#include "AppAudioSource.h"
#include "AudioMonitorCapture.h"
#include "CallAudioMixer.h"
#include "CallApp.h"

#include <atomic>
#include <memory>
#include <mutex>

// Everything the default output plays, as 48000 Hz mono: a record stream on the default
// sink's monitor ("<sink>.monitor", asked for by name). The fallback where a call
// application's own streams cannot be recorded. A monitor cannot leave one program out, so it
// also hears our own interface sounds and any other program playing on that output.
//
// With an application, start() first requires that the application has a program with audio
// streams (else noProcesses); it then records the whole output all the same.
// start() in a task; a start while capturing does nothing. stop() is synchronous: when it
// returns the stream is gone from the server, so a start right after it never leaves two.
class SystemAudioCapture final : public AppAudioSource
{
public:
    explicit SystemAudioCapture(std::optional<CallApp> app);
    ~SystemAudioCapture() override;

    std::optional<AppAudioError> start() override;
    void stop() override; // does nothing (and logs nothing) while not capturing
    std::optional<std::vector<float>> drainSamples() override { return mixer_.drain(); }
    double sampleRate() const override;
    float currentRMS() const override { return mixer_.level(); }
    bool isConnected() const override
    {
        std::lock_guard lock(lifecycle_);
        return capture_ && capture_->isConnected();
    }

    std::optional<CallApp> app() const { return app_; }
    bool isCapturing() const { return isCapturing_.load(); }

private:
    const std::optional<CallApp> app_;
    CallAudioMixer mixer_;
    mutable std::mutex lifecycle_; // serialises start and stop
    std::atomic<bool> isCapturing_{false};
    std::unique_ptr<AudioMonitorCapture> capture_;
};
