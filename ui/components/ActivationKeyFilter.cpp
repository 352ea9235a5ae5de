#include "ActivationKeyFilter.h"

#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include <tuple>

namespace {

// Whether the focused control takes typed text, and over several lines.
std::pair<bool, bool> focusedTextEntry()
{
    QObject *focus = QGuiApplication::focusObject();
    if (!focus)
        return {false, false};
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(focus, &query);
    if (!query.value(Qt::ImEnabled).toBool())
        return {false, false};
    return {true, focus->inherits("QQuickTextEdit") || focus->inherits("QTextEdit") || focus->inherits("QPlainTextEdit")};
}

} // namespace

void ActivationKeyFilter::install()
{
    static ActivationKeyFilter *filter = nullptr;
    if (filter || !qGuiApp)
        return;
    filter = new ActivationKeyFilter;
    filter->setParent(qGuiApp);
}

ActivationKeyFilter::ActivationKeyFilter()
{
    qGuiApp->installEventFilter(this);
    connect(qGuiApp, &QGuiApplication::focusObjectChanged, this, [this] { keys_.focusMoved(); });
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] { keys_.windowChanged(); });
}

bool ActivationKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    // An event reaches the window first, then its items or widgets: only the first is counted.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto *key = static_cast<const QKeyEvent *>(event);
        // Keys the program or a test made itself carry no scan code of the keyboard: taken as
        // they come (their time stamps are no server's).
        if (!watched->isWindowType() || key->nativeScanCode() == 0)
            break;
        ActivationKeys::KeyEvent seen{.qtKey = key->key(),
                                      .pressed = event->type() == QEvent::KeyPress,
                                      .autoRepeat = key->isAutoRepeat(),
                                      .timestamp = key->timestamp()};
        if (ActivationKeys::activates(seen.qtKey))
            std::tie(seen.textEntry, seen.multiLine) = focusedTextEntry();
        return keys_.drop(seen);
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        if (watched->isWindowType())
            keys_.input(static_cast<const QMouseEvent *>(event)->timestamp(), event->type() == QEvent::MouseButtonPress);
        break;
    default:
        break;
    }
    return false;
}
