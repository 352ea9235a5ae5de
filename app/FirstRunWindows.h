#pragma once

#include "ShellPorts.h"

#include <QPointer>
#include <QWidget>

class QTabWidget;

// The least the shell needs of the onboarding and main windows until the full ones replace
// them: each opens, says what it is and reports back through the shell's callbacks.

// One page: "Get started" completes onboarding (as a guest when there is no account yet).
class FirstRunOnboardingWindow final : public ShellOnboardingWindow
{
public:
    FirstRunOnboardingWindow();
    ~FirstRunOnboardingWindow() override;
    void show(int initialStep, bool voiceProfileOnly, bool skipLogin, LoginCallback onLogin,
              std::function<void()> onFinish) override;
    void raise() override;
    QWidget *window() const { return window_; }
    // The "Get started" button's action.
    void finish();

private:
    QPointer<QWidget> window_;
    bool skipLogin_ = false;
    std::function<void()> onFinish_;
};

// The main window's five pages, empty.
class FirstRunHomeWindow final : public ShellHomeWindow
{
public:
    ~FirstRunHomeWindow() override;
    void show(Tab tab) override;
    void close() override;
    QWidget *window() const;
    int currentTab() const;

private:
    QPointer<QTabWidget> tabs_;
};
