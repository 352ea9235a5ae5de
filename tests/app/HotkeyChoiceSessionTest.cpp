// Picking a hotkey in the settings re-keys the running listener through the setting's own change
// signal: after "Left Shift" is picked in the Hotkey card, holding Shift_L (sent with xdotool on
// the session's X server) starts a dictation and Control_L no longer does; the card posts no
// notice.
#include "Config.h"
#include "WindowServices.h"
#include "HomeServices.h"
#include "HomeWindowController.h"
#include "HomeWindowViewModel.h"
#include "NotificationCenter.h"
#include "Notifications.h"
#include "SettingsTab.h"
#include "ShellAdapters.h"
#include "ShellPorts.h"
#include "QuickItems.h"
#include "TestEnvironment.h"
#include "RealSoundServer.h"

#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(u"xdotool"_s, arguments) == 0;
}

TEST(HotkeyChoiceSessionTest, PickingLeftShiftRekeysTheRunningListener)
{
    ORVELLA_REQUIRE_SESSION();
    std::unique_ptr<ShellHotkeyListener> listener = ShellAdapters::makeHotkeyListener(u"ctrl_l"_s);
    QStringList calls;
    listener->onPress = [&] { calls << u"press"_s; };
    listener->onRelease = [&] { calls << u"release"_s; };
    listener->start();
    // The application delegate's wiring (AppDelegate::setup): the listener follows the setting.
    QObject context;
    QObject::connect(&Config::shared(), &Config::hotkeyChanged, &context,
                     [&](const QString &key) { listener->rekey(key); });
    int notices = 0;
    NotificationCenter::shared().addObserver(Notifications::hotkeyChanged, &context,
                                             [&](const QVariant &) { ++notices; });

    TabNavigation nav;
    HomeWindowController home(WindowServices::home(), &nav);
    home.show(HomeTab::Settings);
    auto *page = qobject_cast<SettingsTab *>(home.model()->page());
    ASSERT_TRUE(page);
    page->setSection(SettingsSection::General);
    QQuickItem *row = findItem(home.window()->contentItem(), u"hotkeyRow"_s);
    ASSERT_TRUE(row);
    auto *picker = row->property("control").value<QQuickItem *>();
    ASSERT_TRUE(picker);
    QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 1));
    ASSERT_EQ(picker->property("displayText").toString(), u"Left Shift"_s);
    ASSERT_EQ(page->toastMessage(), u"Hotkey: Left Shift"_s);
    EXPECT_EQ(notices, 0);

    ASSERT_TRUE(xdotool({u"keydown"_s, u"Shift_L"_s}));
    ASSERT_TRUE(xdotool({u"keyup"_s, u"Shift_L"_s}));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return calls.size() >= 2; }));
    EXPECT_EQ(calls.join(u' '), u"press release"_s);

    calls.clear();
    ASSERT_TRUE(xdotool({u"keydown"_s, u"Control_L"_s}));
    ASSERT_TRUE(xdotool({u"keyup"_s, u"Control_L"_s}));
    // A hold of Shift_L afterwards proves the Control_L events were read and ignored.
    ASSERT_TRUE(xdotool({u"keydown"_s, u"Shift_L"_s}));
    ASSERT_TRUE(xdotool({u"keyup"_s, u"Shift_L"_s}));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return calls.size() >= 2; }));
    EXPECT_EQ(calls.join(u' '), u"press release"_s);
    listener->stop();
    Config::shared().setHotkey(u"ctrl_l"_s);
}

} // namespace
