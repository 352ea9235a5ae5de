#pragma once

#include <QString>

// The program's one logging function. Writes `message` and a newline to standard error, then
// appends the same line to the log file. Callers put "[Murmo] " (errors "[Murmo] ERROR: ") in
// front of the message themselves.
//
// Safe from any thread: the file is kept open in append mode (mode 0600) and every line is one
// write() under a lock, so lines from concurrent callers never interleave and the file is never
// truncated. A log file deleted or replaced while the program runs is opened (created) again at
// the next line, and a failed open is tried again at the next line. Failures are swallowed.
void appLog(const QString &message);

// $XDG_STATE_HOME/Orvella/Orvella.log (default ~/.local/state/Orvella/Orvella.log), computed
// once on first use. Its folder is created when the first line is written.
const QString &logFilePath();
