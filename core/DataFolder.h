#pragma once

#include <QString>

// Paths of the program's data. Every data file lives in the data folder ~/.murmo; the folder
// has no single owner: each writer calls ensureDataFolder() right before it writes. The folder
// is private (0700) and the files in it are written 0600 (AtomicFile): they hold what the user
// dictated and their account data.
namespace DataFolder {

// $HOME + "/.murmo", computed once on first use (no trailing separator).
const QString &configDir();

// configDir() + "/" + name.
QString filePath(const QString &name);

// Creates the data folder with any missing parents, each new folder with mode 0700. Returns
// false when it could not be made.
bool ensureDataFolder();

// Creates the folder of `filePath` the same way (for stores whose path may lie elsewhere).
bool ensureFolderFor(const QString &filePath);

// Creates `folder` the same way: any missing parents too, each new one with mode 0700.
bool ensureFolder(const QString &folder);

// Takes group and other access away from the data folder and everything in it (folders 0700,
// files 0600); only our own entries are touched and links are not followed. Called once at
// start, for files an older version or another tool wrote with looser modes.
void tightenPermissions();

// A folder only this user can read (mode 0700) for temporary audio files: under
// $XDG_RUNTIME_DIR when set, else under the system's temporary folder with the user id in
// its name. Created on first use; files put in it should be created with mode 0600.
// Returns an empty string when it cannot be created safely (for example, when a folder of that
// name exists but belongs to someone else).
QString privateTempDir();

} // namespace DataFolder
