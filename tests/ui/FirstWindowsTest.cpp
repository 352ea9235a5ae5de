// The onboarding window's skeleton on the offscreen platform: "Get started" writing the same
// markers as before.
#include "GuestMode.h"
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
