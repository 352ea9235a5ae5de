/*
 * Creates the onboarding marker at most once per data folder; an existing marker is neither
 * rewritten nor logged again.
 */
#include "OnboardedFlag.h"

#include "AppLog.h"
#include "AtomicFile.h"
#include "DataFolder.h"

#include <QFileInfo>

const QString &onboardedFlagPath()
{
    // Resolved on the first call, so the returned reference stays valid afterwards.
    static const QString path = DataFolder::filePath(QStringLiteral(".onboarded"));
    return path;
}

void writeOnboardedFlag()
{
    if (QFileInfo::exists(onboardedFlagPath()))
        return;
    DataFolder::ensureDataFolder();
    AtomicFile::write(onboardedFlagPath(), QByteArrayLiteral("1"));
    appLog(QStringLiteral("[Murmo] Onboarding flag written at ") + onboardedFlagPath());
}
