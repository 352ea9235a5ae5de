#include "DataFolder.h"

#include "AppLog.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace DataFolder {

const QString &configDir()
{
    static const QString dir = QDir::homePath() + QStringLiteral("/.murmo");
    return dir;
}

QString filePath(const QString &name)
{
    return configDir() + QLatin1Char('/') + name;
}

namespace {

// mkdir -p where every folder made here gets mode 0700; folders that exist are left as
// they are.
bool makePrivatePath(const QString &path)
{
    if (path.isEmpty() || QFileInfo(path).isDir())
        return !path.isEmpty();
    const QString parent = QFileInfo(path).absolutePath();
    if (parent != path && !makePrivatePath(parent))
        return false;
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || errno == EEXIST;
}

void tighten(const QString &path, mode_t wanted)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) != 0 || st.st_uid != ::getuid())
        return;
    if ((st.st_mode & 07777 & ~wanted) != 0)
        ::chmod(native.constData(), st.st_mode & wanted);
}

} // namespace

bool ensureDataFolder()
{
    return makePrivatePath(configDir());
}

bool ensureFolderFor(const QString &filePath)
{
    return makePrivatePath(QFileInfo(filePath).absolutePath());
}

bool ensureFolder(const QString &folder)
{
    return makePrivatePath(QFileInfo(folder).absoluteFilePath());
}

void tightenPermissions()
{
    if (!QFileInfo(configDir()).isDir())
        return;
    // Walks the data folder (meetings and models live in subfolders); links are not followed.
    tighten(configDir(), 0700);
    QDirIterator it(configDir(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink())
            continue;
        tighten(path, info.isDir() ? 0700 : 0600);
    }
}

namespace {

// Makes `path` a 0700 folder owned by us; refuses a folder that someone else owns or that
// others can enter, since recordings go there.
bool makePrivateFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        appLog(QStringLiteral("[Murmo] ERROR: mkdir %1 failed: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        appLog(QStringLiteral("[Murmo] ERROR: temporary folder %1 is not a folder of this user").arg(path));
        return false;
    }
    if ((st.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

QString computePrivateTempDir()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && runtime.startsWith('/')) {
        const QString path = QString::fromLocal8Bit(runtime) + QStringLiteral("/orvella");
        if (makePrivateFolder(path))
            return path;
    }
    const QString path = QDir::tempPath() + QStringLiteral("/orvella-") + QString::number(::getuid());
    return makePrivateFolder(path) ? path : QString();
}

} // namespace

QString privateTempDir()
{
    static const QString dir = computePrivateTempDir();
    // The folder may have been removed since (a tmp cleaner, a logout of another session).
    if (!dir.isEmpty() && !QFile::exists(dir))
        makePrivateFolder(dir);
    return dir;
}

} // namespace DataFolder
