#pragma once

#include <QString>

// The program's one logging function. Appends `message` and a newline to the log file, then
// writes the same line to standard error. A line feed or carriage return inside `message` is
// written as "\n" or "\r": every message is one line. Callers put "[Murmo] " (errors "[Murmo] ERROR: ") in
// front of the message themselves.
//
// Safe from any thread, and the caller never waits for a disk or a pipe: the line is put on a
// lock-free queue and written by the log's own writer thread, so a recording start or a frame
// logs without waiting for a file system or for whoever reads standard error. Lines are
// written whole, in the order they were queued (one caller's lines in the order it logged
// them), usually within microseconds. At exit, and in a forked child, whatever was queued is
// written first (at exit for at most 5 s: a writer stuck on a standard error nobody reads is
// left behind) and later lines are written by their caller.
//
// The file is kept open in append mode (mode 0600), so it is never truncated. Its size is
// bounded: before a line would take it past 10 MiB it is renamed "Orvella.log.1" (the one
// rotated out before is replaced) and a new file begun, so the log takes at most 20 MiB. A log
// file deleted or replaced while the program runs is opened (created) again at the next line,
// and a failed open is tried again at the next line. Failures are swallowed.
void appLog(const QString &message);

// Returns once every line logged before this call (by any thread) has been written. For paths
// that end the process without running its exit handlers (std::_Exit), and for tests that read
// the log file in-process.
void appLogFlush();

// $XDG_STATE_HOME/Orvella/Orvella.log (default ~/.local/state/Orvella/Orvella.log), computed
// once on first use. Its folder is created when the first line is written.
const QString &logFilePath();
