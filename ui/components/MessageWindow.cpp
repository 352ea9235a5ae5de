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
    // A fixed size, the content's: the text's lines are known only once its layout has run
    // (the first frame's polish), so the size follows the content's until then, and the window
    // stays centred where windows may go.
    const auto fit = [guard] {
        if (!guard || !guard->rootObject())
            return;
        const QSize size = guard->rootObject()->size().toSize();
        if (size.isEmpty() || (guard->minimumSize() == size && guard->maximumSize() == size))
            return;
        guard->setMinimumSize(size);
        guard->setMaximumSize(size);
        guard->resize(size);
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            guard->setPosition(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
        }
    };
    if (QQuickItem *root = view->rootObject()) {
        QObject::connect(root, &QQuickItem::widthChanged, view, fit);
        QObject::connect(root, &QQuickItem::heightChanged, view, fit);
    }
    fit();
    if (QGuiApplication::platformName() == u"xcb")
        X11WindowHints::makeFixedDialog(view->winId());
    // Hidden by "OK" or closed by the window manager.
    QObject::connect(view, &QWindow::visibleChanged, view, [view](bool visible) {
        if (!visible)
            view->deleteLater();
    });
    WindowActivation::show(view, activation);
    return view;
}

} // namespace MessageWindow
