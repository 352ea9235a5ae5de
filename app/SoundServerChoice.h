#pragma once

// The sound server the program records from and the recorders' backend: the PulseAudio one of
// platform/pulse (PipeWire serves the same protocol). Installed once at start, before the
// application delegate makes its recorder; programs and tests that record through the real
// server in-process call it too.
namespace SoundServerChoice {

void install();

} // namespace SoundServerChoice
