#pragma once

#include "SetAsideFiles.h"

#include <QObject>
#include <QString>

class DesktopNotifications;
class HomeNotices;

// Tells the user, once for each file, that one of their stores was set aside because it could
// not be read (SetAsideFiles): a desktop notification that says what was reset and names the
// file that keeps the old contents. The log has the technical reason. Where no notification
// server takes the notice (a plain window manager runs none), the main window shows it: it is
// posted to unheard(), the board the main window's services name.
//
// While it lives it is the one SetAsideFiles listener. The program's entry makes it before
// anything loads a store, so files set aside at start are told of too (they wait for it).
// Main thread only.
class SetAsideNotifier final : public QObject
{
    Q_OBJECT
public:
    struct Text {
        QString summary;
        QString body;
    };

    explicit SetAsideNotifier(QObject *parent = nullptr);
    ~SetAsideNotifier() override;

    // What the user reads for one notice; every text of this notifier is here.
    static Text textFor(const SetAsideFiles::Notice &notice);

    // The notices no notification server took, for the main window. Made on first use, on the
    // main thread; lives until the process ends.
    static HomeNotices &unheard();

private:
    void show(const SetAsideFiles::Notice &notice);

    DesktopNotifications *notifications_;
};
