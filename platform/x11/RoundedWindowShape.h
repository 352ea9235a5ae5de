#pragma once

#include <functional>

class QSize;
class QWindow;

// The rounded outline of a frameless window (pill, cards) as the window's own shape where no
// compositor runs. Without a compositor the see-through corners of a window with an alpha
// channel are drawn black; with the shape (X Shape extension, through QWindow::setMask) they
// are not part of the window, and what lies behind shows. Where a compositor runs nothing is
// changed: the alpha channel already draws the corners, smoothly.
namespace RoundedWindowShape {

// `radius` gives the corner radius for a window size. The shape follows later resizes. Call
// on the main thread, before or after the window is shown; does nothing off X11.
void apply(QWindow *window, std::function<double(const QSize &)> radius);
void apply(QWindow *window, double radius);

// True when a compositing manager holds the _NET_WM_CM_S<screen> selection of $DISPLAY.
bool compositorRunning();

} // namespace RoundedWindowShape
