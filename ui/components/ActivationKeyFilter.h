#pragma once

#include "ActivationKeys.h"

#include <QObject>

// The application's one filter of the keys that act on a focused control (ActivationKeys):
// every window of the program, QML or widgets, gets the same rule, whatever its own key
// handlers test. It watches the key and mouse button events as they reach a window (before the
// window hands them to its items or widgets) and the application's keyboard focus; key events
// that no keyboard made (a test's, the program's own: no native scan code) pass untouched.
// Installed once by UiEngine, which every window is made on. Main thread only.
class ActivationKeyFilter final : public QObject
{
public:
    // Installs the filter on the application once; later calls do nothing. Needs the
    // QGuiApplication.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ActivationKeyFilter();

    ActivationKeys keys_;
};
