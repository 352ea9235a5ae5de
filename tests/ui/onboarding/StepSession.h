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
#include <functional>
#include <memory>
#include <optional>

struct OnboardingWindowOptions
{
    bool voiceProfileOnly = false;
    bool skipLogin = true; // false: step 0 shows the login step
    // The screen's available geometry the window is placed on (a lower one makes a lower
    // window); the session's primary screen when none.
    std::optional<QRect> screen;
    std::function<void()> onFinish = [] {};
};

// The onboarding window at `step` with the real services, shown and holding the keyboard.
inline std::unique_ptr<OnboardingWindowController> showOnboardingAt(int step, OnboardingWindowOptions options)
{
    OnboardingWindowController::Params params;
    params.services = WindowServices::onboarding();
    if (options.screen)
        params.primaryScreen = [screen = *options.screen] { return std::optional<QRect>(screen); };
    auto controller = std::make_unique<OnboardingWindowController>(params);
    controller->show(step, options.voiceProfileOnly, options.skipLogin, {}, options.onFinish);
    QQuickWindow *window = controller->window();
    EXPECT_TRUE(window && QTest::qWaitForWindowExposed(window));
    if (window) {
        window->requestActivate();
        EXPECT_TRUE(TestEnvironment::waitFor([window] { return QGuiApplication::focusWindow() == window; }));
    }
    return controller;
}

inline std::unique_ptr<OnboardingWindowController> showOnboardingAt(int step, bool voiceProfileOnly = false)
{
    return showOnboardingAt(step, OnboardingWindowOptions{.voiceProfileOnly = voiceProfileOnly});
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
