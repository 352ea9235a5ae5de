#include "ActivationKeyFilter.h"

#include "AppLog.h"
#include "X11KeyStream.h"

#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QKeySequence>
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

// The keypad's Enter reaches every control as Return: a control that takes Return (every
// button does, and a form's last field) takes Enter alike, without a handler of its own.
// QKeyEvent has no setter; its key is a protected member, reached the standard way.
struct KeyRewrite : QKeyEvent
{
    static void toReturn(QKeyEvent &event)
    {
        if (event.key() == Qt::Key_Enter)
            event.*(&KeyRewrite::m_key) = Qt::Key_Return;
    }
};

} // namespace

void ActivationKeyFilter::install()
{
    static ActivationKeyFilter *filter = nullptr;
    if (filter || !qGuiApp)
        return;
    // Before any window takes the keyboard: the server sends repeats as presses from here on.
    const X11KeyStream &stream = X11KeyStream::shared();
    if (stream.active() && !stream.detectableRepeat())
        appLog(QStringLiteral("[Murmo] X11: the server refused detectable auto-repeat (XkbPerClientFlags); "
                              "a held key's repeats are told by their time stamps"));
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
    case QEvent::KeyRelease:
        // Judged by the window's own filter, which runs after every filter of the application
        // (installing it again only puts it first among the window's).
        if (watched->isWindowType())
            watched->installEventFilter(&windowKeys_);
        break;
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

bool ActivationKeyFilter::WindowKeys::eventFilter(QObject *, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    KeyRewrite::toReturn(*static_cast<QKeyEvent *>(event));
    return owner_.drop(*static_cast<const QKeyEvent *>(event));
}

bool ActivationKeyFilter::drop(const QKeyEvent &key)
{
    // Keys the program or a test made itself carry no scan code of the keyboard: taken as they
    // come (their time stamps are no server's).
    if (key.nativeScanCode() == 0)
        return false;
    const bool pressed = key.type() == QEvent::KeyPress;
    // Every key event is matched with the server's, so that none is left behind for the next.
    const auto told = X11KeyStream::shared().take(key.nativeScanCode(), pressed, key.timestamp());
    ActivationKeys::KeyEvent seen{.qtKey = key.key(),
                                  .pressed = pressed,
                                  .autoRepeat = key.isAutoRepeat() || (told && told->repeat),
                                  .timestamp = key.timestamp() != 0 ? key.timestamp() : told ? told->time : 0};
    if (ActivationKeys::activates(seen.qtKey))
        std::tie(seen.textEntry, seen.multiLine) = focusedTextEntry();
    const ActivationKeys::Drop reason = keys_.drop(seen);
    // Each key event kept from a window, with the reason, in the program's log: "my Return did
    // nothing" is answered from the file a user is sent to. Only the four keys that act are ever
    // kept, never a typed character, and a run of drops of one key for one reason (a held key's
    // repeats and its release) is one line.
    const std::pair<int, ActivationKeys::Drop> run{seen.qtKey, reason};
    if (reason != ActivationKeys::Drop::None && run != lastDropped_)
        appLog(QStringLiteral("[Murmo] Key %1 %2 dropped: %3")
                   .arg(QKeySequence(seen.qtKey).toString(), pressed ? QStringLiteral("press") : QStringLiteral("release"),
                        QLatin1String(ActivationKeys::said(reason))));
    lastDropped_ = run;
    return reason != ActivationKeys::Drop::None;
}
