#pragma once

#include <QString>

#include <functional>

// The end of the X server the program draws on (a log-out whose display ends before the
// session's programs are told to quit, a killed Xvfb). Qt sees the connection break, prints
// "The X11 connection broke …" and calls exit(1) at once, from inside its event loop or from
// the thread whose X call failed: nothing of the program's own end would run, and a meeting
// being recorded would stop where its copy on disk last stood. Without a display nothing can be
// shown any more, but what was recorded can still be saved: install() watches Qt's messages
// for that one and runs `ending` on the main thread first, the way SIGTERM's quit would end the
// program (the meeting stopped and saved, its last chunks given their wait, the task pool
// drained), then ends the process with status 1, as Qt would have, without running the static
// destructors under threads that still work.
//
// While `ending` runs, the event loop must not run again (Qt would end the process from inside
// it): Tasks::eventLoopUsable() is false, and the waits deliver posted work only. A thread
// other than the main one that meets the broken connection hands the ending to the main thread
// and waits there for the process to end.
namespace DisplayLoss {

// Installs the watch in front of the current message handler; `ending` runs at most once.
// Call once, on the main thread, after the application object exists.
void install(std::function<void()> ending);

// True for Qt's message that the display connection broke.
bool isDisplayLossMessage(const QString &message);

} // namespace DisplayLoss
