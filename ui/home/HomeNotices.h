#pragma once

#include <QList>
#include <QObject>
#include <QString>

// Notices for the user that no desktop notification server took (a plain window manager runs
// none): the main window shows the oldest at the top of its page area until the user closes
// it, and the next one after it. Whoever tells the user something posts here when the desktop
// did not take the notice; the window reads the board its services name. Main thread only.
class HomeNotices final : public QObject
{
    Q_OBJECT
public:
    struct Notice
    {
        QString summary;
        QString body;
    };

    using QObject::QObject;

    void post(const Notice &notice);
    // The oldest notice not yet closed, if any.
    bool isEmpty() const { return pending_.isEmpty(); }
    Notice first() const { return pending_.value(0); }
    // The user closed the oldest notice.
    void dismissFirst();

signals:
    void changed();

private:
    QList<Notice> pending_;
};
