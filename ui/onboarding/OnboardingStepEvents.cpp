/*
 * Turns step numbers into event names and hands each name to the caller's send function, with a
 * static set holding the steps already seen.
 */
#include "OnboardingStepEvents.h"

#include <QSet>

using namespace Qt::StringLiterals;

QString onboardingStepEventName(int step)
{
    switch (step) {
    case 0: return u"onboarding.login"_s;
    case 1: return u"onboarding.welcome"_s;
    case 2: return u"onboarding.profession"_s;
    case 3: return u"onboarding.permissions"_s;
    case 4: return u"onboarding.practice"_s;
    case 5: return u"onboarding.voice_profile"_s;
    case 6: return u"onboarding.features"_s;
    case 8: return u"onboarding.email_collection"_s;
    case 9: return u"onboarding.done"_s;
    default: return {};
    }
}

void trackOnboardingStep(int step, const std::function<void(const QString &eventName)> &send)
{
    // Process-wide and main-thread only, like the windows that report into it.
    static QSet<int> reported;
    // The cast makes a negative step a huge number, so one comparison rejects both -1 and 10.
    if (static_cast<unsigned>(step) > 9u || reported.contains(step))
        return;
    // Step 7 is marked too, then stopped by its empty name.
    reported.insert(step);
    const QString name = onboardingStepEventName(step);
    if (!name.isEmpty() && send)
        send(name);
}
