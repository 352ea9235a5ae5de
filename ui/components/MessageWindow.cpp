#include "MessageWindow.h"

#include "UiEngine.h"
#include "WarmPalette.h"
#include "X11WindowHints.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace MessageWindow {

QQuickView *show(const MessageViewModel::Content &content, Activation activation)
{
    QQuickView *view = UiEngine::shared().createView();
    view->setFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    view->setTitle(content.title);
    view->setColor(WarmPalette::canvas());
    view->setResizeMode(QQuickView::SizeViewToRootObject);
    QPointer<QQuickView> guard(view);
    // "OK" is a handler inside the window: the window is hidden, and goes once control is back
    // in the event loop (below).
    auto *model = new MessageViewModel(
        content,
        [guard] {
            if (guard)
                guard->hide();
        },
        [](const QString &url) { QDesktopServices::openUrl(QUrl(url)); }, view);
    if (!UiEngine::shared().loadView(view, UiEngine::qmlUrl(u"components/MessageWindow.qml"_s), model)) {
        delete view;
        return nullptr;
    }
    const QSize size = view->rootObject() ? view->rootObject()->size().toSize() : QSize(400, 160);
    view->resize(size);
    view->setMinimumSize(size);
    view->setMaximumSize(size);
    if (QGuiApplication::platformName() == u"xcb")
        X11WindowHints::makeFixedDialog(view->winId());
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        view->setPosition(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
    }
    // Hidden by "OK" or closed by the window manager.
    QObject::connect(view, &QWindow::visibleChanged, view, [view](bool visible) {
        if (!visible)
            view->deleteLater();
    });
    WindowActivation::show(view, activation);
    return view;
}

} // namespace MessageWindow
