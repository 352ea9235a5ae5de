#include "OnboardingMarkers.h"

#include "AppLog.h"
#include "AtomicFile.h"
#include "DataFolder.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

const QString &onboardedFlagPath()
{
    static const QString path = DataFolder::filePath(u".onboarded"_s);
    return path;
}

void writeOnboardedFlag()
{
    if (QFileInfo::exists(onboardedFlagPath()))
        return;
    DataFolder::ensureDataFolder();
    AtomicFile::write(onboardedFlagPath(), QByteArrayLiteral("1"));
    appLog(u"[Murmo] Onboarding flag written at "_s + onboardedFlagPath());
}

bool needsOnboarding()
{
    if (QFileInfo::exists(onboardedFlagPath()))
        return false;
    for (const QString &name : {u"config.json"_s, u"stats.json"_s, u"voice_profile.json"_s}) {
        if (QFileInfo::exists(DataFolder::filePath(name))) {
            writeOnboardedFlag();
            return false;
        }
    }
    return true;
}
