#include "RoundedWindowShape.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QWindow>

#include <X11/Xlib.h>

#include <string>

namespace RoundedWindowShape {

namespace {

QRegion roundedRegion(const QSize &size, double radius)
{
    if (size.isEmpty())
        return {};
    // Hard edges: a shape pixel is in or out. The card's own anti-aliased edge is drawn inside.
    QBitmap bitmap(size);
    bitmap.fill(Qt::color0);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
    painter.drawPath(path);
    painter.end();
    return QRegion(bitmap);
}

} // namespace

bool compositorRunning()
{
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(dpy));
    const Atom selection = XInternAtom(dpy, name.c_str(), False);
    const bool running = XGetSelectionOwner(dpy, selection) != None;
    XCloseDisplay(dpy);
    return running;
}

void apply(QWindow *window, std::function<double(const QSize &)> radius)
{
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // Asked once per process: a compositor that starts later draws the corners anyway, and
    // the shape then only trims pixels that were transparent.
    static const bool compositor = compositorRunning();
    if (compositor)
        return;
    auto reshape = [window, radius] { window->setMask(roundedRegion(window->size(), radius(window->size()))); };
    reshape();
    QObject::connect(window, &QWindow::widthChanged, window, reshape);
    QObject::connect(window, &QWindow::heightChanged, window, reshape);
}

void apply(QWindow *window, double radius)
{
    apply(window, [radius](const QSize &) { return radius; });
}

} // namespace RoundedWindowShape
