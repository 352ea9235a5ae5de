#pragma once

#include "AudioBackend.h"

#include <memory>

// The sound server the process records from. The program installs its backend once, before
// the first recorder or call-audio source is made (app/main.cpp installs the PulseAudio one);
// until then, and after install(nullptr), every query answers as a machine without a sound
// server would: no input device, no programs, and a recording of the outputs that fails to
// start ("Creating the capture device failed").
namespace SoundServer {

// Any thread; objects made from the previous backend keep it.
void install(std::shared_ptr<AudioBackend> backend);

// Never null.
std::shared_ptr<AudioBackend> backend();

// A backend that answers as a machine without a sound server, as backend() does before an
// install: what a recorder given no input devices records from (nothing). Never null.
std::shared_ptr<AudioBackend> none();

} // namespace SoundServer
