#pragma once

#include <QString>

// The onboarding's markers in the data folder. Only their presence carries meaning; each holds
// the single byte "1".
//
// ".onboarded": present once the user finished onboarding (the done step) or signed in with
// Google, so that a later launch skips the onboarding screens.
//
// ".onboarding_started": written by needsOnboarding() for a new installation and removed by
// finishOnboardingRun() when the run reaches its end. While it exists the onboarding has not
// been completed, whatever other files an interrupted run left behind (the settings file the
// language step saves, the voice profile, the ".onboarded" that a Google sign-in writes).
//
// Main thread only (launch, the done step, the Google sign-in's completion).
const QString &onboardedFlagPath();
const QString &onboardingStartedPath();

// Writes ".onboarded" when it does not exist yet and logs "[Murmo] Onboarding flag written at
// <path>"; does nothing (and logs nothing) when it exists. Errors are ignored; the line is
// logged even when the write failed.
void writeOnboardedFlag();

// Whether the onboarding flow still has to run. Call at launch before anything creates a file
// in the data folder:
// - ".onboarding_started" exists: true (an earlier run was interrupted);
// - ".onboarded" exists: false;
// - an existing installation ("config.json", "stats.json" or "voice_profile.json" in the data
//   folder): writes ".onboarded" without a log line, false;
// - otherwise (a new installation): writes ".onboarding_started", true.
// A home folder that cannot be written gives true on every launch.
bool needsOnboarding();

// The run reached its end ("Start dictating"): removes ".onboarding_started". Errors are ignored.
void finishOnboardingRun();
