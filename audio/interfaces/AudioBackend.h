#pragma once

#include "AudioInputDevices.h"
#include "AudioMonitorCapture.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// A program connected to the sound server with at least one playback or record stream.
struct SoundServerClient {
    std::uint32_t client = 0;     // the client's index on the server
    qint64 pid = 0;               // the process id the program gave; 0 when missing
    QString binary;               // its executable name ("zoom", "chrome")
    QString applicationId;        // the application id, when the program sets one
    QString portalAppId;          // a flatpak's app id, when the server knows it
    QString applicationName;      // the name the program gives
    bool isRunningInput = false;  // a record stream that is not paused
    bool isRunningOutput = false; // a playback stream that is not paused
    std::vector<std::uint32_t> sinkInputs; // its playback streams, paused ones too
};

// The sound server as audio/ uses it: the input devices and their capture engines, recordings
// of the outputs, and the programs with streams. app/ chooses the implementation (the
// PulseAudio one of platform/pulse) and installs it (SoundServer::install); tests install fakes
// or the real one.
class AudioBackend
{
public:
    virtual ~AudioBackend() = default;

    // The process's one view of the input devices (the same object at every call).
    virtual std::shared_ptr<AudioInputDevices> inputDevices() = 0;

    // A new, unstarted recording of the outputs.
    virtual std::unique_ptr<AudioMonitorCapture> makeMonitorCapture(AudioMonitorCapture::Handlers handlers) = 0;

    // The programs with streams, in the order of their client indexes; empty when the server
    // cannot be reached or read. Blocks for a bounded while (a reachable server answers within
    // milliseconds); any thread.
    virtual std::vector<SoundServerClient> clients() = 0;
};
