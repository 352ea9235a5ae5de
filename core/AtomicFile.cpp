#include "AtomicFile.h"

#include "AppLog.h"
#include "WriteAll.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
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

// The letters and digits of a temporary's last six characters, as mkstemp draws them.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kAlphabetSize = 62;
constexpr qsizetype kSuffix = 7; // ".XXXXXX"

// The three characters that check a temporary's name: FNV-1a over the name up to them (the
// file's name, the dot and three random characters), in base 62. Only the name counts, not
// the folder, so a temporary copied or moved with its folder is still known as ours.
std::array<char, 3> checkOf(QByteArrayView nameAndRandom)
{
    quint32 hash = 2166136261u;
    for (const char ch : nameAndRandom) {
        hash ^= quint8(ch);
        hash *= 16777619u;
    }
    std::array<char, 3> check{};
    for (char &ch : check) {
        ch = kAlphabet[hash % kAlphabetSize];
        hash /= kAlphabetSize;
    }
    return check;
}

// A new name for a temporary file beside `path`: its name + "." + six letters or digits, the
// name cut (in bytes) where the whole would not fit the file system's NAME_MAX, so that a file
// whose own name is near the limit can still be written. The first three characters are
// random, the last three check them and the name (see isTemporaryName).
QByteArray temporaryNameBeside(const QByteArray &path)
{
    const qsizetype nameStart = path.lastIndexOf('/') + 1;
    QByteArray temporary = path;
    if (path.size() - nameStart + kSuffix > NAME_MAX)
        temporary.truncate(nameStart + NAME_MAX - kSuffix);
    temporary += '.';
    for (int i = 0; i < 3; ++i)
        temporary += kAlphabet[QRandomGenerator::global()->bounded(kAlphabetSize)];
    const std::array<char, 3> check = checkOf(QByteArrayView(temporary).sliced(nameStart));
    temporary.append(check.data(), qsizetype(check.size()));
    return temporary;
}

// Creates a new temporary file beside `path` (mode 0600) and takes its lock, held for as long
// as the descriptor is open: what tells removeLeftTemporaries that a writer is still at work.
// A temporary removed as left over between its creation and the lock is not written into: a
// new one is made. -1 with errno set when none can be made.
int createTemporary(const QByteArray &path, QByteArray *temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = temporaryNameBeside(path);
        // mode 0600: what the user said or did never becomes readable by others, not even for
        // the moment before the rename.
        const int fd = ::open(temporary->constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // On a file system without locks the file is written unlocked; removeLeftTemporaries
        // cannot lock it either, and leaves it.
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_nlink > 0)
            return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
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
    QByteArray temporary;
    const int fd = createTemporary(QFile::encodeName(path), &temporary);
    if (fd < 0)
        return fail(errnoText(errno));
    const bool written = writeAll(fd, bytes);
    const int writeError = errno;
    const bool synced = written && ::fsync(fd) == 0;
    const int syncError = errno;
    const bool accepted = written && synced && (!beforeRename || beforeRename(fd));
    // The descriptor, and with it the temporary's lock, is kept until the rename: a start of the
    // program meanwhile must not take the file for one a write cut short left.
    const auto dropTemporary = [&] {
        ::unlink(temporary.constData());
        ::close(fd);
    };
    if (!written || !synced) {
        dropTemporary();
        return fail(errnoText(written ? syncError : writeError));
    }
    if (!accepted) {
        dropTemporary();
        return false;
    }
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        dropTemporary();
        return fail(errnoText(error));
    }
    ::close(fd);
    return true;
}

bool isTemporaryName(QByteArrayView fileName)
{
    const qsizetype size = fileName.size();
    if (size <= kSuffix || fileName[size - kSuffix] != '.')
        return false;
    for (qsizetype i = size - kSuffix + 1; i < size; ++i) {
        const char ch = fileName[i];
        if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')))
            return false;
    }
    const std::array<char, 3> check = checkOf(fileName.first(size - 3));
    return QByteArrayView(check.data(), qsizetype(check.size())) == fileName.last(3);
}

int openTemporary(const QString &path, QString *temporaryPath)
{
    QByteArray temporary;
    const int fd = createTemporary(QFile::encodeName(path), &temporary);
    if (fd >= 0 && temporaryPath)
        *temporaryPath = QFile::decodeName(temporary);
    return fd;
}

QStringList removeLeftTemporaries(const QString &folder, const QString &ofFile)
{
    QStringList removed;
    const QDir dir(folder);
    const QString pattern = (ofFile.isEmpty() ? QStringLiteral("*") : ofFile) + QStringLiteral(".??????");
    const QStringList names = dir.entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        if (!isTemporaryName(QByteArrayView(path).sliced(path.lastIndexOf('/') + 1)))
            continue;
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        // Only a file as write() makes one, and only once no writer holds its lock: a write
        // under way, here or in another process, keeps it until its rename.
        struct stat held {};
        struct stat named {};
        const bool left = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid()
            && held.st_nlink == 1 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.constData(), &named) == 0
            && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
        if (left && ::unlink(path.constData()) == 0) {
            removed << QFile::decodeName(path);
            appLog(QStringLiteral("[Murmo] removed %1 left by an interrupted save (%2 bytes)")
                       .arg(QFile::decodeName(path))
                       .arg(qint64(held.st_size)));
        }
        ::close(fd);
    }
    return removed;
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
        QByteArray temporary;
        const int fd = source.error() == QFileDevice::NoError ? createTemporary(from, &temporary) : -1;
        if (fd >= 0) {
            const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
            // Held until it has its name, as in write().
            const auto closed = qScopeGuard([fd] { ::close(fd); });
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
