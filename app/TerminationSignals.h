#pragma once

#include <functional>

// SIGTERM and SIGINT end the program the way its Quit item does: the handler only wakes the
// event loop (through a socket pair), where `onSignal` runs on the main thread.
namespace TerminationSignals {
void install(std::function<void()> onSignal);
} // namespace TerminationSignals
