#pragma once

#include "OnboardingStepPorts.h"

// The real services behind the onboarding steps: SystemPermissions, the desktop's sound
// settings, the default microphone, the voice-profile builder, the shared Transcriber, the
// interface sounds and the profession data.
OnboardingStepPorts makeOnboardingStepPorts();
