#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

// What Qt's accessibility bridge does while an assistive program listens: each key event from
// the server is held back for a round trip over the bus, then a copy without its time is posted.
// Installed as an event filter on a window or on the application.
class LikeTheAccessibilityBridge final : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        using namespace std::chrono_literals;
        if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || !event->spontaneous())
            return false;
        const auto *key = static_cast<const QKeyEvent *>(event);
        auto *copy = new QKeyEvent(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                                   key->nativeVirtualKey(), key->nativeModifiers(), key->text(),
                                   key->isAutoRepeat(), key->count());
        QTimer::singleShot(40ms, watched, [target = QPointer<QObject>(watched), copy] {
            if (target)
                QCoreApplication::postEvent(target, copy);
            else
                delete copy;
        });
        return true;
    }
};
