#pragma once

#include "AudioBackend.h"

#include <vector>

// The programs that have audio streams on the sound server: one entry per client (a process's
// connection) that owns at least one playback stream (sink-input) or record stream
// (source-output), in the order of the clients' indexes. Streams that no client owns (made by
// server modules) are left out. The fields come from the streams' properties:
// application.process.id, application.process.binary, application.id,
// pipewire.access.portal.app_id (PipeWire) and application.name; "running" is "not corked".
using PulseAudioProcess = SoundServerClient;

namespace PulseAudioProcesses {

// Blocks until the server has answered (each wait at most PulseConnection::replyTimeout); any
// thread except a libpulse callback. Empty when the server cannot be reached or read.
std::vector<PulseAudioProcess> list();

} // namespace PulseAudioProcesses
