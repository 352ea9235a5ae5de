#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QThread>

// Hands `object`, made on another thread, to the main thread with its children, so that its
// timers, sockets and connections run in the main event loop rather than in a pool thread that
// has none. Every long-lived QObject singleton passes through it where it is made: whoever asks
// first (a start-up task on the pool, say), the object belongs to the main thread. Call it on the
// thread that made the object, before anything else uses it; on the main thread, or without an
// application object, nothing happens.
template<typename T>
T *madeForMain(T *object)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (object && app && object->thread() != app->thread())
        object->moveToThread(app->thread());
    return object;
}
