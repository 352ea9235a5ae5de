// The program's main window after its drop-downs, menus and sheet were used: a keyboard user
// opens each of them (closing some with Escape, choosing in others), then leaves the section,
// the tab and the window, and the program lives on through all of it and quits cleanly.
#include "DataFolder.h"
#include "LogTail.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QStringList visibleWindowsNamed(const QString &name)
{
    QProcess search;
    search.start(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^"_s + name + u"$"_s});
    TestEnvironment::waitFor([&] { return search.state() == QProcess::NotRunning; });
    return QString::fromUtf8(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Runs the walker over `steps` ("Tab" or "Tab/Section"); returns its lines, one per popup.
QStringList walk(const QStringList &steps, int *exitCode)
{
    QProcess walker;
    walker.setProcessChannelMode(QProcess::SeparateChannels);
    walker.start(u"/usr/bin/python3"_s, QStringList{QStringLiteral(ORVELLA_POPUP_WALK), u"Orvella"_s} + steps);
    TestEnvironment::waitFor([&] { return walker.state() == QProcess::NotRunning; }, 600s);
    *exitCode = walker.exitStatus() == QProcess::NormalExit ? walker.exitCode() : -1;
    const QString err = QString::fromUtf8(walker.readAllStandardError());
    if (*exitCode != 0)
        ADD_FAILURE() << qPrintable(err);
    return QString::fromUtf8(walker.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Opens the picker named `name` on `step`, highlights its next entry and keeps a picture of
// the screen in the build folder (screenshots/main-window-<file>.png); Escape closes it.
bool pictureWithPickerOpen(const QString &step, const QString &name, const QString &file)
{
    QProcess walker;
    walker.start(u"/usr/bin/python3"_s,
                 {QStringLiteral(ORVELLA_POPUP_WALK), u"Orvella"_s, u"--leave-open"_s, name, step});
    TestEnvironment::waitFor([&] { return walker.state() == QProcess::NotRunning; }, 120s);
    if (walker.exitCode() != 0) {
        ADD_FAILURE() << qPrintable(name) << ": " << walker.readAllStandardError().toStdString();
        return false;
    }
    // The walker returns once the popup is on the bus; the highlight follows the key press.
    TestEnvironment::waitFor([] { return false; }, 300ms);
    QDir().mkpath(QStringLiteral(ORVELLA_SCREENSHOT_DIR));
    const bool saved = QGuiApplication::primaryScreen()->grabWindow(0).save(
        QStringLiteral(ORVELLA_SCREENSHOT_DIR) + u"/main-window-"_s + file + u".png"_s);
    QProcess::execute(u"xdotool"_s, {u"key"_s, u"Escape"_s});
    return saved;
}

int countOpened(const QStringList &lines, const QString &name)
{
    int n = 0;
    for (const QString &line : lines)
        if (line.startsWith(u"opened|"_s) && line.section(u'|', 4, 4) == name)
            ++n;
    return n;
}

class MainWindowPopupsSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!TestEnvironment::inSession())
            GTEST_SKIP() << "needs tests/support/test-session";
        ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s) << "run through CTest";
        // A guest who finished onboarding; no tray, so the main window opens at start.
        for (const char *marker : {".onboarded", ".guest", ".renamed_to_orv_v1"})
            TestEnvironment::writeFile(DataFolder::filePath(QString::fromLatin1(marker)), "1");
        // A lawyer: the profession card offers the profile sheet.
        TestEnvironment::writeFile(DataFolder::filePath(u"config.json"_s), R"({"profession": "lawyer"})");
    }
    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10'000);
        }
    }
    bool start(QProcess &process)
    {
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        process.setProcessEnvironment(env);
        process.start(QString::fromUtf8(ORVELLA_PROGRAM), {});
        return process.waitForStarted();
    }
    bool windowShown()
    {
        return TestEnvironment::waitFor([] { return !visibleWindowsNamed(u"Orvella"_s).isEmpty(); }, 30s);
    }
    bool running() const { return program.state() == QProcess::Running; }

    QProcess program;
};

TEST_F(MainWindowPopupsSessionTest, EveryPopupSurvivesItsSectionTabAndWindow)
{
    LogTail log;
    ASSERT_TRUE(start(program));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return log.contains(u"[Murmo] Ready.\n"_s); }, 30s))
        << qPrintable(log.text());
    ASSERT_TRUE(windowShown());

    // Every section with pickers, the profile sheet, the meetings tab's menus; each step
    // leaves the previous page while its popups' items exist.
    int exitCode = 0;
    const QStringList lines = walk({u"Settings/General"_s, u"Settings/Writing"_s, u"Settings/Voice"_s,
                                    u"Settings/Account"_s, u"Meetings"_s, u"Settings/General"_s, u"Home"_s},
                                   &exitCode);
    EXPECT_EQ(exitCode, 0) << qPrintable(lines.join(u'\n'));
    ASSERT_TRUE(running()) << "died after:\n" << qPrintable(lines.join(u'\n'));
    for (const QString &name : {u"Trigger key"_s, u"Language"_s, u"Profession"_s, u"Edit profile details"_s, u"Notes"_s,
                                 u"Record from"_s})
        EXPECT_GE(countOpened(lines, name), 1) << qPrintable(name) << "\n" << qPrintable(lines.join(u'\n'));
    EXPECT_GE(lines.size(), 6) << qPrintable(lines.join(u'\n'));

    // Pictures of the program's own window with a picker open and an entry highlighted.
    EXPECT_TRUE(pictureWithPickerOpen(u"Settings/General"_s, u"Trigger key"_s, u"general-picker"_s));
    EXPECT_TRUE(pictureWithPickerOpen(u"Settings/Writing"_s, u"Profession"_s, u"profession-picker"_s));
    ASSERT_TRUE(running());

    // The window closed with the window manager while a picker's list is open, then opened
    // again by a second start: the old window is torn down when the new one is built.
    int again = 0;
    walk({u"--leave-open"_s, u"Language"_s, u"Settings/Writing"_s}, &again);
    EXPECT_EQ(again, 0);
    const QStringList shown = visibleWindowsNamed(u"Orvella"_s);
    ASSERT_FALSE(shown.isEmpty());
    QProcess::execute(u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, shown.first(), u"key"_s, u"alt+F4"_s});
    ASSERT_TRUE(TestEnvironment::waitFor([] { return visibleWindowsNamed(u"Orvella"_s).isEmpty(); }, 30s));
    ASSERT_TRUE(running());
    QProcess second;
    ASSERT_TRUE(start(second));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return second.state() == QProcess::NotRunning; }, 30s));
    ASSERT_TRUE(windowShown());
    ASSERT_TRUE(running());
    walk({u"Settings/General"_s, u"Settings/Writing"_s}, &again);
    EXPECT_EQ(again, 0);
    ASSERT_TRUE(running());

    // And it quits the orderly way.
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return program.state() == QProcess::NotRunning; }, 20s));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

} // namespace
