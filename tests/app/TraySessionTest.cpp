// The tray item on the session bus: a StatusNotifierWatcher stub (python3-dbusmock with our
// template) stands in for the panel; the test reads the item and its exported menu the way a
// panel does and clicks menu entries through D-Bus. The item is served from this process (on a
// connection of its own), so every call waits with the event loop running.
#include "BusCall.h"
#include "Config.h"
#include "MenuBarController.h"
#include "TestEnvironment.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDateTime>
#include <QProcess>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <future>
#include <map>

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

struct MenuNode {
    int id = 0;
    QVariantMap properties;
    std::vector<MenuNode> children;
};

MenuNode readNode(const QDBusArgument &argument)
{
    MenuNode node;
    argument.beginStructure();
    argument >> node.id >> node.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        node.children.push_back(readNode(child.variant().value<QDBusArgument>()));
    }
    argument.endArray();
    argument.endStructure();
    return node;
}

QVariant property(const QString &service, const QString &path, const QString &interface, const QString &name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << interface << name;
    const QDBusMessage reply = callOnBus(call, std::chrono::milliseconds(5000));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

QStringList registeredItems()
{
    const QVariant value = property(watcherService, QStringLiteral("/StatusNotifierWatcher"), watcherService,
                                    QStringLiteral("RegisteredStatusNotifierItems"));
    if (value.canConvert<QDBusArgument>()) {
        QStringList list;
        value.value<QDBusArgument>() >> list;
        return list;
    }
    return value.toStringList();
}

// The icon as the panel gets it: the bytes of every (width, height, ARGB data) pixmap.
QByteArray iconPixels(const QVariant &value)
{
    QByteArray all;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray data;
        argument.beginStructure();
        argument >> width >> height >> data;
        argument.endStructure();
        all += QByteArray::number(width) + 'x' + QByteArray::number(height) + ':' + data;
    }
    argument.endArray();
    return all;
}

// The menu's lines as a panel reads them (GetLayout), by label, with their ids; empty when the
// menu does not answer.
std::map<QString, int> readLines(const QString &item, const QString &menuPath)
{
    QDBusMessage getLayout = QDBusMessage::createMethodCall(item, menuPath, QStringLiteral("com.canonical.dbusmenu"),
                                                            QStringLiteral("GetLayout"));
    getLayout << 0 << -1 << QStringList();
    const QDBusMessage layout = callOnBus(getLayout, std::chrono::milliseconds(5000));
    std::map<QString, int> ids;
    if (layout.type() != QDBusMessage::ReplyMessage || layout.arguments().size() < 2)
        return ids;
    for (const MenuNode &child : readNode(layout.arguments().at(1).value<QDBusArgument>()).children) {
        if (const QString label = child.properties.value(QStringLiteral("label")).toString(); !label.isEmpty())
            ids[label] = child.id;
    }
    return ids;
}

// A click on the line `id` as a panel sends it; not waited for.
void clickLine(const QString &item, const QString &menuPath, int id)
{
    QDBusMessage event = QDBusMessage::createMethodCall(item, menuPath, QStringLiteral("com.canonical.dbusmenu"),
                                                        QStringLiteral("Event"));
    event << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0))
          << uint(QDateTime::currentSecsSinceEpoch());
    QDBusConnection::sessionBus().call(event, QDBus::NoBlock);
}

// A panel's StatusNotifierWatcher on the session bus (python-dbusmock's), once it is there.
void startWatcher(QProcess &watcher)
{
    watcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    watcher.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                   QStringLiteral("--template"), QStringLiteral(ORVELLA_WATCHER_TEMPLATE)});
    ASSERT_TRUE(watcher.waitForStarted(30'000));
    ASSERT_TRUE(TestEnvironment::waitFor([] {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(watcherService).value();
    }, std::chrono::seconds(60)));
}

} // namespace

TEST(TraySession, ItemRegistersAndMenuActionsRunCallbacks)
{
    ORVELLA_REQUIRE_SESSION();
    QProcess watcher;
    ASSERT_NO_FATAL_FAILURE(startWatcher(watcher));
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());

    MenuBarController::Sources sources;
    sources.inputDevice = [] {
        return AudioRecorder::DefaultInputFacts{QStringLiteral("Test Mic"), false, MicrophonePresence::Present};
    };
    auto controller = std::make_unique<MenuBarController>(sources);
    // The microphone's line comes with the first answer of the sources' task.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return controller->currentInputs().inputKnown; }));
    QStringList calls;
    controller->onShowHistory = [&] { calls << "history"; };
    controller->onToggleMeeting = [&] { calls << "meeting"; };
    controller->onQuit = [&] { calls << "quit"; };

    ASSERT_TRUE(TestEnvironment::waitFor([] { return !registeredItems().isEmpty(); }));
    const QString item = registeredItems().first();
    const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
    const QString itemPath = QStringLiteral("/StatusNotifierItem");
    EXPECT_EQ(property(item, itemPath, itemInterface, QStringLiteral("Status")).toString(), "Active");
    const auto menuPath = property(item, itemPath, itemInterface, QStringLiteral("Menu")).value<QDBusObjectPath>();
    ASSERT_FALSE(menuPath.path().isEmpty());

    // The menu as a panel sees it.
    QDBusMessage getLayout = QDBusMessage::createMethodCall(item, menuPath.path(), QStringLiteral("com.canonical.dbusmenu"),
                                                            QStringLiteral("GetLayout"));
    getLayout << 0 << -1 << QStringList();
    const QDBusMessage layout = callOnBus(getLayout, std::chrono::milliseconds(5000));
    ASSERT_EQ(layout.type(), QDBusMessage::ReplyMessage) << layout.errorMessage().toStdString();
    const MenuNode root = readNode(layout.arguments().at(1).value<QDBusArgument>());
    QStringList labels;
    std::map<QString, int> ids;
    for (const MenuNode &child : root.children) {
        if (child.properties.value(QStringLiteral("type")).toString() == QLatin1String("separator")) {
            labels << QStringLiteral("---");
            continue;
        }
        const QString label = child.properties.value(QStringLiteral("label")).toString();
        labels << label;
        ids[label] = child.id;
        const bool enabled = child.properties.value(QStringLiteral("enabled"), true).toBool();
        const bool isAction = label == "Open Orvella" || label == "Meeting Mode" || label == "Quit Orvella"
                              || label == "Check for Updates..." || label.startsWith("Need help?");
        EXPECT_EQ(enabled, isAction) << label.toStdString();
    }
    ASSERT_GE(labels.size(), 12);
    EXPECT_TRUE(labels.first().endsWith("to dictate"));
    EXPECT_TRUE(labels.contains("Input: Test Mic"));
    EXPECT_EQ(labels.last(), "Quit Orvella");

    // Clicking entries runs the controller's callbacks.
    for (const char *label : {"Open Orvella", "Meeting Mode", "Quit Orvella"}) {
        QDBusMessage event = QDBusMessage::createMethodCall(item, menuPath.path(), QStringLiteral("com.canonical.dbusmenu"),
                                                            QStringLiteral("Event"));
        event << ids.at(QString::fromLatin1(label)) << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0))
              << uint(QDateTime::currentSecsSinceEpoch());
        QDBusConnection::sessionBus().call(event, QDBus::NoBlock);
    }
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return calls.size() == 3; }));
    EXPECT_EQ(calls, (QStringList{"history", "meeting", "quit"}));

    // A new icon state reaches the panel as a new pixmap.
    const QByteArray idle = iconPixels(property(item, itemPath, itemInterface, QStringLiteral("IconPixmap")));
    ASSERT_FALSE(idle.isEmpty());
    controller->updateIcon(1);

    const QByteArray recording = iconPixels(property(item, itemPath, itemInterface, QStringLiteral("IconPixmap")));
    EXPECT_FALSE(recording.isEmpty());
    EXPECT_NE(recording, idle);

    controller.reset();
    watcher.terminate();
    watcher.waitForFinished(5000);
}

// A panel clicks the lines of the menu as it read them, by their ids, also when the program has
// rebuilt the menu since (right after the start the first figures and the microphone come in,
// and the menu read before them was the one a click right after the start took). A line that
// stayed runs its action; a line whose action changed meanwhile ("Switch to Personal" is
// "Switch to Professional" now) runs nothing, rather than switching back.
TEST(TraySession, AClickOnTheMenuReadBeforeARebuildReachesTheLinesThatStayed)
{
    ORVELLA_REQUIRE_SESSION();
    QProcess watcher;
    ASSERT_NO_FATAL_FAILURE(startWatcher(watcher));
    Config::shared().setProfession(QStringLiteral("developer"));
    Config::shared().setDictationMode(QStringLiteral("work"));

    // The microphone's answer is held back until the panel has read the menu.
    struct HeldAnswer {
        std::promise<void> promise;
        ~HeldAnswer() { release(); }
        void release()
        {
            if (!released)
                promise.set_value();
            released = true;
        }
        bool released = false;
    } held;
    MenuBarController::Sources sources;
    sources.inputDevice = [answered = held.promise.get_future().share()] {
        answered.wait();
        return AudioRecorder::DefaultInputFacts{QStringLiteral("Test Mic"), false, MicrophonePresence::Present};
    };
    MenuBarController controller(sources);
    QStringList calls;
    controller.onShowHistory = [&] { calls << "history"; };
    controller.onToggleMeeting = [&] { calls << "meeting"; };
    controller.onQuit = [&] { calls << "quit"; };

    ASSERT_TRUE(TestEnvironment::waitFor([] { return !registeredItems().isEmpty(); }));
    const QString item = registeredItems().first();
    const QString menuPath = property(item, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"),
                                      QStringLiteral("Menu"))
                                 .value<QDBusObjectPath>()
                                 .path();
    ASSERT_FALSE(menuPath.isEmpty());
    const std::map<QString, int> before = readLines(item, menuPath);
    ASSERT_FALSE(before.contains(QStringLiteral("Input: Test Mic")));
    for (const char *label : {"Switch to Personal", "Open Orvella", "Meeting Mode", "Quit Orvella"})
        ASSERT_TRUE(before.contains(QString::fromLatin1(label))) << label;

    // The answer comes: the figures and the microphone's line join the menu. Then the mode is
    // switched elsewhere (the main window).
    held.release();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return readLines(item, menuPath).contains(QStringLiteral("Input: Test Mic")); }));
    Config::shared().setDictationMode(QStringLiteral("personal"));
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        return readLines(item, menuPath).contains(QStringLiteral("Switch to Professional"));
    }));

    // The clicks on the menu as it was read, in order: the switch first, then the three lines
    // that stayed (their calls say that the switch's click was taken too).
    for (const char *label : {"Switch to Personal", "Open Orvella", "Meeting Mode", "Quit Orvella"})
        clickLine(item, menuPath, before.at(QString::fromLatin1(label)));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return calls.size() == 3; }));
    EXPECT_EQ(calls.join(u", "), "history, meeting, quit");
    EXPECT_EQ(Config::shared().dictationMode(), "personal") << "a click on a line that changed its action ran the new one";

    watcher.terminate();
    watcher.waitForFinished(5000);
}
