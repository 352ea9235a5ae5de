#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// The programs that have audio streams on the sound server: one entry per client (a process's
// connection) that owns at least one playback stream (sink-input) or record stream
// (source-output), in the order of the clients' indexes. Streams that no client owns (made by
// server modules) are left out.
struct PulseAudioProcess {
    std::uint32_t client = 0;     // the client's index on the server
    qint64 pid = 0;               // application.process.id; 0 when missing
    QString binary;               // application.process.binary ("zoom", "chrome")
    QString applicationId;        // application.id, when the program sets one
    QString portalAppId;          // pipewire.access.portal.app_id: a flatpak's app id (PipeWire)
    QString applicationName;      // application.name
    bool isRunningInput = false;  // a record stream that is not corked
    bool isRunningOutput = false; // a playback stream that is not corked
    std::vector<std::uint32_t> sinkInputs; // its playback streams, corked ones too
};

namespace PulseAudioProcesses {

// Blocks until the server has answered (each wait at most PulseConnection::replyTimeout); any
// thread except a libpulse callback. Empty when the server cannot be reached or read.
std::vector<PulseAudioProcess> list();

} // namespace PulseAudioProcesses
