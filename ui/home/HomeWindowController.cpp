#include "HomeWindowController.h"

#include "ActivationPolicy.h"
#include "HomeWindowViewModel.h"
#include "TabNavigation.h"
#include "UiEngine.h"
#include "WindowCloseDelegate.h"
#include "WindowActivation.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

HomeWindowController::HomeWindowController(HomeServices services, TabNavigation *nav, QObject *parent)
    : QObject(parent), primaryScreen(&QGuiApplication::primaryScreen), services_(std::move(services)),
      nav_(nav ? *nav : TabNavigation::shared())
{
    // The application delegate (and so this controller) may outlive the application object; a
    // Qt Quick window must not: it goes while the application still runs.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { destroyWindow(Drop::Now); });
}

HomeWindowController::~HomeWindowController()
{
    // The controller is let go from inside the window too ("Sign out" in the Account
    // section): while the event loop runs, one of the window's handlers may be under way, so
    // the window goes once control is back in the loop. Outside it (the end of the program, a
    // test's teardown) nothing of the window runs, and it goes at once.
    destroyWindow(QThread::currentThread()->loopLevel() > 0 ? Drop::AfterHandler : Drop::Now);
}

void HomeWindowController::destroyWindow(Drop when)
{
    // Hidden first: the pickers close their popups when their window hides, which gives the
    // popups' items back while the whole window is still alive.
    if (window_)
        window_->hide();
    if (when == Drop::AfterHandler) {
        // Posted in this order, so the window goes before the model its bindings read.
        if (window_)
            window_->deleteLater();
        if (model_)
            model_->deleteLater();
        window_ = nullptr;
        model_ = nullptr;
        return;
    }
    delete window_.data();
    delete model_.data();
}

void HomeWindowController::show(std::optional<HomeTab> tab, Activation activation)
{
    if (tab)
        nav_.setSelectedTab(*tab);
    if (window_ && window_->visibility() != QWindow::Hidden) {
        if (activation == Activation::LeaveFocus)
            return; // it is up already; the user's window keeps the keyboard
        if (window_->visibility() == QWindow::Minimized)
            window_->showNormal();
        window_->raise();
        window_->requestActivate();
        return;
    }
    build(activation);
}

void HomeWindowController::close()
{
    if (window_)
        window_->close();
}

void HomeWindowController::build(Activation activation)
{
    QScreen *screen = primaryScreen ? primaryScreen() : nullptr;
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QRect frame(area.x() + (area.width() - kWidth) / 2, area.y() + (area.height() - kHeight) / 2, kWidth,
                      kHeight);

    QPointer<HomeWindowController> self(this);
    auto *model = new HomeWindowViewModel(
        services_, nav_,
        {.start = [self] { if (self && self->onStartMeeting) self->onStartMeeting(); },
         .stop = [self] { if (self && self->onStopMeeting) self->onStopMeeting(); }});
    QQuickWindow *window = UiEngine::shared().createWindow(UiEngine::qmlUrl(u"home/HomeWindow.qml"_s), model,
                                                           {.geometry = frame, .sticky = false, .alpha = false});
    if (!window) {
        delete model;
        return;
    }
    // The closed window and its model go now: one settings model at a time. No handler of a
    // hidden window runs.
    destroyWindow(Drop::Now);
    window_ = window;
    model_ = model;

    window->setMinimumSize(QSize(kWidth, kHeight));
    window->setMaximumSize(QSize(kWidth, kHeight));
    WindowCloseDelegate::watch(window, services_.afterDelay);

    keepFrameOnScreen(window, screen->availableGeometry());

    ActivationPolicy::set(ActivationPolicy::Policy::Regular);
    WindowActivation::show(window, activation);
}

void HomeWindowController::keepFrameOnScreen(QQuickWindow *window, const QRect &free)
{
    // On a screen hardly larger than the window (1024 x 600) the window manager's frame does not
    // fit: centred, the title bar lies above the screen, and moved down, the window's bottom
    // (the sidebar's "Sign in") lies below it. The frame's size is known once the window manager
    // has framed the window, which it has by the first frame: the window then shrinks to what
    // the screen leaves inside its frame (its pages scroll or shrink), and the frame is moved into
    // the part of the screen windows may take.
    auto connection = std::make_shared<QMetaObject::Connection>();
    QPointer<QQuickWindow> guard(window);
    *connection = connect(window, &QQuickWindow::frameSwapped, this, [guard, connection, free] {
        QObject::disconnect(*connection);
        if (!guard)
            return;
        const QMargins margins = guard->frameMargins();
        const QSize fits(std::min(kWidth, free.width() - margins.left() - margins.right()),
                         std::min(kHeight, free.height() - margins.top() - margins.bottom()));
        if (fits != guard->size() && fits.width() >= kMinimumWidth && fits.height() >= kMinimumHeight) {
            guard->setMinimumSize(fits);
            guard->setMaximumSize(fits);
            guard->resize(fits);
        }
        const QSize frame = guard->size().grownBy(margins);
        const QPoint corner = guard->frameGeometry().topLeft();
        const int x = std::max(free.left(), std::min(corner.x(), free.right() + 1 - frame.width()));
        const int y = std::max(free.top(), std::min(corner.y(), free.bottom() + 1 - frame.height()));
        if (QPoint(x, y) != corner)
            guard->setFramePosition(QPoint(x, y));
    }, Qt::QueuedConnection);
}
