#pragma once

#include "HomeServices.h"
#include "HomeTab.h"
#include "HomeWindowViewModel.h"
#include "WindowActivation.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

class QQuickWindow;
class QScreen;
class TabNavigation;

// The main window's owner, held by the application delegate (at most one; released on
// sign-out). The window is 880 x 600, fixed, titled "Orvella" with the window manager's
// decorations, centred on the primary screen; where the screen cannot hold that and the frame
// (1024 x 600), it is as large as the screen leaves, and its pages scroll or shrink.
//
// show(tab):
// 1. A given tab is selected first, in every case (also when nothing is shown).
// 2. A window that is still shown (minimised too) is restored (showNormal), raised and given
//    the keyboard; nothing is rebuilt, so two settings models never coexist. With LeaveFocus
//    (a window opening by itself, WindowActivation.h) a shown window is left as it is.
// 3. Otherwise a new window with a new HomeWindowViewModel (and so a new settings model that reads
//    Config afresh) is built, centred on the primary screen's full geometry (then moved, with
//    its title bar, into the part windows may take where it would reach past it); with no
//    screen nothing is shown. The previous (closed) window is deleted. ActivationPolicy becomes
//    regular; 100 ms after the window closes it goes back to accessory unless another titled
//    window of ours is visible (WindowCloseDelegate). It takes the keyboard unless
//    `activation` is LeaveFocus.
//
// The pages' meeting buttons run onStartMeeting / onStopMeeting as they are when pressed.
// Destroying the controller hides its window; while the event loop runs, the window is deleted
// once control is back in the loop (the controller may be let go from one of the window's own
// handlers, as "Sign out" does). Main thread only.
class HomeWindowController final : public QObject
{
    Q_OBJECT

public:
    static constexpr int kWidth = 880;
    static constexpr int kHeight = 600;
    // The least the window shrinks to where the screen is smaller than the window and its frame.
    static constexpr int kMinimumWidth = 640;
    static constexpr int kMinimumHeight = 400;

    // `nav` null: TabNavigation::shared().
    explicit HomeWindowController(HomeServices services, TabNavigation *nav = nullptr, QObject *parent = nullptr);
    ~HomeWindowController() override;

    std::function<void()> onStartMeeting;
    std::function<void()> onStopMeeting;
    // The screen a new window is centred on (null: none, nothing is shown). Tests replace it.
    std::function<QScreen *()> primaryScreen;

    void show(std::optional<HomeTab> tab, Activation activation = Activation::TakeFocus);
    void close();

    QQuickWindow *window() const { return window_; }
    HomeWindowViewModel *model() const { return model_; }

private:
    enum class Drop { Now, AfterHandler };

    void build(Activation activation);
    void keepFrameOnScreen(QQuickWindow *window, const QRect &free);
    void destroyWindow(Drop when);

    const HomeServices services_;
    TabNavigation &nav_;
    QPointer<QQuickWindow> window_;
    QPointer<HomeWindowViewModel> model_;
};
