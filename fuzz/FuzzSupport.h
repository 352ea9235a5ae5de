#pragma once

// Shared by the fuzz targets: a private home for the whole run (so that the data folder, the
// log and the lock files stay out of the real one) and a way to hand an input to a loader as a
// file.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdlib>

namespace Fuzz {

// Creates a temporary home and points $HOME and the XDG folders at it; call once, first.
inline QString privateHome()
{
    static const QString home = [] {
        QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/orvella-fuzz-XXXXXX";
        const char *made = ::mkdtemp(pattern.data());
        const QByteArray path = made ? QByteArray(made) : QByteArray("/tmp");
        ::setenv("HOME", path.constData(), 1);
        ::setenv("XDG_STATE_HOME", (path + "/state").constData(), 1);
        ::setenv("XDG_CONFIG_HOME", (path + "/config").constData(), 1);
        return QString::fromLocal8Bit(path);
    }();
    return home;
}

inline void writeFile(const QString &path, const uint8_t *data, size_t size)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char *>(data), qint64(size));
}

// Removes what a loader left in `folder` (moved-aside backups would pile up otherwise).
inline void clearFolder(const QString &folder)
{
    QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(name);
}

} // namespace Fuzz
