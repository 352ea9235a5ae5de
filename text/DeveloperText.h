#pragma once

#include <QSet>
#include <QString>

#include <optional>

// Dictation into editors and terminals: recognising such an application by name, the command
// names installed on the machine, and writing a spoken shell command as a command line
// ("git commit dash m open quote fix it close quote" gives `git commit -m "fix it"`).
//
// Everything here is pure and safe from any thread, except that installedCommands() reads
// the file system once per process.

// True when the application's name (its display name, desktop-file id or executable name, in
// any case) belongs to a code editor, an IDE or a terminal emulator. An empty name is false.
bool isDeveloperApp(const QString &name);

// True when the application's identifier (desktop-file id, executable name or window class,
// in any case) belongs to a terminal emulator, where Ctrl+C interrupts the running program and
// Ctrl+Shift+V pastes. An empty identifier is false.
bool isTerminalEmulator(const QString &bundleId);

// Lower-cased names of every entry of the folders on $PATH and of /usr/bin, /bin, /usr/sbin,
// /sbin, /usr/local/bin and /opt/homebrew/bin. Scanned on first use, once per process (later
// installs are seen at the next launch); concurrent first callers wait for the one scan.
const QSet<QString> &installedCommands();

// The scan behind installedCommands(), done afresh. Folders that cannot be listed add nothing.
QSet<QString> scanInstalledCommands();

// Repairs the spoken form of a command: lower-cases it, drops commas and final ".", "!", "?",
// turns spoken quotes into '"', fixes common mishearings ("get status" is "git status",
// "dash " is "-", "see dee " is "cd "), joins "-l.a" into "-la" and trims spaces and tabs.
QString fixSpokenFlags(const QString &text);

// The repaired command line when `text` is a shell command whose command is in `commands` (or
// given by a "./", "/" or "~/" path), else nothing: a question, an empty text, and prose that
// merely begins with a command name ("ls the folder") give nothing.
std::optional<QString> formatCommandLine(const QString &text, const QSet<QString> &commands);
