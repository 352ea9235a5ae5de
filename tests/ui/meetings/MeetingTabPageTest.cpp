// The main window's Meetings page over a real meeting controller (with the engine tests'
// fakes behind it): the start reports whether a recording runs, "Turn on" stores and
// announces calendar detection once.
#include "Config.h"
#include "HomeServices.h"
#include "HomeWindowModel.h"
#include "MeetingFakes.h"
#include "MeetingTabPage.h"
#include "MeetingTabViewModel.h"
#include "NotificationCenter.h"
#include "Notifications.h"
#include "TabNavigation.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(MeetingTabPageTest, StartReportsAndCalendarTurnsOnOnce)
{
    QTemporaryDir dir;
    Config config(dir.filePath(u"config.json"_s));
    NotificationCenter notifications;
    MeetingHarness meeting;
    bool dictating = false;

    HomeServices services;
    services.config = &config;
    services.notifications = &notifications;
    services.meetings = [&]() -> MeetingModeController & { return *meeting.controller; };
    services.keychainLoad = [](const QString &) { return std::optional<QString>(); };
    TabNavigation nav;
    HomeWindowModel window(services, nav,
                           {.start = [&] { if (!dictating) meeting.controller->start(meeting.mic); },
                            .stop = [&] { meeting.controller->stop(); }});
    std::unique_ptr<QObject> page(makeMeetingTabPage(services, &window));
    auto *tab = qobject_cast<MeetingTabViewModel *>(page.get());
    ASSERT_TRUE(tab);

    // A dictation refuses the start: the tab learns that nothing records.
    dictating = true;
    EXPECT_FALSE(tab->services().startMeeting());
    EXPECT_EQ(tab->screen(), MeetingScreens::Screen::Idle);
    dictating = false;
    EXPECT_TRUE(tab->services().startMeeting());
    EXPECT_EQ(tab->screen(), MeetingScreens::Screen::Live);
    tab->stop();
    EXPECT_FALSE(meeting.controller->isActive());

    // "Turn on": the setting stored in the file, the change posted once.
    int posts = 0;
    notifications.addObserver(Notifications::calendarDetectionChanged, &window, [&](const QVariant &) { ++posts; });
    EXPECT_TRUE(tab->showCalendarHint());
    tab->enableCalendarDetection();
    tab->enableCalendarDetection();
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(tab->calendarHintEnabled());
    EXPECT_FALSE(tab->showCalendarHint());
    EXPECT_TRUE(Config(config.path()).calendarMeetingDetection());
}

} // namespace
