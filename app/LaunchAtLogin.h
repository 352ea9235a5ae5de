#pragma once

#include <QString>
#include <QStringList>

// Starting the program when the user logs in: an XDG autostart entry, "orvella.desktop" in
// $XDG_CONFIG_HOME/autostart (default ~/.config/autostart).
//
// The entry belongs to the user once it exists: the desktop's start-up settings switch it off
// with "Hidden=true" or "X-GNOME-Autostart-enabled=false", and that choice is never written
// over. The entry is read as the stores read their files: never waiting on what stands in its
// place (a FIFO). The entry runs the installed program, never a build tree (which may be deleted):
// started from a build tree, the program points the entry at an installed copy when there is
// one and otherwise writes none.
// The entry runs the program with loginArgument, so that the program knows the desktop started
// it at login (the panel may still be starting beside it) and not the user by hand.
namespace LaunchAtLogin {

inline const QString loginArgument = QStringLiteral("--at-login");
// True when the program's command line (QCoreApplication::arguments()) has loginArgument.
bool startedAtLogin(const QStringList &arguments);

enum class Status {
    Invalid,
    NotRegistered, // no entry
    SwitchedOff,   // the user switched it off
    Enabled,       // on, and runs the given program with loginArgument
    WithoutArgument, // on, and runs the given program as an older version wrote it, without loginArgument
    RunsAnother,   // on, and runs some other command
    Unreadable,    // something stands there that cannot be read (a FIFO, a folder, no permission)
};

enum class Outcome { Invalid, Kept, Written, NotInstalled, Failed };

QString entryPath();
Status status(const QString &program);
// The program the entry should run: `running` when it lies outside a build tree, else the
// first of `installed` that exists, is executable and lies outside a build tree; empty when
// there is none.
QString entryProgram(const QString &running, const QStringList &installed);
// entryProgram() of this executable and the usual places of an installed copy: PATH,
// ~/.local/bin, /usr/local/bin, /usr/bin.
QString entryProgram();
// True when `path` lies in a CMake build tree (a folder above it holds CMakeCache.txt).
bool isInBuildTree(const QString &path);
// The launch rule: writes the entry for `program` when there is none, or when the entry is on
// but runs a program that is gone or lies in a build tree; a switched-off entry and an entry
// running another existing command are kept. An entry of an older version that runs `program`
// without loginArgument gets it added to its Exec line, its other lines kept (Written). An
// empty `program` gives NotInstalled; an entry that cannot be read is left as it is and gives
// Failed, `error` saying why.
Outcome registerIfMissing(const QString &program, QString *error = nullptr);
// Writes the entry (atomically). On failure returns false and sets `error` to a sentence.
bool registerItem(const QString &program, QString *error = nullptr);
// Removes the entry; a missing one is not an error.
bool unregisterItem(QString *error = nullptr);
// `program` quoted for a desktop entry's Exec value (as the applications menu's entry, a start
// by hand, runs it).
QString quotedProgram(const QString &program);
// The login entry's Exec value for `program`: quotedProgram(), then loginArgument.
QString execLine(const QString &program);

} // namespace LaunchAtLogin
