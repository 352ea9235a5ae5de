// The settings cards heard through AT-SPI on the session's bus and worked with the keyboard:
// pickers are combo boxes named by their row showing their value, switches are toggles with
// their checked and enabled states, the toast is a status text; Tab, Space and the arrow keys
// operate the controls.
#include "WindowServices.h"
#include "HomeServices.h"
#include "HomeViewModel.h"
#include "HomeWindowController.h"
#include "HomeWindowViewModel.h"
#include "SettingsTab.h"
#include "Tasks.h"
#include "TestEnvironment.h"
#include "RealSoundServer.h"

#include <QCoreApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QStringList accessibleTree(const QString &needle)
{
    QProcess dump;
    dump.start(u"/usr/bin/python3"_s, {QStringLiteral(ORVELLA_ATSPI_SETTINGS), QCoreApplication::applicationName(), needle, u"--states"_s, u"checked,enabled,focusable,focused"_s, u"--value"_s, u"combo"_s});
    TestEnvironment::waitFor([&] { return dump.state() == QProcess::NotRunning; }, 40s);
    const QString out = QString::fromUtf8(dump.readAllStandardOutput());
    EXPECT_EQ(dump.exitCode(), 0) << qPrintable(out) << qPrintable(QString::fromUtf8(dump.readAllStandardError()));
    return out.split(u'\n', Qt::SkipEmptyParts);
}

// The line of the element named `name` with role `role`, or empty.
QString lineOf(const QStringList &tree, const QString &role, const QString &name)
{
    for (const QString &line : tree)
        if (line.startsWith(role + u'|' + name + u'|'))
            return line;
    return {};
}

// A switch: Qt 6.4 has no switch role, and its bridge gives a checkable control "check box"
// (or "toggle button"); either carries the checked state.
QString toggleLine(const QStringList &tree, const QString &name)
{
    const QString box = lineOf(tree, u"check box"_s, name);
    return box.isEmpty() ? lineOf(tree, u"toggle button"_s, name) : box;
}

class SettingsCardsAccessibilitySessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ORVELLA_REQUIRE_SESSION();
        HomeServices services = WindowServices::home();
        // The toast stays up until the test has read the bus: a reader started on a busy
        // machine may take longer than the toast's 2 s to walk the tree.
        services.afterDelay = [](int delayMs, const QObject *context, std::function<void()> work) {
            if (delayMs != SettingsTab::kToastHideMs)
                Tasks::afterDelay(delayMs, context, std::move(work));
        };
        controller = std::make_unique<HomeWindowController>(services, &nav);
        controller->show(HomeTab::Settings);
        ASSERT_TRUE(controller->window());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
        controller->window()->requestActivate();
        QTest::qWaitForWindowActive(controller->window());
    }
    SettingsTab *page() const { return qobject_cast<SettingsTab *>(controller->model()->page()); }
    HomeViewModel *vm() const { return controller->model()->settings(); }
    QQuickItem *focused() const { return controller->window()->activeFocusItem(); }
    void key(Qt::Key k) { QTest::keyClick(controller->window(), k); }
    // Tabs until an item with a property `name` == value has the focus (at most 60 presses).
    bool tabTo(const char *property, const QString &value)
    {
        for (int i = 0; i < 60; ++i) {
            key(Qt::Key_Tab);
            if (QQuickItem *item = focused(); item && item->property(property).toString() == value)
                return true;
        }
        return false;
    }

    TabNavigation nav;
    std::unique_ptr<HomeWindowController> controller;
};

TEST_F(SettingsCardsAccessibilitySessionTest, GeneralSectionOnTheBusAndByKeyboard)
{
    page()->setSection(SettingsSection::General);
    QStringList tree = accessibleTree(u"Trigger key"_s);
    const QString all = tree.join(u'\n');
    EXPECT_TRUE(lineOf(tree, u"combo box"_s, u"Trigger key"_s).endsWith(u"|Left Control"_s)) << qPrintable(all);
    const QString sounds = toggleLine(tree, u"Play sounds"_s);
    EXPECT_TRUE(sounds.contains(u"|checked,enabled"_s)) << qPrintable(all);
    const QString continuous = toggleLine(tree, u"Continuous mode"_s);
    EXPECT_TRUE(continuous.contains(u"|enabled"_s)) << qPrintable(all);

    // Tab to "Play sounds", Space flips it; the toast is read as a status text.
    ASSERT_TRUE(tabTo("objectName", u"settingSwitch"_s));
    while (focused() && focused()->property("objectName") == u"settingSwitch"_s
           && focused()->parentItem()->property("title").toString() != u"Play sounds"_s)
        key(Qt::Key_Tab);
    ASSERT_TRUE(focused());
    key(Qt::Key_Space);
    EXPECT_FALSE(vm()->playSounds());
    EXPECT_EQ(page()->toastMessage(), u"Sounds off"_s);
    tree = accessibleTree(u"Sounds off"_s);
    // The page's toast is announced as an alert while it is up.
    EXPECT_FALSE(lineOf(tree, u"alert"_s, u"Sounds off"_s).isEmpty()) << qPrintable(tree.join(u'\n'));
}

TEST_F(SettingsCardsAccessibilitySessionTest, WithoutAProfileTheSetUpButtonIsOffered)
{
    page()->setSection(SettingsSection::Voice);
    const QStringList tree = accessibleTree(u"Filter background voices"_s);
    const QString isolation = toggleLine(tree, u"Filter background voices"_s);
    ASSERT_FALSE(isolation.isEmpty()) << qPrintable(tree.join(u'\n'));
    EXPECT_FALSE(isolation.contains(u"checked"_s)) << qPrintable(isolation);
    // Without a profile the switch cannot be turned on, and the bus says so.
    EXPECT_FALSE(isolation.contains(u"enabled"_s)) << qPrintable(isolation);
    EXPECT_FALSE(lineOf(tree, u"push button"_s, u"Set up voice profile"_s).isEmpty()) << qPrintable(tree.join(u'\n'));
}

TEST_F(SettingsCardsAccessibilitySessionTest, PickersAndOptionsByKeyboard)
{
    page()->setSection(SettingsSection::Writing);
    QStringList tree = accessibleTree(u"Language"_s);
    EXPECT_TRUE(lineOf(tree, u"combo box"_s, u"Language"_s).endsWith(u"|Auto-detect"_s)) << qPrintable(tree.join(u'\n'));
    EXPECT_FALSE(lineOf(tree, u"radio button"_s, u"Same language"_s).isEmpty()) << qPrintable(tree.join(u'\n'));

    // The language picker: Tab to it, the Down arrow picks the next language.
    ASSERT_TRUE(tabTo("objectName", u"settingPicker"_s));
    while (focused() && focused()->property("displayText").toString() != u"Auto-detect"_s)
        key(Qt::Key_Tab);
    ASSERT_TRUE(focused());
    key(Qt::Key_Down);
    EXPECT_EQ(vm()->language(), u"en"_s);
    EXPECT_EQ(page()->toastMessage(), u"Language: English"_s);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(vm()->language(), u"es"_s);

    // Its open list is heard as a dialog named as the picker, and the keys stay with the
    // picker: Down and Return choose the next entry; Escape closes the list, the choice kept.
    QQuickItem *picker = focused();
    const auto listOpen = [&] { return picker->property("popup").value<QObject *>()->property("visible").toBool(); };
    key(Qt::Key_Space);
    ASSERT_TRUE(TestEnvironment::waitFor(listOpen));
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        return !lineOf(accessibleTree(u"Language"_s), u"dialog"_s, u"Language"_s).isEmpty();
    }, 60s)) << qPrintable(accessibleTree(u"Language"_s).join(u'\n'));
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !listOpen(); }));
    const QString chosen = vm()->language();
    EXPECT_NE(chosen, u"es"_s);
    key(Qt::Key_Return);
    ASSERT_TRUE(TestEnvironment::waitFor(listOpen)) << "Return did not open the list";
    key(Qt::Key_Down);
    key(Qt::Key_Escape);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !listOpen(); }));
    EXPECT_EQ(vm()->language(), chosen);
    EXPECT_EQ(focused(), picker);

    // An output mode by Tab and Space.
    ASSERT_TRUE(tabTo("objectName", u"outputMode_translate"_s));
    key(Qt::Key_Space);
    EXPECT_EQ(vm()->outputMode(), u"translate"_s);
    EXPECT_EQ(page()->toastMessage(), u"Output: Translate to English"_s);
}

} // namespace
