#pragma once

#include <QString>

#include <functional>

// Reports to the backend which onboarding steps this process reached: POST "/event" with the
// step's event name, each step at most once per process (the set of reported steps outlives
// every onboarding window, so a run after a sign-out reports only steps not reported before).
//
// The names, by step: 0 "onboarding.login", 1 "onboarding.welcome", 2 "onboarding.profession",
// 3 "onboarding.permissions", 4 "onboarding.practice", 5 "onboarding.voice_profile",
// 6 "onboarding.features", 8 "onboarding.email_collection", 9 "onboarding.done". The names are
// the backend's and are sent as paired here, whatever the step shows; 7, negative numbers and
// numbers above 9 send nothing. A step is marked reported before anything is sent, so a failed
// send is never repeated.
//
// `send` receives the event name and must not block (it starts the request and returns).
// Main thread only.
void trackOnboardingStep(int step, const std::function<void(const QString &eventName)> &send);

// The event name of a step, empty for a step that sends nothing.
QString onboardingStepEventName(int step);
