// The main window on the session's X server, keyring and accessibility bus: its place and size
// as the window manager sees them, the account footer from items stored with secret-tool, and
// what a screen reader and the keyboard reach.
#include "HomeTestServices.h"
#include "HomeWindowController.h"
#include "KeychainHelper.h"
#include "Notifications.h"
#include "SettingsTab.h"
#include "TestEnvironment.h"
#include "UiEngine.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Checks the main window from outside its own process: xwininfo and xprop tell what the X server
// and window manager see, secret-tool fills the keyring, and a Python script prints the
// accessibility tree as lines of text. The free functions run these programs and turn their output
// into values the tests can compare. The fixture skips everything outside a test session and puts
// the real keyring in place of the fake one before showWindow() builds the controller. Clicks and
// keys are sent inside the process with QTest.
void storeSecret(const QString &key, const QString &value)
{
    QProcess tool;
    tool.start(u"secret-tool"_s, {u"store"_s, u"--label=Orvella test"_s, u"service"_s, KeychainHelper::service,
                                  u"account"_s, key});
    // secret-tool reads the secret from its standard input, so the channel has to be closed before
    // waiting, to mark where the value ends.
    tool.write(value.toUtf8());
    tool.closeWriteChannel();
    // An ASSERT here returns from this function only; the calling test goes on and fails at its
    // own checks.
    ASSERT_TRUE(tool.waitForFinished(10'000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
}

// Uses the same two attributes as storeSecret, so it removes what was stored under this service
// and key and leaves the rest of the keyring alone.
void clearSecret(const QString &key)
{
    TestEnvironment::runProgram(u"secret-tool"_s, {u"clear"_s, u"service"_s, KeychainHelper::service, u"account"_s, key});
}

// Reads the first whole number after the label, with its sign: "Width: 880" gives 880 for
// "Width:". The label is escaped so that its characters are matched literally. With no match the
// result is -99999, far from any real place or size, so a comparison fails instead of passing by
// chance.
int intAfter(const QString &text, const QString &label)
{
    const QRegularExpression pattern(QRegularExpression::escape(label) + u"\\s*(-?\\d+)"_s);
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1).toInt() : -99999;
}

// The application's elements as "role|name|states" lines, once one is named `needle`.
QStringList accessibleTree(const QString &needle)
{
    QProcess dump;
    dump.start(u"/usr/bin/python3"_s, {QStringLiteral(ORVELLA_ATSPI_STATES), QCoreApplication::applicationName(), needle, u"--states"_s, u"focused,selected,checked,checkable,focusable"_s});
    // The script asks this very process for its elements, so the event loop has to keep turning
    // while it runs. Blocking in waitForFinished would leave those questions unanswered.
    TestEnvironment::waitFor([&] { return dump.state() == QProcess::NotRunning; }, std::chrono::seconds(40));
    const QString out = QString::fromUtf8(dump.readAllStandardOutput());
    // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a value.
    // The output is still returned for the caller's own messages.
    EXPECT_EQ(dump.exitCode(), 0) << qPrintable(out) << qPrintable(QString::fromUtf8(dump.readAllStandardError()));
    return out.split(u'\n', Qt::SkipEmptyParts);
}

// The line of the element with this role and name ("" when there is none).
QString element(const QStringList &tree, const QString &role, const QString &name)
{
    for (const QString &line : tree) {
        // The closing separator makes the name match as a whole: a search for "Home" does not stop
        // at a longer name that begins the same way. The first match wins.
        if (line.startsWith(role + u'|' + name + u'|'))
            return line;
    }
    return {};
}

// The states are all that follows the second separator, split at commas and compared as whole
// words. "check box|Play sounds|checked,focusable" has "checked", but not "check". An empty line,
// as element() returns for no match, has none.
bool hasState(const QString &line, const QString &state)
{
    return line.section(u'|', 2).split(u',').contains(state);
}

class HomeWindowSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so no test has to ask for the session
        // itself.
        if (!TestEnvironment::inSession())
            GTEST_SKIP() << "needs tests/support/test-session";
        services = fake.services();
        // Must come before showWindow(), which hands the services to the controller. From here on
        // the footer reads the items that secret-tool stores.
        services.keychainLoad = [](const QString &key) { return KeychainHelper::load(key); };
    }

    QQuickWindow *showWindow(std::optional<HomeTab> tab)
    {
        // Each call builds another controller and so destroys the previous one with its window;
        // pointers from an earlier call are no longer valid.
        controller = std::make_unique<HomeWindowController>(services, &nav);
        controller->show(tab);
        QQuickWindow *window = controller->window();
        // Waits until the window is on the screen, since clicks, keys and outside programs need it
        // mapped. On failure the pointer is still returned, so callers check it.
        EXPECT_TRUE(window && QTest::qWaitForWindowExposed(window));
        return window;
    }
    QQuickItem *find(const QString &name) const
    {
        // Needs a window, so showWindow() has to come first.
        return controller->window()->findChild<QQuickItem *>(name);
    }

    HomeTestServices fake;
    HomeServices services;
    TabNavigation nav;
    // Last of the members, so it is destroyed before the navigation and services it works with.
    std::unique_ptr<HomeWindowController> controller;
};

TEST_F(HomeWindowSessionTest, WindowManagerSeesAFixedCentredWindow)
{
    QQuickWindow *window = showWindow(std::nullopt);
    ASSERT_TRUE(window);
    const QString id = QString::number(window->winId());
    QString info;
    // The window manager may place the window a moment after it maps.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // On a screen of 1280 by 1024 at the origin, this is x = (1280 - 880) / 2 = 200 and y = (1024
    // - 600) / 2 = 212.
    const int x = screen.x() + (screen.width() - 880) / 2, y = screen.y() + (screen.height() - 600) / 2;
    // Asked again until both coordinates fit. The last answer stays in info for the size checks
    // below and for the failure message.
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        info = TestEnvironment::runProgram(u"xwininfo"_s, {u"-id"_s, id});
        return intAfter(info, u"Absolute upper-left X:"_s) == x && intAfter(info, u"Absolute upper-left Y:"_s) == y;
    })) << qPrintable(info);
    EXPECT_EQ(intAfter(info, u"Width:"_s), 880) << qPrintable(info);
    EXPECT_EQ(intAfter(info, u"Height:"_s), 600) << qPrintable(info);

    // Equal minimum and maximum sizes in these hints are how an X11 window manager learns that a
    // window cannot be resized.
    const QString hints = TestEnvironment::runProgram(u"xprop"_s, {u"-id"_s, id, u"WM_NORMAL_HINTS"_s, u"WM_NAME"_s});
    EXPECT_TRUE(hints.contains(u"minimum size: 880 by 600"_s)) << qPrintable(hints);
    EXPECT_TRUE(hints.contains(u"maximum size: 880 by 600"_s)) << qPrintable(hints);
    // The quotes that xprop prints around the text belong to the match, so a longer title would
    // fail.
    EXPECT_TRUE(hints.contains(u"\"Orvella\""_s)) << qPrintable(hints);
}

TEST_F(HomeWindowSessionTest, FooterFromTheKeyringAndSignIn)
{
    // The session's keyring may still hold items from a run that stopped halfway, and the footer
    // would then start signed in.
    for (const QString &key : {u"google_refresh_token"_s, u"google_user_name"_s, u"google_user_email"_s})
        clearSecret(key);
    QQuickWindow *window = showWindow(HomeTab::Dashboard);
    ASSERT_TRUE(window);
    ASSERT_TRUE(find(u"signedOutFooter"_s)->isVisible());

    int requests = 0;
    QObject context;
    fake.notifications.addObserver(Notifications::signInRequested, &context, [&](const QVariant &) { ++requests; });
    QQuickItem *signIn = find(u"signInButton"_s);
    // The middle of the button in scene coordinates, which are also the window's, as the click is
    // sent to the window and not to the item.
    QTest::mouseClick(window, Qt::LeftButton, {}, signIn->mapToScene(QPointF(signIn->width() / 2, signIn->height() / 2)).toPoint());
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return requests > 0; }));
    // The wait ends at the first request; this then catches a click that asked twice.
    EXPECT_EQ(requests, 1);

    // The sign-in window stores the account, then the delegate announces it: the footer flips
    // at once.
    storeSecret(u"google_refresh_token"_s, u"refresh"_s);
    storeSecret(u"google_user_name"_s, u"ada lovelace"_s);
    storeSecret(u"google_user_email"_s, u"ada@example.com"_s);
    // Posted only after all three items are stored, as the footer reads them on this announcement.
    // The checks follow without a wait, so the footer has to change before post() returns.
    fake.notifications.post(Notifications::accountChanged);
    EXPECT_TRUE(find(u"signedInFooter"_s)->isVisible());
    EXPECT_FALSE(find(u"signedOutFooter"_s)->isVisible());
    // The initial is made a capital for the avatar, while the name below it is shown just as it
    // was stored.
    EXPECT_EQ(find(u"avatarInitial"_s)->property("text").toString(), u"A"_s);
    EXPECT_EQ(find(u"accountName"_s)->property("text").toString(), u"ada lovelace"_s);

    // A window built later reads the stored items when its sidebar is built.
    controller.reset();
    showWindow(std::nullopt);
    EXPECT_TRUE(find(u"signedInFooter"_s)->isVisible());
    EXPECT_EQ(find(u"accountEmail"_s)->property("text").toString(), u"ada@example.com"_s);
    // The keyring is shared by the session, and the keyboard test expects the signed-out footer
    // with its button.
    for (const QString &key : {u"google_refresh_token"_s, u"google_user_name"_s, u"google_user_email"_s})
        clearSecret(key);
}

TEST_F(HomeWindowSessionTest, ScreenReaderAndKeyboardReachEveryControl)
{
    QQuickWindow *window = showWindow(HomeTab::Settings);
    ASSERT_TRUE(window);

    // Every sidebar row a named page tab, the current one selected; the section tabs likewise.
    QStringList tree = accessibleTree(u"Writing"_s);
    const QString joined = tree.join(u'\n');
    for (const QString &name : {u"Home"_s, u"History"_s, u"Meetings"_s, u"Dictionary"_s, u"Settings"_s,
                                u"General"_s, u"Writing"_s, u"Voice"_s, u"Account"_s}) {
        const QString line = element(tree, u"page tab"_s, name);
        ASSERT_FALSE(line.isEmpty()) << qPrintable(name) << "\n" << qPrintable(joined);
        // Two lines must be selected, the sidebar's Settings and the section General, and the
        // other seven must not. Comparing the state with the condition checks both directions in
        // one line.
        EXPECT_EQ(hasState(line, u"selected"_s), name == u"Settings" || name == u"General") << qPrintable(line);
        EXPECT_TRUE(hasState(line, u"focusable"_s)) << qPrintable(line);
    }
    EXPECT_TRUE(element(tree, u"page tab"_s, u"Dictionary"_s) != element(tree, u"page tab"_s, u"General"_s));

    // Keyboard: Tab goes through the rows, the footer's button, then the section tabs.
    find(u"sidebarRow_Home"_s)->forceActiveFocus(Qt::TabFocusReason);
    // The starting row is entered first, so nine presses of Tab give the ten names compared below.
    QStringList order{window->activeFocusItem()->objectName()};
    for (int i = 0; i < 9; ++i) {
        QTest::keyClick(window, Qt::Key_Tab);
        // An empty name stands for focus that went nowhere, so the comparison shows where the
        // chain broke.
        order.append(window->activeFocusItem() ? window->activeFocusItem()->objectName() : QString());
    }
    // The order holds for the signed-out footer only: "signInButton" sits between the rows and the
    // section tabs.
    EXPECT_EQ(order, (QStringList{u"sidebarRow_Home"_s, u"sidebarRow_History"_s, u"sidebarRow_Meetings"_s,
                                  u"sidebarRow_Dictionary"_s, u"sidebarRow_Settings"_s, u"signInButton"_s,
                                  u"segment_General"_s, u"segment_Writing"_s, u"segment_Voice"_s,
                                  u"segment_Account"_s}));
    // Space on a section tab chooses it; on a row, selects its tab.
    QTest::keyClick(window, Qt::Key_Space);
    // The last Tab left the focus on the Account segment, so the Space just sent must have chosen
    // that section.
    auto *page = qobject_cast<SettingsTab *>(controller->model()->page());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->section(), SettingsSection::Account);
    // Focus alone is not the choice; the Space on the next line is what selects the tab.
    find(u"sidebarRow_History"_s)->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_EQ(nav.selectedTab(), HomeTab::History);

    // A switch row: a toggle (a check box; Qt's AT-SPI bridge has no toggle-button role) named
    // by its row, with its state; Space flips it.
    std::unique_ptr<QQuickWindow> switches(UiEngine::shared().createWindow(
        QUrl::fromLocalFile(QStringLiteral(ORVELLA_HOME_TEST_DATA) + u"/SwitchRows.qml"_s),
        controller->model()->settings(), {.sticky = false, .alpha = false}));
    ASSERT_TRUE(switches);
    switches->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(switches.get()));
    // The same settings model that the rows were created with, so a change here shows in the
    // switches and a key press there shows here.
    HomeViewModel *vm = controller->model()->settings();
    // Switched off while sounds stay on, so the tree has to show one switch checked and one not. A
    // bridge that gave both the same state would fail.
    vm->setHistoryEnabled(false);
    // Read again after the change, because the earlier lines are a copy from before this window
    // was shown.
    tree = accessibleTree(u"Keep history"_s);
    const QString sounds = element(tree, u"check box"_s, u"Play sounds"_s);
    const QString history = element(tree, u"check box"_s, u"Keep history"_s);
    ASSERT_FALSE(sounds.isEmpty()) << qPrintable(tree.join(u'\n'));
    ASSERT_FALSE(history.isEmpty()) << qPrintable(tree.join(u'\n'));
    EXPECT_TRUE(hasState(sounds, u"checked"_s));
    EXPECT_FALSE(hasState(history, u"checked"_s));
    EXPECT_TRUE(hasState(history, u"focusable"_s));

    // The row is only the frame; its "control" property holds the switch that takes the focus and
    // the keys.
    QQuickItem *soundsSwitch = switches->findChild<QQuickItem *>(u"soundsRow"_s)->property("control").value<QQuickItem *>();
    ASSERT_TRUE(soundsSwitch);
    soundsSwitch->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(switches.get(), Qt::Key_Tab);
    // A single Tab must go from one row's switch straight to the next, with no stop on the row or
    // its label.
    EXPECT_EQ(switches->activeFocusItem(),
              switches->findChild<QQuickItem *>(u"historyRow"_s)->property("control").value<QQuickItem *>());
    QTest::keyClick(switches.get(), Qt::Key_Space);
    // Space turns history from off to on in the model, and the next line finds it in the file
    // without a save().
    EXPECT_TRUE(vm->historyEnabled());
    EXPECT_TRUE(fake.stored().historyEnabled);
}

} // namespace
