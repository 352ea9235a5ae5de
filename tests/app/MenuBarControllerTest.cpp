/*
 * Checks the tray menu in layers: the plain list of entries built from a filled-in MenuInputs,
 * then a live MenuBarController whose Sources are replaced by lambdas, then the pixels of its
 * status icon, and last the update check against feeds from a local HTTP server. Settings,
 * statistics, notices and the updater are process-wide singletons, so what one test changes is
 * visible to the next, and tests put back the settings that later ones count on. Changes of a
 * setting are expected in the menu at once, while the microphone, today's figures and update
 * results arrive later and are waited for with waitFor. The updater's count of instances starts at
 * zero just once per process, which makes the order of its tests matter.
 */
#include "AutoUpdater.h"
#include "Config.h"
#include "FakeHttpServer.h"
#include "MenuBarController.h"
#include "NotificationCenter.h"
#include "Notifications.h"
#include "TestEnvironment.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QThread>

#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

#include <atomic>
#include <future>

namespace {

using A = MenuEntry::Action;

// A complete set of inputs in work mode with no profession, no meeting and a named microphone, so
// that a test changes just the fields it is about. The figures agree with one another: 120 words
// in 90 seconds are 80 words per minute. The saved times are ready-made strings that the menu
// lines are expected to repeat as they are.
MenuInputs baseInputs()
{
    MenuInputs in;
    in.hotkeyLabel = QStringLiteral("Left Control");
    in.dictationMode = QStringLiteral("work");
    in.today = TodayStats{120, 4, 90.0, 80};
    in.todaySaved = QStringLiteral("2 min");
    in.summary = Stats::Summary{5000, 60, 50.0, 100, 12};
    in.totalSaved = QStringLiteral("1.6 hrs");
    in.inputDeviceName = QStringLiteral("Built-in Audio Analog Stereo");
    in.version = QStringLiteral("0.1.0");
    in.supportEmail = QStringLiteral("help@example.org");
    return in;
}

// Flattens a menu into comparable lines. Separators become "---", so a missing, doubled or
// misplaced separator fails a comparison just as a wrong title does.
QStringList titles(const std::vector<MenuEntry> &menu)
{
    QStringList list;
    for (const MenuEntry &e : menu)
        list << (e.separator ? QStringLiteral("---") : e.title);
    return list;
}

// Replaces the question to the real sound server with a fixed answer, so the tests do not depend
// on the machine's microphones. The other sources keep their defaults, and a test overrides those
// it needs on the returned copy. The lambda captures nothing, so it may run on the controller's
// task at any time.
MenuBarController::Sources quietSources()
{
    MenuBarController::Sources sources;
    sources.inputDevice = [] {
        return AudioRecorder::DefaultInputFacts{QStringLiteral("Test Mic"), false, MicrophonePresence::Present};
    };
    return sources;
}

} // namespace

// Compares whole menus line by line, then single lines by index. The indexes hold for inputs
// without a profession, because a profession adds three entries before the microphone line and
// shifts what follows.
TEST(MenuModel, LinesForEachState)
{
    // What follows the microphone line while no meeting runs. It is the same in each case below,
    // so a case describes the part above that line.
    const QStringList tail{"---", "Open Orvella", "---", "Meeting Mode", "---", "Check for Updates...",
                           "Orvella v0.1.0", "---", "Need help? help@example.org", "---", "Quit Orvella"};
    const QString today = QStringLiteral("Today:  120 words  |  4 sessions  |  80 WPM  |  2 min saved");
    const QString total = QStringLiteral("Total:  5000 words  |  60 sessions  |  1.6 hrs saved");
    const QString mic = QStringLiteral("Input: Built-in Audio Analog Stereo");
    struct Case {
        const char *what;
        std::function<void(MenuInputs &)> change;
        QStringList head;            // the lines up to the microphone line
        QStringList rest;            // the lines after it (the common tail when empty)
    };
    // These five lines have indexes 0 to 4, which puts the microphone line at index 5; the checks
    // of the microphone further down read that index.
    const QStringList noProfession{"Hold [Left Control] to dictate", "---", today, total, "---"};
    // An empty profession and "other" give the same menu, without mode lines. A named profession
    // adds its title-cased name ("product manager" becomes "Product Manager") and the switch to
    // the opposite mode; in personal mode the profession's name is left out. Continuous mode
    // changes the verb from "Hold" to "Toggle".
    const std::vector<Case> cases{
        {"no profession", [](MenuInputs &in) { in.profession = ""; }, noProfession, {}},
        {"other", [](MenuInputs &in) { in.profession = "other"; }, noProfession, {}},
        {"pm at work", [](MenuInputs &in) { in.profession = "pm"; in.professionName = "product manager"; },
         {"Hold [Left Control] to dictate", "---", today, total, "---", "Professional Mode (Product Manager)",
          "Switch to Personal", "---"}, {}},
        {"unknown profession", [](MenuInputs &in) { in.profession = "xyz"; in.professionName = "xyz"; },
         {"Hold [Left Control] to dictate", "---", today, total, "---", "Professional Mode (Xyz)",
          "Switch to Personal", "---"}, {}},
        {"personal", [](MenuInputs &in) { in.profession = "pm"; in.dictationMode = "personal"; },
         {"Hold [Left Control] to dictate", "---", today, total, "---", "Personal Mode", "Switch to Professional",
          "---"}, {}},
        {"continuous right alt", [](MenuInputs &in) { in.continuousMode = true; in.hotkeyLabel = "Right Alt"; },
         {"Toggle [Right Alt] to dictate", "---", today, total, "---"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MenuInputs in = baseInputs();
        c.change(in);
        const std::vector<MenuEntry> menu = buildMenuModel(in);
        EXPECT_EQ(titles(menu), c.head + QStringList{mic} + tail);
    }

    struct MicCase {
        bool external;
        std::optional<QString> name;
        MicrophonePresence presence;
        const char *line;
    };
    using P = MicrophonePresence;
    // The presence decides the line, not the external flag or the name alone: an external input
    // that is absent still reads as no microphone, and an absent one reads the same whether its
    // name is missing or an empty string.
    for (const MicCase &c : {MicCase{false, std::nullopt, P::Absent, "No microphone detected"},
                             MicCase{false, QString(), P::Absent, "No microphone detected"},
                             MicCase{true, QStringLiteral("USB Headset"), P::Present, "Input: USB Headset"},
                             MicCase{true, std::nullopt, P::Absent, "No microphone detected"},
                             // A server that did not answer says nothing of a microphone.
                             MicCase{false, QString(), P::ServerSilent, "Waiting for the sound server"}}) {
        MenuInputs in = baseInputs();
        in.externalInput = c.external;
        in.inputDeviceName = c.name;
        in.inputPresence = c.presence;
        EXPECT_EQ(titles(buildMenuModel(in)).at(5), QString::fromUtf8(c.line));
    }

    // With the microphone at index 5, the separators and "Open Orvella" take 6 to 8, so the
    // meeting's line is at 9, where "Meeting Mode" stood. The stop entry is one more line, which
    // moves the version to index 13. 75 seconds read as 1:15, and a version that is not set reads
    // as "v?".
    MenuInputs meeting = baseInputs();
    meeting.meetingActive = true;
    meeting.meetingElapsedSecs = 75;
    meeting.meetingSegments = 3;
    meeting.version.reset();
    const QStringList lines = titles(buildMenuModel(meeting));
    EXPECT_EQ(lines.mid(9, 4), (QStringList{"Meeting: 1:15 | 3 segments", "Stop Meeting Mode", "---",
                                            "Check for Updates..."}));
    EXPECT_EQ(lines.at(13), "Orvella v?");
}

// An entry can be clicked exactly when it has an action, so separators and lines of information
// have to be disabled. The pairs are compared as a list, which also fixes their order from top to
// bottom.
TEST(MenuModel, ActionsAndEnabledState)
{
    MenuInputs in = baseInputs();
    // A profession is needed for the mode switch to appear at all, and a running meeting renames
    // the meeting entry while its action stays toggleMeeting.
    in.profession = QStringLiteral("pm");
    in.meetingActive = true;
    std::vector<std::pair<QString, A>> actions;
    for (const MenuEntry &e : buildMenuModel(in)) {
        EXPECT_EQ(e.enabled, e.action != A::none) << e.title.toStdString();
        if (e.action != A::none)
            actions.emplace_back(e.title, e.action);
    }
    const std::vector<std::pair<QString, A>> expected{
        {"Switch to Personal", A::toggleDictationMode}, {"Open Orvella", A::showHistory},
        {"Stop Meeting Mode", A::toggleMeeting},        {"Check for Updates...", A::checkForUpdates},
        {"Need help? help@example.org", A::emailHelp}, {"Quit Orvella", A::quit}};
    EXPECT_EQ(actions, expected);
}

// Drives the switch as a user would, through the menu's own action, and follows it to the setting,
// the rebuilt menu and the settings file.
TEST(MenuBarController, ToggleDictationModeSavesAndRebuilds)
{
    Config &config = Config::shared();
    config.setProfession(QStringLiteral("pm"));
    config.setDictationMode(QStringLiteral("personal"));
    MenuBarController controller(quietSources());
    // Looks in the controller's current menu on each call, since a rebuild may replace the
    // actions. A pointer found before a switch is therefore not used after it.
    auto find = [&](const QString &title) -> QAction * {
        for (QAction *a : controller.menu()->actions()) {
            if (a->text() == title)
                return a;
        }
        return nullptr;
    };
    QAction *toProfessional = find(QStringLiteral("Switch to Professional"));
    ASSERT_NE(toProfessional, nullptr);
    EXPECT_FALSE(find(QStringLiteral("Personal Mode"))->isEnabled());
    toProfessional->trigger();
    EXPECT_EQ(config.dictationMode(), "work");
    ASSERT_NE(find(QStringLiteral("Switch to Personal")), nullptr);
    // Saved: the file holds the new mode.
    ASSERT_TRUE(config.flush());
    // The flush before this line matters: without it the write could still be pending and the file
    // could hold the old mode.
    EXPECT_TRUE(TestEnvironment::readFile(TestEnvironment::home() + "/.murmo/config.json").contains("\"work\""));
    // Any value other than "work" switches to "work"; "work" switches to "personal".
    config.setDictationMode(QStringLiteral("odd"));
    controller.toggleDictationMode();
    EXPECT_EQ(config.dictationMode(), "work");
    controller.toggleDictationMode();
    EXPECT_EQ(config.dictationMode(), "personal");
    // The settings are shared by the whole process. Left at "pm", the profession would add mode
    // lines to the menus of later tests.
    config.setProfession(QString());
    ASSERT_TRUE(config.flush());
}

// A switch the settings file does not take holds for this run and is told from the tray, where
// it was asked for.
TEST(MenuBarController, ASwitchThatWasNotSavedIsTold)
{
    Config &config = Config::shared();
    config.setDictationMode(QStringLiteral("personal"));
    // Written out before the folder is moved, so that the one write that fails below is the write
    // of the switch.
    ASSERT_TRUE(config.flush());
    QStringList told;
    MenuBarController::Sources sources = quietSources();
    sources.tellFailure = [&](const QString &summary, const QString &body) { told << summary << body; };
    MenuBarController controller(sources);
    const QString folder = TestEnvironment::home() + QStringLiteral("/.murmo");
    // The folder is moved aside and a plain file takes its name. A path below a plain file cannot
    // be opened or created, whatever the permissions, so the save fails even for a user who may
    // write everywhere.
    const QString aside = folder + QStringLiteral(".aside");
    ASSERT_TRUE(QDir().rename(folder, aside));
    TestEnvironment::writeFile(folder, "not a folder");
    controller.toggleDictationMode();
    EXPECT_EQ(config.dictationMode(), "work");
    // The result is kept rather than asserted here, because a failed ASSERT leaves the test at
    // once and the settings folder would stay replaced by a file for the tests that follow. The
    // folder is put back first, then the answer is judged.
    const bool answered = TestEnvironment::waitFor([&] { return !told.isEmpty(); }, std::chrono::seconds(60));
    QFile::remove(folder);
    ASSERT_TRUE(QDir().rename(aside, folder));
    ASSERT_TRUE(answered);
    EXPECT_EQ(told, (QStringList{QStringLiteral("Could not save the switch to Professional"),
                                 QStringLiteral("Orvella could not write its settings in ~/.murmo: Professional mode "
                                                "lasts only until Orvella quits.")}));
    // The failed switch still holds in memory. Setting the mode back and saving it brings memory
    // and file into agreement again, and the flush shows that saving works once the folder is
    // back.
    config.setDictationMode(QStringLiteral("personal"));
    config.saveInBackground();
    ASSERT_TRUE(config.flush());
}

// The menu is read straight after each setter, with no events processed in between, so the rebuild
// has to happen within the setter's call.
TEST(MenuBarController, HotkeyChangeRebuildsWhileTheControllerLives)
{
    Config &config = Config::shared();
    MenuBarController::Sources sources = quietSources();
    sources.hotkeyDisplayName = [](const QString &hotkey) { return QStringLiteral("Key ") + hotkey; };
    // Held by a pointer so that the test can destroy the controller halfway and then change the
    // hotkey once more. A subscription that outlived the controller would then run on a destroyed
    // object.
    auto controller = std::make_unique<MenuBarController>(sources);
    EXPECT_EQ(controller->menu()->actions().first()->text(), "Hold [Key ctrl_l] to dictate");
    // The menu follows the setting itself; a notice alone changes nothing.
    NotificationCenter::shared().post(Notifications::hotkeyChanged, QStringLiteral("shift_r"));
    EXPECT_EQ(controller->menu()->actions().first()->text(), "Hold [Key ctrl_l] to dictate");
    // The name goes through the hotkeyDisplayName source, so "shift_r" is shown as "Key shift_r".
    config.setHotkey(QStringLiteral("shift_r"));
    EXPECT_EQ(controller->menu()->actions().first()->text(), "Hold [Key shift_r] to dictate");
    controller.reset();
    // Changed after the controller is gone: nothing runs.
    config.setHotkey(QStringLiteral("ctrl_l"));
}

// Every setting the menu shows is followed, whoever changed it (the main window's Settings,
// another program): the menu never offers a switch to the mode already in effect.
TEST(MenuBarController, EverySettingTheMenuShowsRebuildsIt)
{
    Config &config = Config::shared();
    // A profession other than "other" has to be in effect first, or the mode lines would be absent
    // and the first case would have nothing to show.
    config.setProfession(QStringLiteral("developer"));
    config.setDictationMode(QStringLiteral("work"));
    MenuBarController controller(quietSources());
    const auto texts = [&] {
        QStringList all;
        for (QAction *a : controller.menu()->actions())
            all << a->text();
        return all;
    };
    struct Case {
        const char *name;
        std::function<void()> change;
        QString shown;
    };
    // The changes add up, as no case undoes the one before. The first leaves personal mode on, so
    // the switch to Professional is on offer until the third case removes the mode lines. The
    // second expects the raw name "ctrl_l", which relies on earlier tests having put the hotkey
    // back and on no display name source being set.
    const Case cases[] = {
        {"the mode", [&] { config.setDictationMode(QStringLiteral("personal")); }, QStringLiteral("Switch to Professional")},
        {"continuous mode", [&] { config.setContinuousMode(true); }, QStringLiteral("Toggle [ctrl_l] to dictate")},
        {"the profession", [&] { config.setProfession(QStringLiteral("other")); }, QString()},
    };
    for (const Case &c : cases) {
        c.change();
        if (!c.shown.isEmpty())
            EXPECT_TRUE(texts().contains(c.shown)) << c.name << ": " << qPrintable(texts().join(u'|'));
    }
    // The case with an empty text is checked here by absence: the mode is still personal, so the
    // entry can be missing just because the profession became "other".
    EXPECT_FALSE(texts().contains(QStringLiteral("Switch to Professional"))) << qPrintable(texts().join(u'|'));
    config.setContinuousMode(false);
    config.setProfession(QString());
    config.setDictationMode(QStringLiteral("work"));
}

// Calls the actions first with no callbacks, which must not crash, and then with callbacks set
// after the menu was built, so the entries have to look up their callback when triggered.
TEST(MenuBarController, ActionsRunTheirCallbacksWhenSet)
{
    MenuBarController controller(quietSources());
    // Without callbacks the actions do nothing.
    controller.showHistory();
    controller.toggleMeeting();
    controller.quit();
    QStringList calls;
    controller.onShowHistory = [&] { calls << "history"; };
    controller.onToggleMeeting = [&] { calls << "meeting"; };
    controller.onQuit = [&] { calls << "quit"; };
    for (QAction *a : controller.menu()->actions()) {
        if (a->text() == "Open Orvella" || a->text() == "Meeting Mode" || a->text() == "Quit Orvella")
            a->trigger();
    }
    // The calls come in the menu's order, from top to bottom, because the loop triggers the
    // entries as it meets them. An entry that fired twice would add a name and fail this too.
    EXPECT_EQ(calls, (QStringList{"history", "meeting", "quit"}));
}

// A running meeting's line reads its time and lines as they are whenever the menu is about to
// show, on the menu that shows (not one built after it).
TEST(MenuBarController, AMeetingsLineMovesOnEachTimeTheMenuShows)
{
    // The sources read these by reference, so they are declared before the controller and outlive
    // it. Changing them stands for a meeting that goes on.
    qint64 elapsed = 5, lines = 2;
    MenuBarController::Sources sources = quietSources();
    sources.meetingActive = [] { return true; };
    sources.meetingElapsedSecs = [&] { return elapsed; };
    sources.meetingSegments = [&] { return lines; };
    MenuBarController controller(sources);
    // The first answer about the microphone rebuilds the menu. Waiting for it here keeps that
    // rebuild from moving the line, or replacing the menu, in the middle of the checks below.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return controller.currentInputs().inputKnown; }));
    QMenu *menu = controller.menu();
    // Reads the menu kept in the pointer above, not the controller's current one, so a fresh menu
    // built beside the one on screen would not pass.
    auto meetingLine = [&] {
        for (const QAction *a : menu->actions()) {
            if (a->text().startsWith(QStringLiteral("Meeting: ")))
                return a->text();
        }
        return QStringLiteral("(none)");
    };
    EXPECT_EQ(meetingLine(), QStringLiteral("Meeting: 0:05 | 2 segments"));
    elapsed = 125;
    lines = 40;
    EXPECT_EQ(meetingLine(), QStringLiteral("Meeting: 0:05 | 2 segments")) << "static until it shows";
    // Emitting the signal does what opening the menu would, without a display popup. The text is
    // read right after it, so it must be updated inside the signal's handlers: 125 seconds become
    // 2:05.
    emit menu->aboutToShow();
    EXPECT_EQ(controller.menu(), menu);
    EXPECT_EQ(meetingLine(), QStringLiteral("Meeting: 2:05 | 40 segments"));
    // 59 times 60 plus 59: the last second before a full hour, still written as minutes and
    // seconds.
    elapsed = 3599;
    emit menu->aboutToShow();
    EXPECT_EQ(meetingLine(), QStringLiteral("Meeting: 59:59 | 40 segments"));
}

// The sound server may be stalled and the statistics file large: the menu is built at once
// from what is known and follows the answer, which is read on a task, one read at a time.
TEST(MenuBarController, FiguresAndMicrophoneComeFromATask)
{
    // Guarantees at least three words for today. The check below asks for three or more, since
    // other tests in the process may have recorded words too.
    Stats::record(QStringLiteral("one two three"), 2.0);
    // Shared with the task, which may outlive a failed test.
    struct Server {
        // The promise is declared before the future made from it, because members are initialised
        // in the order of declaration. The counters and flags are atomic as the task and the
        // test's thread both use them.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<int> reads{0};
        std::atomic<bool> readOnMain{false};
        std::atomic<bool> useSecondName{false};
    };
    auto server = std::make_shared<Server>();
    MenuBarController::Sources sources = quietSources();
    sources.inputDevice = [server] {
        ++server->reads;
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            server->readOnMain = true;
        // Holds the read until the test releases it, but for ten seconds at most, so that a test
        // that fails early does not leave the task waiting forever. Once released, the shared
        // future stays ready and later reads return at once.
        server->released.wait_for(std::chrono::seconds(10)); // the stalled server
        return AudioRecorder::DefaultInputFacts{server->useSecondName ? QStringLiteral("USB Headset") : QStringLiteral("Test Mic"),
                                                false, MicrophonePresence::Present};
    };
    auto lines = [](const MenuBarController &c) {
        QStringList list;
        for (const QAction *a : c.menu()->actions())
            list << a->text();
        return list;
    };
    auto hasLineStarting = [&](const MenuBarController &c, const QString &start) {
        const QStringList list = lines(c);
        return std::any_of(list.begin(), list.end(), [&](const QString &l) { return l.startsWith(start); });
    };

    // The read starts with the controller and is still held at the checks below, so they show the
    // menu as it is with no answer: the hotkey line and Quit are there, the microphone and today's
    // figures are not.
    MenuBarController controller(sources);
    EXPECT_FALSE(server->readOnMain);
    EXPECT_TRUE(lines(controller).first().endsWith("to dictate"));
    EXPECT_EQ(lines(controller).last(), "Quit Orvella");
    EXPECT_FALSE(hasLineStarting(controller, "Input:")) << "nothing known yet";
    EXPECT_FALSE(hasLineStarting(controller, "Today:"));
    // Rebuilds while the read waits ask for one more read, not one each.
    controller.rebuildMenu();
    controller.rebuildMenu();

    server->release.set_value();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return hasLineStarting(controller, "Input: Test Mic"); }));
    EXPECT_TRUE(hasLineStarting(controller, "Today:"));
    EXPECT_GE(controller.currentInputs().today.words, 3);
    // One read from the start and one for both rebuilds together. A read for each rebuild would
    // make three.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return server->reads == 2; }));
    // Gives an unwanted third read time to start and its answer time to be delivered before the
    // count is checked again.
    QThread::msleep(100);
    QCoreApplication::processEvents();
    EXPECT_EQ(server->reads, 2);

    // A change of the default input, as the recorder announces it, shows the last answer at
    // once and the new one when it comes: the line never stays stale.
    server->useSecondName = true;
    NotificationCenter::shared().post(Notifications::inputDeviceChanged);
    // Checked before events are processed, so the new answer cannot have been applied yet: the old
    // name has to stay in place rather than the line disappearing.
    EXPECT_TRUE(hasLineStarting(controller, "Input: Test Mic"));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return hasLineStarting(controller, "Input: USB Headset"); }));
    EXPECT_FALSE(server->readOnMain);
}

// Samples single pixels of each state's icon at normal and double scale, which pins down shapes
// and colours without comparing against stored images.
TEST(MenuBarIcon, StatesPixels)
{
    struct Probe {
        int state;
        double x, y;            // in points from the top-left corner
        QRgb expected;          // premultiplied colour; 0 for transparent
    };
    const QRgb black = qRgba(0x20, 0x20, 0x20, 255); // the glyph for a light theme
    const QRgb rim = qRgba(255, 255, 255, 255);      // and its outline
    const QRgb red = qRgba(242, 64, 64, 255);
    const QRgb green = qRgba(56, 191, 128, 255);
    const std::vector<Probe> probes{
        {0, 9.0, 9.0, black},   // middle bar
        {0, 3.9, 9.0, rim},     // between the first two bars: their outlines
        {0, 1.9, 9.0, black},   // first bar, middle
        {0, 1.9, 4.0, 0},       // well above the short first bar
        {0, 9.0, 4.0, black},   // top of the tall middle bar
        {1, 9.0, 9.0, red},
        {1, 2.5, 9.0, 0},
        {2, 5.0, 9.0, black},
        {2, 5.0, 12.0, 0},      // below the dots
        {2, 9.0, 9.0, black},
        {2, 9.0, 5.0, 0},
        {3, 9.0, 9.0, green},
        {7, 9.0, 9.0, green},   // beyond 3 draws as meeting mode
        {3, 2.5, 2.5, 0},
    };
    for (qreal ratio : {1.0, 2.0}) {
        for (const Probe &p : probes) {
            SCOPED_TRACE(testing::Message() << "state " << p.state << " at " << p.x << "," << p.y << " ×" << ratio);
            // The icon is 18 points square, so 18 or 36 pixels a side. A probe's point is scaled
            // and cut to a whole pixel: x 3.9 reads column 3 at ratio 1 and column 7 at ratio 2.
            const QImage image = MenuBarController::statusImage(p.state, ratio, false);
            ASSERT_EQ(image.size(), QSize(int(18 * ratio), int(18 * ratio)));
            const QRgb pixel = image.pixel(int(p.x * ratio), int(p.y * ratio));
            // A transparent probe is judged by its alpha alone. The others must be fully opaque,
            // so they lie inside a shape and not on its smoothed edge; the tolerance of 1 in a
            // channel allows for rounding while painting.
            if (p.expected == 0) {
                EXPECT_EQ(qAlpha(pixel), 0);
            } else {
                EXPECT_EQ(qAlpha(pixel), 255);
                EXPECT_NEAR(qRed(pixel), qRed(p.expected), 1);
                EXPECT_NEAR(qGreen(pixel), qGreen(p.expected), 1);
                EXPECT_NEAR(qBlue(pixel), qBlue(p.expected), 1);
            }
        }
    }
    // The monochrome states turn white for a dark theme; the coloured ones keep their colour.
    EXPECT_EQ(MenuBarController::statusImage(0, 1, true).pixel(9, 9), qRgba(255, 255, 255, 255));
    EXPECT_EQ(MenuBarController::statusImage(2, 1, true).pixel(9, 9), qRgba(255, 255, 255, 255));
    EXPECT_EQ(MenuBarController::statusImage(1, 1, true).pixel(9, 9), MenuBarController::statusImage(1, 1, false).pixel(9, 9));
}

// The panel's colour need not follow the theme (GNOME's top bar is dark under a light theme):
// every state stands out on a black panel and on a white one, whichever theme drew it.
TEST(MenuBarIcon, LegibleOnDarkAndLightPanels)
{
    for (int state : {0, 1, 2, 3}) {
        for (bool darkTheme : {false, true}) {
            const QImage icon = MenuBarController::statusImage(state, 1, darkTheme);
            // Pure and near black, pure and near white: panels that are close to the glyph's own
            // colours, where an icon without an outline would vanish.
            for (QColor panel : {QColor(Qt::black), QColor(0x30, 0x30, 0x30), QColor(Qt::white), QColor(0xf0, 0xf0, 0xf0)}) {
                SCOPED_TRACE(testing::Message() << "state " << state << (darkTheme ? " dark" : " light") << " theme on "
                                                << panel.name().toStdString());
                QImage onPanel(icon.size(), QImage::Format_ARGB32_Premultiplied);
                onPanel.fill(panel);
                // The painter is a temporary that ends with this statement, so painting is
                // finished before the pixels are read.
                QPainter(&onPanel).drawImage(0, 0, icon);
                // Pixels far from the panel's colour in some channel.
                int standingOut = 0;
                for (int y = 0; y < onPanel.height(); ++y) {
                    for (int x = 0; x < onPanel.width(); ++x) {
                        const QRgb p = onPanel.pixel(x, y);
                        // The largest difference in a single channel counts. The dark glyph (32 in
                        // each channel) is just 32 away from a black panel and does not count
                        // there, but its white outline is 255 away and does; on a white panel the
                        // glyph itself is 223 away.
                        const int distance = std::max({std::abs(qRed(p) - panel.red()), std::abs(qGreen(p) - panel.green()),
                                                       std::abs(qBlue(p) - panel.blue())});
                        standingOut += distance > 100;
                    }
                }
                EXPECT_GE(standingOut, 10);
            }
        }
    }
}

// Runs first in this file's updater tests: the updater exists only after the first check.
TEST(AutoUpdater, TwoChecksCreateOneUpdater)
{
    // Without a feed address the check ends as notConfigured and needs no server.
    qunsetenv("ORVELLA_UPDATE_FEED_URL");
    ASSERT_EQ(AutoUpdater::instancesCreated(), 0) << "created before the first check";
    MenuBarController controller(quietSources());
    EXPECT_EQ(AutoUpdater::instancesCreated(), 0) << "created at launch";
    std::vector<UpdateCheckResult> shown;
    controller.checkForUpdates();
    // Set after the check has begun, because asking for the shared updater earlier would itself
    // create it and spoil the count above. This works as long as the result is delivered through
    // the event loop and not within checkForUpdates.
    AutoUpdater::shared().present = [&](const UpdateCheckResult &r) { shown.push_back(r); };
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return shown.size() == 1; }));
    controller.checkForUpdates();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return shown.size() == 2; }));
    EXPECT_EQ(AutoUpdater::instancesCreated(), 1);
    EXPECT_EQ(shown[0].kind, UpdateCheckResult::Kind::notConfigured);
    // Plain words for the user; the setting's name is for the log.
    EXPECT_EQ(shown[0].message(), "Updates are not available for this build.");
}

TEST(AutoUpdater, FeedsAgainstTheRunningVersion)
{
    using K = UpdateCheckResult::Kind;
    // The version stands in the title and in the enclosure's attribute. One case below writes its
    // item by hand to give the version as an element instead.
    auto item = [](const std::string &version, const std::string &link) {
        return "<item><title>Orvella " + version + "</title><link>" + link
               + "</link><enclosure url=\"https://example.org/x.tar.gz\" sparkle:shortVersionString=\"" + version
               + "\" type=\"application/octet-stream\"/></item>";
    };
    auto rss = [](const std::string &items) {
        return "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
               "<channel><title>Orvella</title>" + items + "</channel></rss>";
    };
    struct Case {
        const char *what;
        int status;
        std::string body;
        K kind;
        const char *latest;
        const char *link;
    };
    // The running version is 1.2.0. In the first case the highest version stands in the middle of
    // the feed, and comparing text would pick 1.9 over 1.10.2, so the feed's order and plain
    // string order both give a wrong answer. In "equal", 1.2 counts as 1.2.0. A link that is not a
    // web address is dropped, while the update itself is still offered.
    const std::vector<Case> cases{
        {"newer", 200, rss(item("1.1.0", "https://example.org/1.1") + item("1.10.2", "https://example.org/1.10")
                           + item("1.9", "https://example.org/1.9")),
         K::updateAvailable, "1.10.2", "https://example.org/1.10"},
        {"equal", 200, rss(item("1.2", "https://example.org/1.2")), K::upToDate, "1.2", "https://example.org/1.2"},
        {"older", 200, rss(item("0.9.5", "https://example.org/0.9.5")), K::upToDate, "0.9.5", ""},
        {"element version", 200,
         rss("<item><sparkle:version>2.0.0</sparkle:version><link>javascript:alert(1)</link></item>"),
         K::updateAvailable, "2.0.0", ""},
        {"malformed", 200, "<rss><channel><item><title>1.3</title></channel>", K::failed, "", ""},
        {"not xml", 200, "{\"version\": \"9.9\"}", K::failed, "", ""},
        {"no versions", 200, rss("<item><title>News</title></item>"), K::failed, "", ""},
        {"garbage version", 200, rss(item("latest", "https://example.org")), K::failed, "", ""},
        {"missing", 404, "not found", K::failed, "", ""},
        {"empty", 200, "", K::failed, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new server for each case, so no reply carries over and the count of requests below
        // belongs to this case: a failed answer is not asked for again.
        FakeHttpServer server;
        server.reply("GET", "/appcast.xml", {.status = c.status, .body = c.body});
        const UpdateCheckResult result
            = AutoUpdater::check(QString::fromStdString(server.origin() + "/appcast.xml"), QStringLiteral("1.2.0"));
        EXPECT_EQ(result.kind, c.kind) << result.error.toStdString();
        EXPECT_EQ(server.requests().size(), 1u);
        if (c.kind == K::failed) {
            EXPECT_FALSE(result.error.isEmpty());
            EXPECT_TRUE(result.message().startsWith("Could not check for updates: "));
            continue;
        }
        EXPECT_EQ(result.latest.version, c.latest);
        // The link is compared just for an update on offer. With no usable link the message still
        // names the version but contains no "href".
        if (c.kind == K::updateAvailable) {
            EXPECT_EQ(result.latest.link, c.link);
            EXPECT_TRUE(result.message().contains(QString::fromLatin1(c.latest)));
            EXPECT_EQ(result.message().contains("href"), !QString::fromLatin1(c.link).isEmpty());
        }
    }
    // A pre-release is offered only to a user of a pre-release; a release outranks its betas.
    const struct {
        const char *what;
        const char *running;
        std::string feed;
        K kind;
        const char *latest;
    } betas[] = {
        {"beta not offered to a release user", "1.9",
         rss(item("v2.0.0-beta", "https://example.org/b") + item("1.9", "https://example.org/1.9")), K::upToDate, "1.9"},
        {"only a beta listed", "1.9", rss(item("2.0.0-beta", "https://example.org/b")), K::upToDate, "2.0.0-beta"},
        {"release after the user's beta", "2.0.0-beta",
         rss(item("2.0.0", "https://example.org/2") + item("2.0.0-beta", "https://example.org/b")), K::updateAvailable,
         "2.0.0"},
        {"newer beta for a beta user", "2.0.0-beta.1", rss(item("2.0.0-beta.2", "https://example.org/b2")),
         K::updateAvailable, "2.0.0-beta.2"},
        {"release user gets the release, not a later beta", "1.0",
         rss(item("1.1.0", "https://example.org/1.1") + item("1.2.0-rc1", "https://example.org/rc")),
         K::updateAvailable, "1.1.0"},
    };
    // For a user of 1.9, 2.0.0-beta ranks higher yet is passed over in favour of 1.9; when it is
    // the sole item, it is reported as the latest but the result is upToDate. For a user of 1.0,
    // 1.2.0-rc1 outranks 1.1.0 and the release is chosen all the same.
    for (const auto &c : betas) {
        SCOPED_TRACE(c.what);
        FakeHttpServer server;
        server.reply("GET", "/appcast.xml", {.status = 200, .body = c.feed});
        const UpdateCheckResult result = AutoUpdater::check(
            QString::fromStdString(server.origin() + "/appcast.xml"), QString::fromLatin1(c.running));
        EXPECT_EQ(result.kind, c.kind) << result.error.toStdString();
        EXPECT_EQ(result.latest.version, QString::fromLatin1(c.latest));
    }
    // Nobody listening: a transport error, reported.
    const UpdateCheckResult refused = AutoUpdater::check(QStringLiteral("http://127.0.0.1:1/feed"), "1.0");
    EXPECT_EQ(refused.kind, K::failed);
}

// Pins the order that the choice of an update rests on, from plain numbers to pre-release
// identifiers and build metadata.
TEST(AutoUpdater, CompareVersions)
{
    struct Case {
        const char *a;
        const char *b;
        int sign;
    };
    // Missing parts count as zero, so 1.2 equals 1.2.0 and an empty version equals 0.0, and a
    // leading "v" is ignored. A pre-release may be set off by "-", "~" or "."; its words compare
    // by character code, which puts "rc" after "RC".
    for (const Case c : {Case{"1.10", "1.9", 1}, Case{"1.2", "1.2.0", 0}, Case{"v2.0", "1.99.99", 1},
                         Case{"0.1.0", "0.1.1", -1}, Case{"", "0.0", 0},
                         // A pre-release comes before its release and after the one before.
                         Case{"1.2.0-rc1", "1.2.0", -1}, Case{"v2.0.0-beta", "2.0.0", -1},
                         Case{"2.0.0-beta", "1.9.9", 1}, Case{"2.0.0~rc1", "2.0.0", -1},
                         Case{"2.0.0.beta", "2.0.0", -1},
                         // Identifiers dot by dot: numbers as numbers and below words, more wins.
                         Case{"1.0.0-alpha", "1.0.0-alpha.1", -1}, Case{"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
                         Case{"1.0.0-beta.2", "1.0.0-beta.11", -1}, Case{"1.0.0-beta", "1.0.0-alpha", 1},
                         Case{"1.0.0-rc.1", "1.0.0-RC.1", 1}, Case{"v1.0.0-rc.1", "1.0.0-rc.1", 0},
                         // Build metadata does not count.
                         Case{"1.0.0+20261213", "1.0.0", 0}, Case{"1.0.0-rc.1+b7", "1.0.0-rc.1", 0}}) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const int result = AutoUpdater::compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
        // Reduces the result to -1, 0 or 1, since just its sign is relied on: 7 becomes 1 and -3
        // becomes -1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign);
    }
}
