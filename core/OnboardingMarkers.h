#pragma once

#include <QString>

// The marker ".onboarded" in the data folder (content "1"): present once the user finished
// onboarding or signed in, so that a later launch skips the onboarding screens.
const QString &onboardedFlagPath();

// Writes the marker when it does not exist yet and logs "[Murmo] Onboarding flag written at
// <path>"; does nothing when it exists. Errors are ignored.
void writeOnboardedFlag();

// Whether the onboarding flow still has to run. An installation that already holds
// "config.json", "stats.json" or "voice_profile.json" counts as onboarded and gets the marker.
bool needsOnboarding();
