#pragma once

#include "BusCall.h"
#include "TestEnvironment.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDateTime>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <optional>

namespace SessionTrayPanel {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The tray as a panel shows it: the program's StatusNotifierItem, registered with the session's
// watcher, and its exported menu, whose entries the test clicks as a panel forwards a click.
class TrayPanel
{
public:
    static inline const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");

    // The watcher, before the program starts (it then takes the tray at once).
    bool start()
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(u"/usr/bin/python3"_s, {u"-m"_s, u"dbusmock"_s, u"--session"_s, u"--template"_s,
                                               QStringLiteral(ORVELLA_WATCHER_TEMPLATE)});
        return process_.waitForStarted(30'000) && TestEnvironment::waitFor([] {
                   return QDBusConnection::sessionBus().interface()->isServiceRegistered(watcher).value();
               }, 60s);
    }
    ~TrayPanel()
    {
        process_.terminate();
        process_.waitForFinished(10'000);
        TestEnvironment::waitFor([] { return !QDBusConnection::sessionBus().interface()->isServiceRegistered(watcher).value(); }, 30s);
    }

    // Clicks the program's menu entry labelled `label` once the menu holds it.
    bool click(const QString &label)
    {
        int id = -1;
        QString item, menu;
        const bool found = TestEnvironment::waitFor([&] {
            const std::optional<QDBusMessage> reply = layout(&item, &menu);
            if (!reply)
                return false;
            id = entryId(reply->arguments().at(1).value<QDBusArgument>(), label);
            return id >= 0;
        }, 60s);
        if (!found)
            return false;
        QDBusMessage event = QDBusMessage::createMethodCall(item, menu, u"com.canonical.dbusmenu"_s, u"Event"_s);
        event << id << u"clicked"_s << QVariant::fromValue(QDBusVariant(0)) << uint(QDateTime::currentSecsSinceEpoch());
        return callOnBus(event, 30'000ms).type() == QDBusMessage::ReplyMessage;
    }

    // The labels of the menu's entries as a panel reads them when it opens the menu: it tells
    // the menu first (AboutToShow), then reads it.
    QStringList labelsWhenOpened()
    {
        QString item, menu;
        if (!layout(&item, &menu))
            return {};
        QDBusMessage call = QDBusMessage::createMethodCall(item, menu, u"com.canonical.dbusmenu"_s, u"AboutToShow"_s);
        call << 0;
        if (callOnBus(call, 30'000ms).type() != QDBusMessage::ReplyMessage)
            return {};
        return labels();
    }

    // The labels of the menu's entries as a panel reads them now, in order (separators left
    // out); empty while the program has no item in the tray.
    QStringList labels()
    {
        QString item, menu;
        const std::optional<QDBusMessage> reply = layout(&item, &menu);
        QStringList all;
        if (reply)
            collectLabels(reply->arguments().at(1).value<QDBusArgument>(), all);
        return all;
    }

private:
    // The program's item, its menu's path and the menu's GetLayout answer; nothing until the
    // item and its menu are on the bus.
    std::optional<QDBusMessage> layout(QString *item, QString *menu)
    {
        const QStringList items = busStringList(busProperty(watcher, u"/StatusNotifierWatcher"_s, watcher,
                                                            u"RegisteredStatusNotifierItems"_s));
        if (items.isEmpty())
            return std::nullopt;
        *item = items.first().section(u'/', 0, 0);
        *menu = busProperty(*item, u"/StatusNotifierItem"_s, u"org.kde.StatusNotifierItem"_s, u"Menu"_s)
                    .value<QDBusObjectPath>().path();
        if (menu->isEmpty())
            return std::nullopt;
        QDBusMessage call = QDBusMessage::createMethodCall(*item, *menu, u"com.canonical.dbusmenu"_s, u"GetLayout"_s);
        call << 0 << -1 << QStringList();
        const QDBusMessage reply = callOnBus(call, 30'000ms);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
            return std::nullopt;
        return reply;
    }

    static void collectLabels(const QDBusArgument &argument, QStringList &labels)
    {
        int id = 0;
        QVariantMap properties;
        argument.beginStructure();
        argument >> id >> properties;
        if (const QString label = properties.value(u"label"_s).toString(); !label.isEmpty())
            labels << label;
        argument.beginArray();
        while (!argument.atEnd()) {
            QDBusVariant child;
            argument >> child;
            collectLabels(child.variant().value<QDBusArgument>(), labels);
        }
        argument.endArray();
        argument.endStructure();
    }

    // The id of the entry labelled `label` in a GetLayout node and its children, or -1.
    static int entryId(const QDBusArgument &argument, const QString &label)
    {
        int id = 0;
        QVariantMap properties;
        int found = -1;
        argument.beginStructure();
        argument >> id >> properties;
        if (properties.value(u"label"_s).toString() == label)
            found = id;
        argument.beginArray();
        while (!argument.atEnd()) {
            QDBusVariant child;
            argument >> child;
            const int inChild = entryId(child.variant().value<QDBusArgument>(), label);
            if (found < 0)
                found = inChild;
        }
        argument.endArray();
        argument.endStructure();
        return found;
    }

    QProcess process_;
};

} // namespace SessionTrayPanel

using SessionTrayPanel::TrayPanel;
