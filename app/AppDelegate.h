#pragma once

#include <QObject>

// The one central controller of the program. The entry creates exactly one, before the event
// loop starts, and keeps it for the life of the process; launch starts from
// applicationDidFinishLaunching(), called from the running loop.
class AppDelegate final : public QObject
{
    Q_OBJECT
public:
    AppDelegate() = default;

public slots:
    void applicationDidFinishLaunching();
};
