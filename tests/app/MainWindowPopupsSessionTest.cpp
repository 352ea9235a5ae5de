// The program's main window after its drop-downs, menus and sheet were used: a keyboard user
// opens each of them (closing some with Escape, choosing in others), then leaves the section,
// the tab and the window, and the program lives on through all of it and quits cleanly.
#include "DataFolder.h"
#include "PersonKeys.h"
#include "RunningProgram.h"
#include "SessionTools.h"
#include "TestEnvironment.h"
#include "WalkedHome.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Runs the walker over `steps` ("Tab" or "Tab/Section"); returns its lines, one per popup.
QStringList walk(const QStringList &steps, bool *walked)
{
    QString out, err;
    *walked = RunningProgram::runScript(QStringLiteral(ORVELLA_POPUP_WALK), QStringList{u"Orvella"_s} + steps, &out,
                                        &err, 600s);
    if (!*walked)
        ADD_FAILURE() << qPrintable(err);
    return out.split(u'\n', Qt::SkipEmptyParts);
}

// Opens the picker named `name` on `step`, highlights its next entry (a sheet: as it opened)
// and keeps a picture of the screen in the build folder (screenshots/main-window-<file>.png);
// Escape closes it.
bool pictureWithPickerOpen(const QString &step, const QString &name, const QString &file)
{
    // The walker returns once the bus shows the next entry highlighted: the frame showing it
    // was drawn before the program answered.
    QString err;
    if (!RunningProgram::runScript(QStringLiteral(ORVELLA_POPUP_WALK),
                                   {u"Orvella"_s, u"--leave-open"_s, name, step}, nullptr, &err, 120s)) {
        ADD_FAILURE() << qPrintable(name) << ": " << qPrintable(err);
        return false;
    }
    QDir().mkpath(QStringLiteral(ORVELLA_SCREENSHOT_DIR));
    const bool saved = QGuiApplication::primaryScreen()->grabWindow(0).save(
        QStringLiteral(ORVELLA_SCREENSHOT_DIR) + u"/main-window-"_s + file + u".png"_s);
    PersonKeys::tap(u"Escape"_s);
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
        ORVELLA_REQUIRE_SESSION_DISPLAY();
        // No tray, so the main window opens at start.
        RunningProgram::seedOnboardedGuest();
        // A lawyer: the profession card offers the profile sheet.
        TestEnvironment::writeFile(DataFolder::filePath(u"config.json"_s), R"({"profession": "lawyer"})");
        // A user's amount of saved things behind the pages.
        WalkedHome::seed({});
    }

    RunningProgram program;
};

TEST_F(MainWindowPopupsSessionTest, EveryPopupSurvivesItsSectionTabAndWindow)
{
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
    ASSERT_TRUE(RunningProgram::waitForWindow(u"Orvella"_s));

    // Every section with pickers, the profile sheet, the meetings tab's menus (the tab builds
    // its screen between frames: "+" waits for it); each step leaves the previous page while
    // its popups' items exist.
    bool walked = false;
    const QStringList lines = walk({u"Settings/General"_s, u"Settings/Writing"_s, u"Settings/Voice"_s,
                                    u"Settings/Account"_s, u"Meetings+"_s, u"Settings/General"_s, u"Home"_s},
                                   &walked);
    EXPECT_TRUE(walked) << qPrintable(lines.join(u'\n'));
    ASSERT_TRUE(program.running()) << "died after:\n" << qPrintable(lines.join(u'\n'));
    for (const QString &name : {u"Trigger key"_s, u"Language"_s, u"Profession"_s, u"Edit profile details"_s, u"Notes"_s,
                                 u"Record from"_s})
        EXPECT_GE(countOpened(lines, name), 1) << qPrintable(name) << "\n" << qPrintable(lines.join(u'\n'));
    EXPECT_GE(lines.size(), 6) << qPrintable(lines.join(u'\n'));

    // Pictures of the program's own window with a picker open and an entry highlighted.
    EXPECT_TRUE(pictureWithPickerOpen(u"Settings/General"_s, u"Trigger key"_s, u"general-picker"_s));
    EXPECT_TRUE(pictureWithPickerOpen(u"Settings/Writing"_s, u"Profession"_s, u"profession-picker"_s));
    EXPECT_TRUE(pictureWithPickerOpen(u"Settings/Writing"_s, u"Edit profile details"_s, u"profile-sheet"_s));
    ASSERT_TRUE(program.running());

    // The window closed with the window manager while a picker's list is open, then opened
    // again by a second start: the old window is torn down when the new one is built.
    walk({u"--leave-open"_s, u"Language"_s, u"Settings/Writing"_s}, &walked);
    EXPECT_TRUE(walked);
    const QStringList shown = RunningProgram::visibleWindows(u"Orvella"_s);
    ASSERT_FALSE(shown.isEmpty());
    runTool(u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, shown.first()});
    ASSERT_TRUE(PersonKeys::chord(u"Alt_L"_s, u"F4"_s));
    ASSERT_TRUE(RunningProgram::waitForNoWindow(u"Orvella"_s));
    ASSERT_TRUE(program.running());
    RunningProgram second;
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(second.waitForExit());
    ASSERT_TRUE(RunningProgram::waitForWindow(u"Orvella"_s));
    ASSERT_TRUE(program.running());
    walk({u"Settings/General"_s, u"Settings/Writing"_s}, &walked);
    EXPECT_TRUE(walked);
    ASSERT_TRUE(program.running());

    // And it quits the orderly way.
    EXPECT_TRUE(program.stop());
}

} // namespace
