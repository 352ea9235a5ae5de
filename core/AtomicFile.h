#pragma once

#include <QByteArray>
#include <QString>

// Whole-file writes that a crash can never leave half done, and the one way to set aside a
// file that cannot be read, so that the next save does not destroy what the user had.
namespace AtomicFile {

// Writes `bytes` to a temporary file in the same folder, flushes it and renames it over
// `path`. The folder must exist. Returns false (and logs one line) on failure, in which case
// the old file is untouched.
bool write(const QString &path, const QByteArray &bytes);

// Renames an unreadable or corrupt file to `path` + ".bad" (replacing an older ".bad") and
// logs "[Murmo] ERROR: <what> moved aside to <new path>: <reason>". Returns the new path, or an
// empty string when the file could not be moved.
QString moveAside(const QString &path, const QString &reason);

} // namespace AtomicFile
