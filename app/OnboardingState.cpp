/*
 * Answers from the files in the data folder whether onboarding must run. The query can itself
 * write: finding one of the listed stores leaves the marker behind, so that the next call ends at
 * the first test.
 */
#include "OnboardingState.h"

#include "AtomicFile.h"
#include "DataFolder.h"

#include <QFile>

using namespace Qt::StringLiterals;

void writeOnboardedFlag()
{
    DataFolder::ensureDataFolder();
    AtomicFile::write(DataFolder::filePath(u".onboarded"_s), QByteArrayLiteral("1"));
}

bool needsOnboarding()
{
    if (QFile::exists(DataFolder::filePath(u".onboarded"_s)))
        return false;
    for (const QString &name : {u"config.json"_s, u"stats.json"_s, u"voice_profile.json"_s}) {
        if (QFile::exists(DataFolder::filePath(name))) {
            writeOnboardedFlag();
            return false;
        }
    }
    return true;
}
