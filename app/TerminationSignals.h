#pragma once

#include <functional>

// SIGTERM, SIGINT and SIGHUP end the program the way its Quit item does: the handler only
// wakes the event loop (through a socket pair), where `onSignal` runs on the main thread.
// SIGHUP comes when the terminal the program was started from closes: left to its default, it
// ended the process at once, a meeting being recorded unsaved.
namespace TerminationSignals {
void install(std::function<void()> onSignal);
} // namespace TerminationSignals
