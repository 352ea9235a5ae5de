#pragma once

#include <QString>

// Paths of the program's data. Every data file lives in the data folder ~/.murmo; the folder
// has no single owner: each writer calls ensureDataFolder() right before it writes.
namespace DataFolder {

// $HOME + "/.murmo", computed once on first use (no trailing separator).
const QString &configDir();

// configDir() + "/" + name.
QString filePath(const QString &name);

// Creates the data folder with any missing parents. Returns false when it could not be made.
bool ensureDataFolder();

// A folder only this user can read (mode 0700) for temporary audio files: under
// $XDG_RUNTIME_DIR when set, else under the system's temporary folder with the user id in
// its name. Created on first use; files put in it should be created with mode 0600.
// Returns an empty string when it cannot be created safely (for example, when a folder of that
// name exists but belongs to someone else).
QString privateTempDir();

} // namespace DataFolder
