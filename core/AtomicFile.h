#pragma once

#include <QByteArray>
#include <QString>

// Whole-file writes that a crash can never leave half done, and the one way to set aside a
// file that cannot be read, so that the next save does not destroy what the user had.
namespace AtomicFile {

// Writes `bytes` to a new temporary file (mode 0600) in the same folder, flushes it to disk
// and renames it over `path`, so a reader sees the old file or the new one, never a part, and
// the file is private whatever mode the old one had. The folder must exist. Returns false (and
// logs one line) on failure, in which case the old file is untouched.
bool write(const QString &path, const QByteArray &bytes);

// Renames an unreadable or corrupt file to the first free name of `path` + ".bad",
// ".bad.1", ".bad.2", ... (an earlier backup is never replaced) and logs
// "[Murmo] ERROR: <what> moved aside to <new path>: <reason>". Returns the new path, or an
// empty string when the file could not be moved.
QString moveAside(const QString &path, const QString &reason);

// path + ".bad" for index 0, else path + ".bad.<index>".
QString backupPath(const QString &path, int index);

} // namespace AtomicFile
