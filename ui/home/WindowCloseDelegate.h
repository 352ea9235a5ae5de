#pragma once

#include <QList>

#include <functional>

class QObject;
class QWindow;

// The rule that hands the program back to the tray: 100 ms after the main window closes,
// when no window of ours is visible with a non-empty title, ActivationPolicy goes back to
// accessory. Windows without a title (the pill, cards, the borderless onboarding window, the
// sign-in window) do not hold the regular policy. Main thread only.
namespace WindowCloseDelegate {

inline constexpr int kIdleCheckDelayMs = 100;

using AfterDelay = std::function<void(int delayMs, const QObject *context, std::function<void()> work)>;

// Schedules restoreAccessoryPolicyIfIdle() kIdleCheckDelayMs after each time `window` is hidden.
void watch(QWindow *window, const AfterDelay &afterDelay);

// Accessory when none of `windows` is visible with a non-empty title; else nothing changes.
void restoreAccessoryPolicyIfIdle(const QList<QWindow *> &windows);
// Over the application's top-level windows.
void restoreAccessoryPolicyIfIdle();

} // namespace WindowCloseDelegate
