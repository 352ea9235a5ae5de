#pragma once

// Included by a test file whose code records or asks for devices through the session's real
// sound server in-process, as the program does (it installs the same backend at start). The
// test links orvella_pulse. Without it the recorders see no sound server.
#include "PulseAudioBackend.h"
#include "SoundServer.h"

namespace {

[[maybe_unused]] const bool realSoundServerInstalled = [] {
    SoundServer::install(std::make_shared<PulseAudioBackend>());
    return true;
}();

} // namespace
