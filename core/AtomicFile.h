#pragma once

#include "SetAsideFiles.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>

// Whole-file writes that a crash can never leave half done, and the one way to set aside a
// file that cannot be read, so that the next save does not destroy what the user had.
namespace AtomicFile {

// Writes `bytes` to a new temporary file (mode 0600, see isTemporaryName) in the same folder,
// flushes it to disk and renames it over `path`, so a reader sees the old file or the new one,
// never a part, and the file is private whatever mode the old one had. The folder must exist.
// Returns false (and logs one line) on failure, in which case the old file is untouched;
// `failure`, when given, then holds the system's reason ("Permission denied", "No space left on
// device").
bool write(const QString &path, const QByteArray &bytes, QString *failure = nullptr);

// As write(), with `beforeRename` called with the new file's descriptor once the file is on
// disk and before it takes `path`'s place (its inode, size and modification time are then
// final: a rename keeps them). When it returns false the new file is removed, `path` stays as
// it was and false is returned.
bool write(const QString &path, const QByteArray &bytes, const std::function<bool(int fd)> &beforeRename,
           QString *failure = nullptr);

// The temporary files of write(): "<name>.XXXXXX" beside the file (the name cut where the
// whole would pass NAME_MAX), whose last three letters or digits check the name and the three
// before them, so that a temporary of this program is known from anything else (a user's
// "stats.json.backup"). A writer holds the temporary's lock (flock) from its creation until it
// has taken the file's name or been removed.
bool isTemporaryName(QByteArrayView fileName);

// Removes from `folder` (not its sub-folders) the temporaries that writes cut short left
// (killed, a crash, a power cut): regular files of this user with a temporary's name and one
// link, whose lock no writer holds; only those of the file named `ofFile` when it is given. A
// temporary being written now, by this process or another (a second copy, a test, a tool), is
// left alone. Logs each file removed; returns their paths.
QStringList removeLeftTemporaries(const QString &folder, const QString &ofFile = {});

// Makes a new temporary beside `path` as write() does and returns its descriptor, which holds
// the temporary's lock until it is closed (-1 when none can be made); for tests and tools that
// stand for a write under way.
int openTemporary(const QString &path, QString *temporaryPath);

// Flushes `path`'s folder, so that a rename or a new file in it survives a power cut.
bool syncFolderOf(const QString &path);

// Renames an unreadable or corrupt file to the first free name of `path` + ".bad",
// ".bad.1", ".bad.2", ... (an earlier backup is never replaced), logs
// "[Murmo] ERROR: <what> moved aside to <new path>: <reason>" and reports it to SetAsideFiles
// (`stillUsed`: what the caller goes on using of the contents), so that the user is told.
// Returns the new path, or an empty string when the file could not be moved.
QString moveAside(const QString &path, const QString &reason,
                  SetAsideFiles::StillUsed stillUsed = SetAsideFiles::StillUsed::Nothing,
                  SetAsideFiles::Cause cause = SetAsideFiles::Cause::Unreadable);

// Keeps the file as it is now under the first free backup name, as moveAside() names it, while
// the file itself stays in place: for a store about to rewrite the file without the parts it
// could not read. The backup is a second link to the same file (no copy is made; a file system
// without links gets a copy), and the rewrite, a rename over `path`, leaves it untouched. Logs
// "[Murmo] ERROR: <path> kept as <new path> before it is rewritten: <reason>" and reports it
// to SetAsideFiles. Returns the new path, or an empty string when nothing could be kept.
QString keepCopy(const QString &path, const QString &reason);

// path + ".bad" for index 0, else path + ".bad.<index>".
QString backupPath(const QString &path, int index);

// The backup name of `path` (".bad", ".bad.1", ...) that is the file at `path` itself, a link
// keepCopy() made of it as it is now (by this process or another); empty when none is. A store
// that keeps a copy of a damaged file when it reads it asks this first, so that each version is
// kept once however often and by however many processes it is read.
QString keptCopyOf(const QString &path);

// As write(), for a store written in the background, with no page to tell a failure on:
// something that is not a regular file (a folder, a FIFO) standing at `path` is first moved
// aside (moveAside(): logged, and the user told), so that the write can take its place. A store
// never reads its data from such a thing, so nothing of the user's is lost by moving it.
bool writeOverObstacle(const QString &path, const QByteArray &bytes, QString *failure = nullptr);

} // namespace AtomicFile
