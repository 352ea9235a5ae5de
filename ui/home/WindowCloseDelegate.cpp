/*
 * Returns the program to the accessory policy once a watched window has been hidden and no titled
 * window is left visible. The windows are looked at when the delay ends, so one opened meanwhile
 * still counts.
 */
#include "WindowCloseDelegate.h"

#include "ActivationPolicy.h"

#include <QGuiApplication>
#include <QWindow>

namespace WindowCloseDelegate {

void watch(QWindow *window, const AfterDelay &afterDelay)
{
    // `afterDelay` is copied into the handler, since the caller's reference need not last until
    // the window hides.
    QObject::connect(window, &QWindow::visibleChanged, window, [afterDelay](bool visible) {
        if (visible)
            return;
        // The check outlives the window: the context is the application.
        afterDelay(kIdleCheckDelayMs, QCoreApplication::instance(), [] { restoreAccessoryPolicyIfIdle(); });
    });
}

void restoreAccessoryPolicyIfIdle(const QList<QWindow *> &windows)
{
    for (QWindow *window : windows) {
        if (window && window->isVisible() && !window->title().isEmpty())
            return;
    }
    ActivationPolicy::set(ActivationPolicy::Policy::Accessory);
}

void restoreAccessoryPolicyIfIdle()
{
    restoreAccessoryPolicyIfIdle(QGuiApplication::topLevelWindows());
}

} // namespace WindowCloseDelegate
