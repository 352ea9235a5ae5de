#include "AtomicFile.h"

#include "AppLog.h"

#include <QFile>
#include <QSaveFile>

namespace AtomicFile {

bool write(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        appLog(QStringLiteral("[Murmo] ERROR: cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        appLog(QStringLiteral("[Murmo] ERROR: cannot write %1: %2").arg(path, file.errorString()));
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        appLog(QStringLiteral("[Murmo] ERROR: cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

QString moveAside(const QString &path, const QString &reason)
{
    const QString aside = path + QStringLiteral(".bad");
    QFile::remove(aside);
    if (!QFile::rename(path, aside)) {
        appLog(QStringLiteral("[Murmo] ERROR: %1 is unreadable (%2) and could not be moved aside").arg(path, reason));
        return {};
    }
    appLog(QStringLiteral("[Murmo] ERROR: %1 moved aside to %2: %3").arg(path, aside, reason));
    return aside;
}

} // namespace AtomicFile
