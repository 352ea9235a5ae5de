// The voice-profile recording window opened from the Voice section: one at a time.
#include "OnboardingState.h"
#include "OnboardingWindowController.h"
#include "VoiceProfileSetup.h"

#include <QPointer>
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

    // The run ends (its Done or Cancel): the latest opener hears of it, once.
    ASSERT_TRUE(controller->model());
    const QPointer<QQuickWindow> ended = window;
    const QPointer<OnboardingState> state = controller->model()->state();
    state->finish();
    if (state) // a second click while the window leaves
        state->finish();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_TRUE(!ended || !ended->isVisible());

    // After it ended, a new run.
    setup.open([&] { ++third; });
    ASSERT_TRUE(setup.controller() && setup.controller()->window());
    EXPECT_TRUE(setup.controller()->window()->isVisible());
}

} // namespace
