#pragma once

#include <QString>

// The program's one logging function. Writes `message` and a newline to standard error, then
// appends the same line to the log file. Callers put "[Murmo] " (errors "[Murmo] ERROR: ") in
// front of the message themselves.
//
// Safe from any thread: the file is opened once per process in append mode and every line is
// one write() under a lock, so lines from concurrent callers never interleave and the file is
// never truncated. Failures are swallowed.
void appLog(const QString &message);

// $XDG_STATE_HOME/Orvella/Orvella.log (default ~/.local/state/Orvella/Orvella.log), computed
// once on first use. Its folder is created when the first line is written.
const QString &logFilePath();
