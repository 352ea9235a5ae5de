// The call prompt on the offscreen platform: its texts, its buttons and its timings (made
// short here), and a new card replacing the one on screen.
#include "CallPromptCard.h"
#include "CallPromptWindow.h"
#include "TestEnvironment.h"
#include "UnheardTexts.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Passes a null window on as a null item, so a lookup without a panel can be asserted on like a
// missing item.
QQuickItem *item(QQuickWindow *window, const QString &name)
{
    return window ? window->findChild<QQuickItem *>(name) : nullptr;
}

} // namespace

TEST(CallPromptCardTexts, StartedAndEnded)
{
    struct Case
    {
        CallApp app;
        bool started;
        // An empty `secondary` stands for a card with one button, as after a call has ended.
        QString title, detail, primary, secondary;
    } cases[] = {
        {CallApp::teams, true, u"Teams call started"_s, u"Record it and get notes after."_s, u"Record"_s, u"Not now"_s},
        {CallApp::meet, true, u"Google Meet call started"_s, u"Record it and get notes after."_s, u"Record"_s, u"Not now"_s},
        {CallApp::zoom, false, u"Zoom call ended"_s, u"Recording saved. Your notes are on the way."_s, u"Open"_s, {}},
    };
    for (const auto &c : cases) {
        const auto content = c.started ? CallPromptCard::callStarted(c.app) : CallPromptCard::callEnded(c.app);
        EXPECT_EQ(content.title, c.title);
        EXPECT_EQ(content.detail, c.detail);
        EXPECT_EQ(content.primary, c.primary);
        EXPECT_EQ(content.secondary, c.secondary);
    }
}

// Each test gets its own prompt, so no card or running timer carries over from one test to the
// next.
class CallPromptWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The pauses in the tests are chosen around these values: 500 ms outlasts a started card,
        // while 200 ms falls short of an ended card's 300. Change them together.
        prompt.timings = {.callStartedMs = 400, .callEndedMs = 300, .fadeInMs = 20, .fadeOutMs = 20};
    }
    CallPromptWindow prompt;
};

TEST_F(CallPromptWindowTest, RecordHidesFirstThenCalls)
{
    bool panelGoneWhenCalled = false;
    int records = 0;
    prompt.showCallStarted(CallApp::teams, [&] {
        ++records;
        // Read inside the callback, because afterwards the panel would be gone whichever of the
        // two came first.
        panelGoneWhenCalled = prompt.panel() == nullptr;
    });
    QQuickWindow *window = prompt.panel();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(window->geometry().size(), QSize(400, 74));
    ASSERT_NE(item(window, u"secondaryButton"_s), nullptr);
    EXPECT_TRUE(item(window, u"secondaryButton"_s)->isVisible());
    EXPECT_EQ(item(window, u"title"_s)->property("text").toString(), u"Teams call started"_s);

    // `panel()` turns null as soon as hiding begins, but this pointer clears only when the window
    // is destroyed. The two together tell a fading card from a finished one.
    QPointer<QQuickWindow> shown(window);
    prompt.card()->primaryClicked();
    EXPECT_EQ(records, 1);
    EXPECT_TRUE(panelGoneWhenCalled) << "the fade-out starts before the callback";
    EXPECT_TRUE(shown) << "the panel is still fading";
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !shown; }));
    // The automatic hide was cancelled: nothing else happens.
    TestEnvironment::waitFor([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(records, 1);
}

TEST_F(CallPromptWindowTest, NotNowAndTheAutomaticHideCallNothing)
{
    int records = 0;
    prompt.showCallStarted(CallApp::zoom, [&] { ++records; });
    prompt.card()->secondaryClicked();
    // The prompt lets go of the panel within the click itself, so no wait is needed here.
    EXPECT_EQ(prompt.panel(), nullptr);

    // Shares the counter with the first card, so one check at the end covers both the dismissed
    // card and the expired one.
    prompt.showCallEnded(CallApp::slack, [&] { ++records; });
    QPointer<QQuickWindow> shown(prompt.panel());
    EXPECT_FALSE(item(shown, u"secondaryButton"_s)->isVisible()) << "one button only";
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !shown; }));
    EXPECT_EQ(records, 0);
    prompt.hide(); // nothing on screen: harmless
}

TEST_F(CallPromptWindowTest, ANewCardReplacesTheOldAtOnceWithItsFullTime)
{
    prompt.showCallStarted(CallApp::zoom, [] {});
    QPointer<QQuickWindow> first(prompt.panel());
    // Uses up 250 of the first card's 400 ms, so it is replaced while its hide is still pending.
    TestEnvironment::waitFor([] { return false; }, std::chrono::milliseconds(250));
    int opens = 0;
    prompt.showCallEnded(CallApp::zoom, [&] { ++opens; });
    QPointer<QQuickWindow> second(prompt.panel());
    // Destroyed or merely hidden both pass: deletion may come later, but the old card must not be
    // seen beside the new one.
    EXPECT_TRUE(!first || !first->isVisible()) << "the old card goes without a fade";
    ASSERT_TRUE(second);
    // The first card's 400 ms would end now; the second keeps its own 300 ms.
    TestEnvironment::waitFor([] { return false; }, std::chrono::milliseconds(200));
    // By now about 450 ms have passed since the first card and 200 since the second. A timer left
    // from the first would already have taken this panel down.
    EXPECT_EQ(prompt.panel(), second.data());
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !second; }));
    EXPECT_EQ(opens, 0);
}

// A screen reader reads every word of the card, as it reads its buttons.
TEST_F(CallPromptWindowTest, EveryWordIsHeard)
{
    // Set before the card is shown, and long enough that it cannot hide while its texts are being
    // gathered.
    prompt.timings.callStartedMs = 60'000;
    prompt.showCallStarted(CallApp::zoom, [] {});
    ASSERT_TRUE(prompt.panel());
    int shown = 0;
    // The comma discards the returned list and tests only the count written to `shown`. Waiting
    // for two texts keeps the next check from passing on a card that has drawn nothing yet.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return unheardTexts(prompt.panel(), &shown), shown >= 2; })) << shown;
    EXPECT_EQ(unheardTexts(prompt.panel()), "");
}
