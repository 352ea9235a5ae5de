#pragma once

#include "AppAudioError.h"

#include <functional>
#include <optional>
#include <vector>

// A source of the audio a call application plays (the other participants), for meeting mode:
// ProcessTapSource (the application's own streams) or SystemAudioCapture (the whole output).
//
// Use: create the source, call start() in a task (it blocks on the sound server, each wait
// bounded), then from the main thread take the samples every few seconds with drainSamples(),
// resample them from sampleRate() to the rate needed, read currentRMS() for the level, and
// call stop() when done. Captured samples pile up until drained.
class AppAudioSource
{
public:
    virtual ~AppAudioSource() = default;

    // Begins capturing. Blocks for at most a few seconds; never call it on the main thread.
    // Returns the error when the capture could not start; nothing is left running then.
    virtual std::optional<AppAudioError> start() = 0;

    // Ends capturing and releases everything the source holds on the sound server; when it
    // returns the streams are gone and no sample arrives any more. Safe on a source that never
    // started, and twice. Empties the buffer and sets the level to 0.
    virtual void stop() = 0;

    // Every mono sample captured since the last call (none when nothing was), and empties the
    // buffer. Any thread.
    virtual std::optional<std::vector<float>> drainSamples() = 0;

    // The rate of the drained samples, in Hz.
    virtual double sampleRate() const = 0;

    // The smoothed level of the captured audio: per buffer 0.4 × its rms + 0.6 × the previous
    // level; 0 when idle or while nothing plays. Any thread.
    virtual float currentRMS() const = 0;

    // False once the capture's connection to the sound server is gone (the server stopped or
    // restarted): nothing more arrives, a new source must be started. Any thread.
    virtual bool isConnected() const { return true; }

    // Called, on the sound server's thread, whenever an output stream appears or goes on the
    // server while the source runs: the application's set of audio processes may have changed,
    // so the owner may look again (AudioProcessList::processes) rather than wait for its next
    // check. Set before start(); the handler must be quick and must not call back into the
    // source (post it to the main thread).
    void setProcessesChangedHandler(std::function<void()> handler) { processesChanged_ = std::move(handler); }

protected:
    std::function<void()> processesChanged_;
};
