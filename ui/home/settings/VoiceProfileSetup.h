#pragma once

#include <QPointer>

#include <functional>
#include <memory>

class OnboardingWindowController;

// The voice-profile recording that the Voice section opens: the onboarding window at its
// microphone step (5) in voice-profile-only mode, sign-in skipped.
//
// One recording window at a time: opening while its window is visible raises it instead of
// building a second one; the latest `finished` is the one called when the run ends. A run that
// ended (its window hidden) is replaced by a new controller on the next opening.
//
// Until the onboarding window has its voice-profile mode, this shows the onboarding skeleton.
// Main thread only.
class VoiceProfileSetup final
{
public:
    VoiceProfileSetup();
    ~VoiceProfileSetup();
    VoiceProfileSetup(const VoiceProfileSetup &) = delete;
    VoiceProfileSetup &operator=(const VoiceProfileSetup &) = delete;

    // The program's one, kept for the life of the process.
    static VoiceProfileSetup &shared();

    void open(std::function<void()> finished);

    // The current run's controller (tests).
    OnboardingWindowController *controller() const { return controller_.get(); }

private:
    std::unique_ptr<OnboardingWindowController> controller_;
    std::shared_ptr<std::function<void()>> finished_;
};
