/*
 * Takes and drops logind's sleep lock through three pieces of state: the descriptor held, whether
 * the lock is still wanted, and whether a request is under way. acquire() sends the request, and
 * its reply handler settles the answer against what release() has said meanwhile, so at most one
 * descriptor is held at a time.
 */
#include "SleepInhibitor.h"

#include "AppLog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

SleepInhibitor::SleepInhibitor(QObject *parent) : QObject(parent) {}

SleepInhibitor::~SleepInhibitor()
{
    // A request still open ends with its watcher, a child of this object, so only a held
    // descriptor needs closing.
    if (fd_ >= 0)
        ::close(fd_);
}

void SleepInhibitor::acquire(const QString &why)
{
    wanted_ = true;
    // acquire, release, acquire before the answer sends one request and keeps its lock, because
    // wanted_ is true again by then; the first call's `why` stands.
    if (fd_ >= 0 || asking_)
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        appLog(u"[Murmo] Sleep lock not taken: no system bus"_s);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.login1"_s, u"/org/freedesktop/login1"_s,
                                                       u"org.freedesktop.login1.Manager"_s, u"Inhibit"_s);
    call << u"sleep"_s << u"Orvella"_s << why << u"delay"_s;
    asking_ = true;
    // logind answers at once; the bound only keeps a hung bus from leaving the request open.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        // Cleared before the checks, so that a later acquire() can ask again after a failure.
        asking_ = false;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
        if (reply.isError()) {
            appLog(u"[Murmo] Sleep lock not taken: "_s + reply.error().message());
            return;
        }
        // Our own copy: the reply's goes with the reply.
        const int fd = reply.value().isValid() ? ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
        if (fd < 0) {
            appLog(u"[Murmo] Sleep lock not taken: logind gave no descriptor"_s);
            return;
        }
        if (!wanted_) { // released while the request was under way
            ::close(fd);
            return;
        }
        fd_ = fd;
        emit heldChanged();
    });
}

void SleepInhibitor::release()
{
    wanted_ = false;
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
    emit heldChanged();
}
