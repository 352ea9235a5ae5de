/*
 * Decides whether onboarding runs from which files exist in the data folder. needsOnboarding()
 * also writes a marker when it finds none, so its answer holds on the next launch.
 * finishOnboardingRun() then clears the started marker.
 */
#include "OnboardingMarkers.h"

#include "AppLog.h"
#include "AtomicFile.h"
#include "DataFolder.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

void writeMarker(const QString &path)
{
    DataFolder::ensureDataFolder();
    AtomicFile::write(path, QByteArrayLiteral("1"));
}

} // namespace

const QString &onboardedFlagPath()
{
    static const QString path = DataFolder::filePath(u".onboarded"_s);
    return path;
}

const QString &onboardingStartedPath()
{
    static const QString path = DataFolder::filePath(u".onboarding_started"_s);
    return path;
}

void writeOnboardedFlag()
{
    if (QFileInfo::exists(onboardedFlagPath()))
        return;
    writeMarker(onboardedFlagPath());
    appLog(u"[Murmo] Onboarding flag written at "_s + onboardedFlagPath());
}

bool needsOnboarding()
{
    // Tested first, so with both markers present the answer is true.
    if (QFileInfo::exists(onboardingStartedPath()))
        return true;
    if (QFileInfo::exists(onboardedFlagPath()))
        return false;
    for (const QString &name : {u"config.json"_s, u"stats.json"_s, u"voice_profile.json"_s}) {
        if (QFileInfo::exists(DataFolder::filePath(name))) {
            // With the marker written, later launches return at the check above and no longer
            // depend on these three files.
            writeMarker(onboardedFlagPath());
            return false;
        }
    }
    writeMarker(onboardingStartedPath());
    return true;
}

void finishOnboardingRun()
{
    QFile::remove(onboardingStartedPath());
}
