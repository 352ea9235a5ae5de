#pragma once

#include "ActivationKeys.h"

#include <QObject>

#include <utility>

class QKeyEvent;

// The application's one filter of the keys that act on a focused control (ActivationKeys):
// every window of the program, QML or widgets, gets the same rule, whatever its own key
// handlers test. Installed once by UiEngine, which every window is made on. Main thread only.
//
// It judges a key event as the window receives it, before the window hands it to its items or
// widgets: a filter on each window that keys go to, so that it runs after the accessibility
// bridge's filter on the application (which, while an assistive program listens, holds each
// key event back and delivers a copy later) and sees every key event exactly once. What the
// event does not tell reliably (the server's time, whether a press is the server's repeat) is
// the X server's own account of it (X11KeyStream). Key events that no keyboard made (a test's,
// the program's own: no native scan code) pass untouched. Mouse buttons and the application's
// keyboard focus are watched on the application.
class ActivationKeyFilter final : public QObject
{
public:
    // Installs the filter on the application once; later calls do nothing. Needs the
    // QGuiApplication.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The filter installed on each window a key event goes to.
    class WindowKeys final : public QObject
    {
    public:
        explicit WindowKeys(ActivationKeyFilter &owner) : owner_(owner) {}

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override;

    private:
        ActivationKeyFilter &owner_;
    };

    ActivationKeyFilter();
    // Whether `key`, as its window receives it, must not reach the window's controls.
    bool drop(const QKeyEvent &key);

    ActivationKeys keys_;
    WindowKeys windowKeys_{*this};
    std::pair<int, ActivationKeys::Drop> lastDropped_{0, ActivationKeys::Drop::None}; // the last key judged
};
