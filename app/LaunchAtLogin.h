#pragma once

#include <QString>

// Starting the program when the user logs in: an XDG autostart entry, "orvella.desktop" in
// $XDG_CONFIG_HOME/autostart (default ~/.config/autostart), that runs this executable.
namespace LaunchAtLogin {

enum class Status { Invalid, NotRegistered, Enabled };

QString entryPath();
// Enabled when the entry exists, is not hidden or disabled, and runs this executable.
Status status();
// Writes the entry (atomically). On failure returns false and sets `error` to a sentence.
bool registerItem(QString *error = nullptr);
// Removes the entry; a missing one is not an error.
bool unregisterItem(QString *error = nullptr);
// The entry's Exec value for `program`, quoted for desktop entries.
QString execLine(const QString &program);

} // namespace LaunchAtLogin
