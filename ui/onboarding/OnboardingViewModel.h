#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

// What the onboarding window's view binds. For now one page: "Get started" completes the
// onboarding. Main thread only.
class OnboardingViewModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by OnboardingWindowController")

public:
    // `skipLogin`: an account is signed in already, so finishing does not make a guest.
    // `onFinish` runs once, after the markers are written.
    OnboardingViewModel(bool skipLogin, std::function<void()> onFinish, QObject *parent = nullptr);

    // "Get started": the guest marker (unless signed in), then the ".onboarded" marker, then
    // onFinish. Later calls do nothing.
    Q_INVOKABLE void finish();
    // The window is shown again: the new inputs replace the old ones, finishing is possible again.
    void restart(bool skipLogin, std::function<void()> onFinish);

private:
    bool skipLogin_;
    std::function<void()> onFinish_;
};
