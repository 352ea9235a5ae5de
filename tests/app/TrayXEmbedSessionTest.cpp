// The tray icon in an XEmbed tray (trayer), as bare window managers and panels without a
// StatusNotifierItem watcher have it. A process of its own: Qt picks the D-Bus or the XEmbed
// icon once per process.
#include "MenuBarController.h"
#include "TestEnvironment.h"

#include <QAction>
#include <QMap>
#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

// An XEmbed tray (trayer, as bare window managers have) holds the icon; a left click on it
// opens the same menu as a right click.
TEST(TrayXEmbedSession, LeftClickOnTheIconOpensTheMenu)
{
    ORVELLA_REQUIRE_SESSION();
    QProcess tray;
    tray.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                          QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                                          QStringLiteral("--height"), QStringLiteral("24")});
    ASSERT_TRUE(tray.waitForStarted(5000)) << "trayer is installed by scripts/install-deps";
    ASSERT_TRUE(TestEnvironment::waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); },
                                         std::chrono::seconds(15)));

    MenuBarController::Sources sources;
    sources.inputDevice = [] {
        return AudioRecorder::DefaultInputFacts{QStringLiteral("Test Mic"), false, MicrophonePresence::Present};
    };
    MenuBarController controller(sources);
    // The microphone's line comes with the first answer of the sources' task.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return controller.currentInputs().inputKnown; }));
    // The icon is in the tray once the tray has grown to hold it (trayer's panel is as wide
    // as its icons): its middle is the icon's.
    auto run = [](const QString &program, const QStringList &arguments) {
        QProcess process;
        process.start(program, arguments);
        TestEnvironment::waitFor([&] { return process.state() == QProcess::NotRunning; });
        return QString::fromUtf8(process.readAllStandardOutput());
    };
    QRect icon;
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        const QStringList windows = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                                   QStringLiteral("--class"), QStringLiteral("trayer")})
                                        .split(u'\n', Qt::SkipEmptyParts);
        if (windows.isEmpty())
            return false;
        // "X=…\nY=…\nWIDTH=…\nHEIGHT=…" of the panel.
        const QString shell = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"),
                                                              windows.first()});
        QMap<QString, int> values;
        for (const QString &line : shell.split(u'\n', Qt::SkipEmptyParts))
            values[line.section(u'=', 0, 0)] = line.section(u'=', 1).toInt();
        icon = QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                     values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
        return controller.trayIcon()->geometry().width() > 4 && icon.width() >= 16 && icon.width() < 100;
    }, std::chrono::seconds(15)));
    EXPECT_FALSE(controller.menu()->isVisible());

    QProcess click;
    click.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(icon.center().x()),
                                            QString::number(icon.center().y()), QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return click.state() == QProcess::NotRunning; }));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return controller.menu() && controller.menu()->isVisible(); },
                                         std::chrono::seconds(10)));
    const QStringList titles = [&] {
        QStringList list;
        for (const QAction *action : controller.menu()->actions())
            list << action->text();
        return list;
    }();
    EXPECT_TRUE(titles.contains(QStringLiteral("Input: Test Mic")));
    EXPECT_EQ(titles.last(), QStringLiteral("Quit Orvella"));
    controller.menu()->hide();

    tray.terminate();
    tray.waitForFinished(5000);
}
