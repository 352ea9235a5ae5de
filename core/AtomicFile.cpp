#include "AtomicFile.h"

#include "AppLog.h"
#include "WriteAll.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// rename() that never replaces an existing file: the first free backup name wins even when
// another process sets a file aside at the same moment.
bool renameNoReplace(const QByteArray &from, const QByteArray &to, int *error)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    *error = errno;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without RENAME_NOREPLACE: a hard link fails on an existing name too.
    if (::link(from.constData(), to.constData()) != 0) {
        *error = errno;
        return false;
    }
    ::unlink(from.constData());
    return true;
}

// The mkostemp template of a temporary file beside `path`: its name + ".XXXXXX", the name cut
// (in bytes) where the whole would not fit the file system's NAME_MAX, so that a file whose own
// name is near the limit can still be written.
QByteArray temporaryBeside(const QByteArray &path)
{
    static constexpr qsizetype suffix = 7; // ".XXXXXX"
    const qsizetype nameStart = path.lastIndexOf('/') + 1;
    QByteArray temporary = path;
    if (path.size() - nameStart + suffix > NAME_MAX)
        temporary.truncate(nameStart + NAME_MAX - suffix);
    return temporary + ".XXXXXX";
}

} // namespace

bool write(const QString &path, const QByteArray &bytes, QString *failure)
{
    return write(path, bytes, std::function<bool(int fd)>{}, failure);
}

bool write(const QString &path, const QByteArray &bytes, const std::function<bool(int fd)> &beforeRename,
           QString *failure)
{
    const auto fail = [&path, failure](const QString &why) {
        appLog(QStringLiteral("[Murmo] ERROR: cannot write %1: %2").arg(path, why));
        if (failure)
            *failure = why;
        return false;
    };
    // mkstemp creates the file with mode 0600: what the user said or did never becomes
    // readable by others, not even for the moment before the rename.
    QByteArray temporary = temporaryBeside(QFile::encodeName(path));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(errnoText(errno));
    const bool written = writeAll(fd, bytes);
    const int writeError = errno;
    const bool synced = written && ::fsync(fd) == 0;
    const int syncError = errno;
    const bool accepted = written && synced && (!beforeRename || beforeRename(fd));
    ::close(fd);
    if (!written || !synced) {
        ::unlink(temporary.constData());
        return fail(errnoText(written ? syncError : writeError));
    }
    if (!accepted) {
        ::unlink(temporary.constData());
        return false;
    }
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return fail(errnoText(error));
    }
    return true;
}

bool syncFolderOf(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

QString backupPath(const QString &path, int index)
{
    return index == 0 ? path + QStringLiteral(".bad") : path + QStringLiteral(".bad.%1").arg(index);
}

QString moveAside(const QString &path, const QString &reason, SetAsideFiles::StillUsed stillUsed,
                  SetAsideFiles::Cause cause)
{
    const QByteArray from = QFile::encodeName(path);
    int error = 0;
    for (int index = 0; index < 10'000; ++index) {
        const QString aside = backupPath(path, index);
        if (renameNoReplace(from, QFile::encodeName(aside), &error)) {
            appLog(QStringLiteral("[Murmo] ERROR: %1 moved aside to %2: %3").arg(path, aside, reason));
            SetAsideFiles::report({.path = path, .keptAt = aside, .stillUsed = stillUsed, .cause = cause});
            return aside;
        }
        if (error != EEXIST && error != ENOTEMPTY)
            break;
    }
    appLog(QStringLiteral("[Murmo] ERROR: %1 is unreadable (%2) and could not be moved aside").arg(path, reason));
    return {};
}

QString keptCopyOf(const QString &path)
{
    struct stat file {};
    if (::stat(QFile::encodeName(path).constData(), &file) != 0 || file.st_nlink < 2)
        return {};
    const QFileInfo info(path);
    const QDir folder = info.absoluteDir();
    const QStringList names = folder.entryList({info.fileName() + QStringLiteral(".bad*")}, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        const QString candidate = folder.filePath(name);
        struct stat kept {};
        if (::stat(QFile::encodeName(candidate).constData(), &kept) == 0 && kept.st_dev == file.st_dev
            && kept.st_ino == file.st_ino)
            return candidate;
    }
    return {};
}

bool writeOverObstacle(const QString &path, const QByteArray &bytes, QString *failure)
{
    // Looked at first, so that a save it lets through leaves no failure in the log.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        moveAside(path, QStringLiteral("not a regular file, in the way of a save"));
    return write(path, bytes, failure);
}

QString keepCopy(const QString &path, const QString &reason)
{
    const QByteArray from = QFile::encodeName(path);
    const auto kept = [&](const QString &aside) {
        appLog(QStringLiteral("[Murmo] ERROR: %1 kept as %2 before it is rewritten: %3").arg(path, aside, reason));
        SetAsideFiles::report({.path = path, .keptAt = aside, .stillUsed = SetAsideFiles::StillUsed::TheReadableRest});
        return aside;
    };
    int error = 0;
    for (int index = 0; index < 10'000; ++index) {
        const QString aside = backupPath(path, index);
        if (::link(from.constData(), QFile::encodeName(aside).constData()) == 0)
            return kept(aside);
        error = errno;
        if (error != EEXIST)
            break;
    }
    if (error == EPERM || error == EOPNOTSUPP || error == EMLINK) {
        // No links on this file system: a private copy, renamed to the first free name.
        QFile source(path);
        const QByteArray bytes = source.open(QIODevice::ReadOnly) ? source.readAll() : QByteArray();
        QByteArray temporary = temporaryBeside(from);
        const int fd = source.error() == QFileDevice::NoError ? ::mkostemp(temporary.data(), O_CLOEXEC) : -1;
        if (fd >= 0) {
            const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
            ::close(fd);
            for (int index = 0; written && index < 10'000; ++index) {
                const QString aside = backupPath(path, index);
                if (renameNoReplace(temporary, QFile::encodeName(aside), &error))
                    return kept(aside);
                if (error != EEXIST && error != ENOTEMPTY)
                    break;
            }
            ::unlink(temporary.constData());
        }
    }
    appLog(QStringLiteral("[Murmo] ERROR: %1 could not be kept before it is rewritten (%2)").arg(path, reason));
    return {};
}

} // namespace AtomicFile
