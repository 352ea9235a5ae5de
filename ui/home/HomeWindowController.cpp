#include "HomeWindowController.h"

#include "ActivationPolicy.h"
#include "HomeWindowViewModel.h"
#include "TabNavigation.h"
#include "UiEngine.h"
#include "WindowCloseDelegate.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>

using namespace Qt::StringLiterals;

HomeWindowController::HomeWindowController(HomeServices services, TabNavigation *nav, QObject *parent)
    : QObject(parent), primaryScreen(&QGuiApplication::primaryScreen), services_(std::move(services)),
      nav_(nav ? *nav : TabNavigation::shared())
{
    // The application delegate (and so this controller) may outlive the application object; a
    // Qt Quick window must not: it goes while the application still runs.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { destroyWindow(); });
}

HomeWindowController::~HomeWindowController()
{
    destroyWindow();
}

void HomeWindowController::destroyWindow()
{
    // Hidden first: the pickers close their popups when their window hides, which gives the
    // popups' items back while the whole window is still alive.
    if (window_)
        window_->hide();
    delete window_.data();
    delete model_.data();
}

void HomeWindowController::show(std::optional<HomeTab> tab)
{
    if (tab)
        nav_.setSelectedTab(*tab);
    if (window_ && window_->visibility() != QWindow::Hidden) {
        if (window_->visibility() == QWindow::Minimized)
            window_->showNormal();
        window_->raise();
        window_->requestActivate();
        return;
    }
    build();
}

void HomeWindowController::close()
{
    if (window_)
        window_->close();
}

void HomeWindowController::build()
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
    // The closed window and its model go now: one settings model at a time.
    destroyWindow();
    window_ = window;
    model_ = model;

    window->setMinimumSize(QSize(kWidth, kHeight));
    window->setMaximumSize(QSize(kWidth, kHeight));
    WindowCloseDelegate::watch(window, services_.afterDelay);

    ActivationPolicy::set(ActivationPolicy::Policy::Regular);
    window->show();
    window->raise();
    window->requestActivate();
}
