#include "TrayHostWatch.h"

#include "XEmbedTrayWatch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QString watcherService = u"org.kde.StatusNotifierWatcher"_s;
const QString watcherPath = u"/StatusNotifierWatcher"_s;

} // namespace

TrayHostWatch::TrayHostWatch(QObject *parent) : QObject(parent)
{
    xembed_ = new XEmbedTrayWatch(this);
    connect(xembed_, &XEmbedTrayWatch::trayAppeared, this, &TrayHostWatch::setPresent);
    if (xembed_->trayPresent())
        present_ = true;

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (present_ || !bus.isConnected()) {
        answered_ = true; // no bus: no watcher to wait for
        return;
    }
    // A watcher that starts later, and a host that registers with a running watcher.
    auto *services = new QDBusServiceWatcher(watcherService, bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(services, &QDBusServiceWatcher::serviceRegistered, this, &TrayHostWatch::askWatcher);
    bus.connect(watcherService, watcherPath, watcherService, u"StatusNotifierHostRegistered"_s, this,
                SLOT(hostRegistered()));
    askWatcher();
}

TrayHostWatch::~TrayHostWatch() = default;

void TrayHostWatch::askWatcher()
{
    if (present_)
        return;
    QDBusMessage get = QDBusMessage::createMethodCall(watcherService, watcherPath, u"org.freedesktop.DBus.Properties"_s,
                                                      u"Get"_s);
    get << watcherService << u"IsStatusNotifierHostRegistered"_s;
    // No watcher (yet) answers at once with an error; the bus's own bound covers a stuck one.
    auto *call = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        if (!reply.isError() && reply.value().variant().toBool())
            setPresent();
        else
            watcherAnswered();
    });
}

void TrayHostWatch::watcherAnswered()
{
    answered_ = true;
    if (!present_ && settleAtAnswer_ && known_ && !xembed_->trayPresent())
        settle(false);
}

void TrayHostWatch::hostRegistered()
{
    // The signal may come from a watcher that no longer counts the host by the time it is
    // read; the property is what Qt reads.
    askWatcher();
}

void TrayHostWatch::setPresent()
{
    if (present_)
        return;
    present_ = true;
    Q_EMIT appeared();
    settle(true);
}

void TrayHostWatch::settle(bool shown)
{
    if (auto known = std::exchange(known_, nullptr))
        known(shown);
}

void TrayHostWatch::whenKnown(std::chrono::milliseconds bound, std::function<void(bool)> known, Settle when)
{
    if (present_) {
        known_ = nullptr;
        known(true);
        return;
    }
    known_ = std::move(known);
    settleAtAnswer_ = when == Settle::AtFirstAnswer;
    if (settleAtAnswer_ && answered_) {
        // Asked after the answer came; queued, as a wait would answer.
        QTimer::singleShot(0, this, [this] { watcherAnswered(); });
    }
    const int wait = ++waits_;
    QTimer::singleShot(bound, this, [this, wait] {
        if (wait != waits_ || present_)
            return;
        // A tray whose announcement went by unseen still counts.
        if (xembed_->trayPresent())
            setPresent();
        else
            settle(false);
    });
}
