#pragma once

// Whether the onboarding flow still has to run. The marker ".onboarded" in the data folder
// (content "1") records that it ran; an installation that already holds "config.json",
// "stats.json" or "voice_profile.json" counts as onboarded and gets the marker written.
bool needsOnboarding();
// Writes the marker when onboarding is done.
void writeOnboardedFlag();
