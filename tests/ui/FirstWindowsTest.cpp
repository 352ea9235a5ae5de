// The main window's and the onboarding window's skeletons on the offscreen platform: the tabs,
// and "Get started" writing the same markers as before.
#include "GuestMode.h"
#include "HomeWindowController.h"
#include "OnboardingMarkers.h"
#include "OnboardingWindowController.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QQuickItem *item(QQuickWindow *window, const QString &name)
{
    return window ? window->findChild<QQuickItem *>(name) : nullptr;
}

TEST(HomeViewModelTest, FiveTabsAndTheCurrentOne)
{
    HomeViewModel model;
    EXPECT_EQ(HomeViewModel::tabNames(),
              (QStringList{u"Dashboard"_s, u"History"_s, u"Meeting"_s, u"Dictionary"_s, u"Settings"_s}));
    QSignalSpy changed(&model, &HomeViewModel::currentTabChanged);
    model.select(HomeViewModel::Tab::Meeting);
    model.setCurrentTab(2); // the same tab: no signal
    model.setCurrentTab(5); // outside the tabs: ignored
    model.setCurrentTab(-1);
    EXPECT_EQ(model.currentTab(), 2);
    EXPECT_EQ(changed.count(), 1);
}

TEST(HomeWindowControllerTest, ShowsTheTabAskedForAndKeepsItOtherwise)
{
    HomeWindowController home;
    home.show(HomeViewModel::Tab::History);
    QQuickWindow *window = home.window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->title(), u"Orvella"_s);
    QQuickItem *tabs = item(window, u"tabs"_s);
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->property("currentIndex").toInt(), 1);
    EXPECT_EQ(tabs->property("count").toInt(), 5);

    // A tab clicked in the view reaches the model.
    tabs->setProperty("currentIndex", 3);
    EXPECT_EQ(home.model()->currentTab(), 3);

    home.close();
    EXPECT_FALSE(window->isVisible());
    home.show(std::nullopt);
    EXPECT_EQ(home.window(), window); // the same window, on the same tab
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(tabs->property("currentIndex").toInt(), 3);
}

TEST(OnboardingWindowControllerTest, GetStartedWritesTheMarkersHidesThenReportsOnce)
{
    struct Case
    {
        const char *name;
        bool skipLogin;
        bool guest;
    } cases[] = {{"no account yet: a guest", false, true}, {"signed in already", true, false}};
    for (const Case &c : cases) {
        QFile::remove(guestMarkerPath());
        QFile::remove(onboardedFlagPath());
        OnboardingWindowController onboarding;
        int finished = 0;
        bool hiddenWhenReported = false;
        onboarding.show(c.skipLogin, [&] {
            ++finished;
            hiddenWhenReported = !onboarding.window()->isVisible();
        });
        QQuickWindow *window = onboarding.window();
        ASSERT_TRUE(window) << c.name;
        EXPECT_TRUE(window->isVisible()) << c.name;
        QQuickItem *start = item(window, u"getStarted"_s);
        ASSERT_TRUE(start) << c.name;
        EXPECT_EQ(start->property("text").toString(), u"Get started"_s);

        QMetaObject::invokeMethod(start, "clicked");
        QMetaObject::invokeMethod(start, "clicked"); // a second press changes nothing
        EXPECT_EQ(finished, 1) << c.name;
        EXPECT_TRUE(hiddenWhenReported) << c.name;
        EXPECT_TRUE(QFile::exists(onboardedFlagPath())) << c.name;
        EXPECT_EQ(QFile::exists(guestMarkerPath()), c.guest) << c.name;
    }
}

TEST(OnboardingWindowControllerTest, ShownAgainTheNewCallbackReports)
{
    OnboardingWindowController onboarding;
    int first = 0, second = 0;
    onboarding.show(true, [&] { ++first; });
    QQuickWindow *window = onboarding.window();
    onboarding.show(true, [&] { ++second; });
    EXPECT_EQ(onboarding.window(), window);
    onboarding.model()->finish();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

} // namespace
