#pragma once

#include "OnboardingViewModel.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QQuickWindow;

// The onboarding window, made on the program's QML engine. show() makes it (or shows the one
// there is again, with the new inputs); finishing hides it and then calls onFinish once.
// Main thread only.
class OnboardingWindowController final : public QObject
{
public:
    explicit OnboardingWindowController(QObject *parent = nullptr);
    ~OnboardingWindowController() override;

    void show(bool skipLogin, std::function<void()> onFinish);
    // Brings the window to the front and gives it the keyboard.
    void raise();

    QQuickWindow *window() const { return window_; }
    OnboardingViewModel *model() const { return model_; }

private:
    QPointer<QQuickWindow> window_;
    QPointer<OnboardingViewModel> model_;
};
