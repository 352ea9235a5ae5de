#pragma once

#include <QObject>
#include <QString>

// A logind "delay" lock on sleep (org.freedesktop.login1.Manager.Inhibit("sleep", who, why,
// "delay") on the system bus). While it is held, logind announces a sleep with
// PrepareForSleep(true) (SystemSleep.h) and waits until the lock is released, at most its
// InhibitDelayMaxSec (5 s by default), before the computer sleeps. The lock is the file
// descriptor logind hands out: closing it releases the lock.
//
// Main thread; nothing blocks: the request is asynchronous, and a release that comes before
// logind's answer closes the descriptor as soon as the answer arrives. Without a system bus or
// logind nothing is held (one log line).
class SleepInhibitor final : public QObject
{
    Q_OBJECT
public:
    explicit SleepInhibitor(QObject *parent = nullptr);
    ~SleepInhibitor() override; // releases

    // Asks for the lock; nothing when it is held or asked for already.
    void acquire(const QString &why);
    // Releases the lock (or drops the request under way); safe to call more than once.
    void release();
    bool isHeld() const { return fd_ >= 0; }

signals:
    void heldChanged();

private:
    int fd_ = -1;
    bool wanted_ = false;
    bool asking_ = false;
};
