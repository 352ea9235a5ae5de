/*
 * Runs one voice-profile recording at a time in an onboarding window. The controller's end-of-run
 * callback reaches the caller's function through a weak pointer to finished_, so what finished_
 * holds decides who is told.
 */
#include "VoiceProfileSetup.h"

#include "OnboardingWindowController.h"

#include <QQuickWindow>

VoiceProfileSetup::VoiceProfileSetup() = default;
VoiceProfileSetup::~VoiceProfileSetup() = default;

VoiceProfileSetup &VoiceProfileSetup::shared()
{
    static VoiceProfileSetup setup;
    return setup;
}

void VoiceProfileSetup::open(std::function<void()> finished)
{
    // Assigning into the existing function object, not replacing the shared pointer, lets the
    // running window's callback find the new one.
    if (controller_ && controller_->window() && controller_->window()->isVisible()) {
        *finished_ = std::move(finished);
        controller_->raise();
        return;
    }
    // A fresh object expires the previous run's weak pointer, so a late report from that run
    // cannot call the new function.
    finished_ = std::make_shared<std::function<void()>>(std::move(finished));
    controller_ = std::make_unique<OnboardingWindowController>();
    std::weak_ptr<std::function<void()>> report = finished_;
    // The microphone choice, the practice and then the voice profile, which ends the run.
    controller_->show(/*initialStep=*/5, /*voiceProfileOnly=*/true, /*skipLogin=*/true, {}, [report] {
        if (auto callback = report.lock(); callback && *callback)
            (*callback)();
    });
}
