/*
 * Keeps the guest choice as a file's existence: marking prepares the data folder and then writes
 * the file, clearing deletes it.
 */
#include "GuestMode.h"

#include "AtomicFile.h"
#include "DataFolder.h"

#include <QFile>

const QString &guestMarkerPath()
{
    static const QString path = DataFolder::filePath(QStringLiteral(".guest"));
    return path;
}

void markGuestMode()
{
    DataFolder::ensureDataFolder();
    AtomicFile::write(guestMarkerPath(), QByteArrayLiteral("1"));
}

void clearGuestMode()
{
    QFile::remove(guestMarkerPath());
}
