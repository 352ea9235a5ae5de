#pragma once

// Helpers of the onboarding steps' session tests: the onboarding window on the session's X
// display with the program's real step services, and running the session's tools.
#include "WindowServices.h"
#include "OnboardingWindowController.h"
#include "SessionTools.h"
#include "TestEnvironment.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

// The onboarding window at `step` with the real services, shown and holding the keyboard.
inline std::unique_ptr<OnboardingWindowController> showOnboardingAt(int step, bool voiceProfileOnly = false)
{
    OnboardingWindowController::Params params;
    params.services = WindowServices::onboarding();
    auto controller = std::make_unique<OnboardingWindowController>(params);
    controller->show(step, voiceProfileOnly, true, {}, [] {});
    QQuickWindow *window = controller->window();
    EXPECT_TRUE(window && QTest::qWaitForWindowExposed(window));
    if (window) {
        window->requestActivate();
        EXPECT_TRUE(TestEnvironment::waitFor([window] { return QGuiApplication::focusWindow() == window; }));
    }
    return controller;
}

template<typename Model>
Model *stepModel(OnboardingWindowController &controller)
{
    Model *model = nullptr;
    TestEnvironment::waitFor([&] {
        model = controller.window() ? controller.window()->findChild<Model *>() : nullptr;
        return model != nullptr;
    });
    return model;
}
