#pragma once

// Helpers of the onboarding steps' session tests: the onboarding window on the session's X
// display with the program's real step services, and running the session's tools.
#include "WindowServices.h"
#include "OnboardingWindowController.h"
#include "TestEnvironment.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

inline bool runTool(const QString &program, const QStringList &arguments,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted())
        return false;
    TestEnvironment::waitFor([&] { return process.state() == QProcess::NotRunning; }, timeout);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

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
