// The voice-profile recording window opened from the Voice section: one at a time.
#include "OnboardingWindowController.h"
#include "VoiceProfileSetup.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(VoiceProfileSetupTest, OpeningWhileItRunsRaisesTheSameWindow)
{
    VoiceProfileSetup setup;
    int first = 0, second = 0, third = 0;
    setup.open([&] { ++first; });
    OnboardingWindowController *controller = setup.controller();
    ASSERT_TRUE(controller && controller->window());
    QQuickWindow *window = controller->window();
    EXPECT_TRUE(window->isVisible());

    setup.open([&] { ++second; });
    EXPECT_EQ(setup.controller(), controller);
    EXPECT_EQ(controller->window(), window);

    // The run ends: the latest opener hears of it, once.
    auto *finish = window->findChild<QQuickItem *>(u"getStarted"_s);
    ASSERT_TRUE(finish);
    QMetaObject::invokeMethod(finish, "clicked");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(window->isVisible());

    // After it ended, a new run.
    setup.open([&] { ++third; });
    ASSERT_TRUE(setup.controller() && setup.controller()->window());
    EXPECT_TRUE(setup.controller()->window()->isVisible());
}

} // namespace
