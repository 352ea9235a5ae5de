#pragma once

#include "OnboardingServices.h"
#include "OnboardingViewModel.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

class QQuickWindow;

// The onboarding window: frameless, 560 x 720, centred on the primary screen, rounded (radius
// 10, see-through outside) where a compositor runs and square in the backdrop's colour where
// none runs, moved by dragging its background. Its content is OnboardingView.qml over an
// OnboardingViewModel (ui/onboarding/OnboardingSteps.h says how the steps are hosted).
//
// show(): while the window of this controller is visible, only raises it (the running flow
// keeps its step, flags and callbacks). Otherwise it makes a new window with a fresh state,
// switches the activation policy to regular and shows it at the first step.
//
// The finish wrapper that the steps end the run with (OnboardingState::finish) runs once per
// window, however many clicks arrive while a step leaves: it hides the window, forgets it (the
// window is deleted once control is back in the event loop), switches the activation policy to
// accessory and then calls the caller's onFinish.
//
// A close from the window manager (Alt+F4): in a voice-profile-only run it is the run's Cancel
// (the finish wrapper); in any other run nothing has been completed, and it quits the program.
//
// Return, Enter and Space act once per press and only on a step that has arrived, as in every
// window (ActivationKeyFilter): a double press or a key held down moves on by one step.
//
// Qt's text fields handle Ctrl+V/C/X/A themselves; there is no application-wide key filter
// (a second handler would paste twice). Main thread only.
class OnboardingWindowController final : public QObject
{
public:
    using LoginCallback = OnboardingState::LoginCallback;

    struct Params
    {
        OnboardingServices services; // filled by app/WindowServices
        // The primary screen's available geometry (without the panels) in the virtual desktop;
        // nothing when there is none.
        std::function<std::optional<QRect>()> primaryScreen;
        // Ends the program (the window manager closed a first-run window).
        std::function<void()> quit;
    };

    explicit OnboardingWindowController(QObject *parent = nullptr);
    explicit OnboardingWindowController(Params params, QObject *parent = nullptr);
    ~OnboardingWindowController() override;

    void show(int initialStep, bool voiceProfileOnly, bool skipLogin, LoginCallback onLogin,
              std::function<void()> onFinish);
    // Brings the window to the front and gives it the keyboard.
    void raise();

    // The window until its run finishes, else null (tests look at it).
    QQuickWindow *window() const { return window_; }
    OnboardingViewModel *model() const { return model_; }

    static constexpr int windowWidth = 560;
    static constexpr int windowHeight = 720;
    // Centred on `screen` (the available geometry), its origin included. On a screen lower
    // than 720 the window is as high as the screen and its content scrolls.
    static QRect windowGeometry(const QRect &screen);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void finish(QQuickWindow *window, const std::function<void()> &onFinish);

    Params params_;
    QPointer<QQuickWindow> window_;
    QPointer<OnboardingViewModel> model_;
    bool voiceProfileOnly_ = false;
};
