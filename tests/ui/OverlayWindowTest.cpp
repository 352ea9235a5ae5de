// The pill controller's states on the offscreen platform, with an injected clock and text
// widths (labels 6 px a character, status 8 px). The offscreen screen is 800 x 600.
#include "OverlayWindow.h"
#include "TestEnvironment.h"
#include "UnheardTexts.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;
using PillGeometry::Font;

namespace {

// Fixture that runs one controller with a replaced clock, text measure, settings and screen, so a
// test can work out each width and time by hand. The show and hide calls only queue work, so a
// test calls flush() before it looks at the window. tick() and updateMeetingTime() are called
// directly, and their effect is read at once.
class OverlayWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stays set for the rest of the process, since nothing here removes it. The tests read
        // widths and positions right after a flush, with no wait for a transition to end.
        qputenv("ORVELLA_REDUCE_MOTION", "1");
        overlay.clock = [this] { return now; };
        // Width depends only on the character count, so the expected sizes hold whatever fonts are
        // installed: "Safari" as a label is 6 * 6 = 36 px.
        overlay.measure = [](const QString &text, Font font) -> qreal {
            return text.size() * (font == Font::Label ? 6 : font == Font::Status ? 8 : 5);
        };
        // Reads the member at the time of the call, so a test can change settings between two show
        // calls on the same overlay.
        overlay.settings = [this] { return settings; };
        overlay.programName = u"Orvella"_s;
        overlay.screenGeometry = [] { return std::optional<QRect>(QRect(0, 0, 800, 600)); };
    }
    // Drains what a test left queued while the clock and settings members that the lambdas read
    // still exist.
    void TearDown() override { flush(); }

    // Runs the operations queued to the main thread.
    static void flush()
    {
        // Several passes, so that work queued by an operation in one pass also runs before the
        // test goes on.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // Needs a pill on screen: contentView() is null while the answer card is open, after hide()
    // and when there is no screen.
    QString text() const { return overlay.contentView()->content.displayText; }
    bool clickable() const { return overlay.window()->property("clickable").toBool(); }

    OverlayWindow overlay;
    // Milliseconds. It moves only when a test adds to it, and it starts away from zero, so a pill
    // reading 0.00s shows that the start time was subtracted.
    qint64 now = 1'000'000;
    // Application label off, offline label off, and the language "auto", which adds no label, so a
    // plain pill keeps its base width of 98.
    OverlayWindow::Settings settings{false, false, u"auto"_s};
};

} // namespace

TEST_F(OverlayWindowTest, RecordingPillCountsTheSeconds)
{
    overlay.showRecording(false, u"Firefox"_s);
    EXPECT_FALSE(overlay.window()) << "nothing happens before the main thread runs the operation";
    flush();
    ASSERT_TRUE(overlay.contentView());
    EXPECT_EQ(overlay.mode(), u"rec"_s);
    EXPECT_EQ(overlay.pillWidth(), 98) << "the application label is off";
    // Centred across the 800 px screen: (800 - 98) / 2 = 351, with the top edge at 48.
    EXPECT_EQ(overlay.window()->geometry(), QRect(351, 48, 98, 34));
    EXPECT_TRUE(overlay.window()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    // While recording, the mouse goes through the pill to whatever lies below; only the widened
    // processing pill takes clicks.
    EXPECT_TRUE(overlay.window()->flags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_EQ(text(), u"0.00s"_s);
    EXPECT_TRUE(overlay.timerRunning());
    EXPECT_EQ(overlay.contentView()->dotColor, PillColours::redDot());

    // 3470 ms after the start reads as 3.47s. The text changes on tick(), not when the clock
    // moves.
    now += 3470;
    overlay.tick();
    EXPECT_EQ(text(), u"3.47s"_s);
}

TEST_F(OverlayWindowTest, LabelsOfTheRecordingPill)
{
    struct Case { const char *what; OverlayWindow::Settings settings; QString app; bool replacing; qreal width; QString label; };
    // A label adds its characters at 6 px plus 15: "Safari" gives 36 + 15 = 51. The addends of the
    // last case fit the same sum for 7, 12 and 2 characters, making 269 in all.
    const Case cases[] = {
        {"application shown", {true, false, u"auto"_s}, u"Safari"_s, false, 98 + 51, u"Safari"_s},
        {"the program itself is never named", {true, false, u"en"_s}, u"Orvella"_s, false, 98, u""_s},
        {"language and offline", {false, true, u"fr"_s}, u"Safari"_s, true, 98 + 57 + 87 + 27, u""_s},
    };
    // The cases share one overlay with no hide() between them, so each recording must work out its
    // width afresh: after 149 for the first case, the second must return to 98.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        settings = c.settings;
        overlay.showRecording(c.replacing, c.app);
        flush();
        EXPECT_EQ(overlay.pillWidth(), c.width);
        EXPECT_EQ(overlay.window()->width(), c.width);
        EXPECT_EQ(overlay.currentAppName(), c.label);
        EXPECT_EQ(overlay.contentView()->content.appLabel, c.label);
    }
    EXPECT_EQ(overlay.contentView()->content.langCode, u"fr"_s) << "stored as configured, drawn upper-cased";
}

// Each call adds its 27 px to the width already there, so two calls give 98 + 54 = 152. Command
// mode is a flag on the recording pill, not a mode of its own, and mode() stays "rec".
TEST_F(OverlayWindowTest, CommandModeTwiceWidensTwice)
{
    overlay.showRecording(false);
    overlay.showCommandMode();
    overlay.showCommandMode();
    flush();
    EXPECT_EQ(overlay.pillWidth(), 98 + 2 * 27);
    EXPECT_EQ(overlay.window()->width(), 98 + 2 * 27);
    EXPECT_TRUE(overlay.contentView()->content.isCommandMode);
    EXPECT_EQ(overlay.contentView()->dotColor, PillColours::violetDot());
    EXPECT_EQ(overlay.mode(), u"rec"_s);
}

TEST_F(OverlayWindowTest, SlowProcessingWidensBecomesClickableAndChunkProgressStopsClicks)
{
    int cancelled = 0;
    overlay.onCancel = [&cancelled] { ++cancelled; };
    overlay.showRecording(false);
    flush();
    // Recording ends 4210 ms after it began. That length is frozen as 4.21s, and the wait for the
    // widening is counted from here.
    now += 4210;
    overlay.showProcessing();
    flush();
    EXPECT_EQ(text(), u"4.21s"_s);
    EXPECT_EQ(overlay.contentView()->displayTextColor, PillColours::dimmedText());

    // One millisecond short of the 3000 ms limit, to pin the boundary: the pill widens at exactly
    // 3000, not after it.
    now += 2999;
    overlay.tick();
    EXPECT_FALSE(overlay.expanded());
    EXPECT_FALSE(clickable());
    EXPECT_EQ(text(), u"4.21s"_s) << "the final length stays";

    now += 1;
    overlay.tick();
    EXPECT_TRUE(overlay.expanded());
    EXPECT_TRUE(clickable());
    EXPECT_TRUE(overlay.contentView()->content.showCancel);
    EXPECT_EQ(overlay.contentView()->width(), 180);
    // The widened pill stays centred: (800 - 180) / 2 = 310.
    EXPECT_EQ(overlay.window()->geometry(), QRect(310, 48, 180, 34));

    // Sent straight to the view, so the window's input flag plays no part. The same event is sent
    // again below, where the view itself must ignore it because cancel is no longer offered.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 17), QPointF(100, 17), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(overlay.contentView(), &press);
    EXPECT_EQ(cancelled, 1);

    overlay.showChunkProgress(2, 5);
    flush();
    EXPECT_EQ(text(), u"Transcribing 2/5..."_s);
    EXPECT_FALSE(overlay.contentView()->content.showCancel);
    EXPECT_FALSE(clickable()) << "clicks go to the application below again";
    // "Transcribing 2/5..." has 19 characters at 8 px, so 152 + 48.5 = 200.5, and the window takes
    // the next whole pixel, 201. pillWidth() keeps the unwidened 98.
    EXPECT_EQ(overlay.window()->width(), 19 * 8 + 48.5 + 0.5);
    EXPECT_EQ(overlay.pillWidth(), 98);
    // Far past the 3000 ms limit again. Because the pill already counts as expanded, tick() must
    // not bring the cancel button back over the progress text.
    now += 10'000;
    overlay.tick();
    EXPECT_TRUE(overlay.expanded());
    EXPECT_FALSE(overlay.contentView()->content.showCancel) << "no second widening";
    QCoreApplication::sendEvent(overlay.contentView(), &press);
    EXPECT_EQ(cancelled, 1);
}

TEST_F(OverlayWindowTest, WarmUpAndMeeting)
{
    overlay.showWarmingUp(true, u"Safari"_s);
    flush();
    EXPECT_EQ(overlay.mode(), u"warming"_s);
    EXPECT_EQ(text(), u"Warming up"_s);
    EXPECT_TRUE(overlay.contentView()->content.useCompactDisplayFont);
    EXPECT_EQ(overlay.contentView()->dotColor, PillColours::amberDot());
    EXPECT_FALSE(overlay.timerRunning()) << "the amber dot stands still";

    QQuickWindow *pill = overlay.window();
    overlay.showMeeting();
    flush();
    EXPECT_EQ(overlay.window(), pill) << "the meeting reuses the window";
    // The "Meeting" label is 7 * 6 = 42 px plus 15, giving 155.
    EXPECT_EQ(overlay.pillWidth(), 98 + 42 + 15);
    EXPECT_EQ(overlay.contentView()->content.appLabel, u"Meeting"_s);
    // Seconds become minutes and seconds without hours: 3725 = 62 * 60 + 5. The call acts at once,
    // so no flush is needed.
    overlay.updateMeetingTime(3725);
    EXPECT_EQ(text(), u"62:05"_s);
    const double pulse = overlay.contentView()->dotPulse;
    // The clock has not moved since the pulse was read, so the dot's breathing advances with each
    // tick rather than with elapsed time.
    overlay.tick();
    EXPECT_LT(overlay.contentView()->dotPulse, pulse) << "the green dot breathes";
    EXPECT_EQ(text(), u"62:05"_s);

    // The meeting records nothing while its sound server is gone: said in place of the clock,
    // on an amber dot; back to the clock once it records again.
    overlay.setMeetingRecording(false);
    overlay.updateMeetingTime(3730);
    EXPECT_EQ(text(), u"Not recording"_s);
    EXPECT_EQ(overlay.contentView()->dotColor, PillColours::amberDot());
    // Computed with the fixture's own measure, so this follows the wording of the text; the next
    // check makes sure that it really is wider than the normal meeting pill.
    EXPECT_EQ(overlay.pillWidth(), PillGeometry::notRecordingMeetingWidth(overlay.measure));
    EXPECT_GT(overlay.pillWidth(), 98 + 42 + 15);
    overlay.setMeetingRecording(true);
    overlay.updateMeetingTime(3731);
    EXPECT_EQ(text(), u"62:11"_s);
    EXPECT_EQ(overlay.contentView()->dotColor, PillColours::greenDot());
    EXPECT_EQ(overlay.pillWidth(), 98 + 42 + 15);

    // The program ends and saves the meeting: the same pill says so, the clock stopped.
    overlay.showSavingMeeting();
    flush();
    EXPECT_EQ(overlay.window(), pill);
    EXPECT_EQ(text(), u"Saving\u2026"_s);
    EXPECT_EQ(overlay.contentView()->content.appLabel, u"Meeting"_s);
    EXPECT_EQ(overlay.pillWidth(), PillGeometry::savingMeetingWidth(overlay.measure));
    // A clock update that arrives after saving has begun must not overwrite the saving text.
    overlay.updateMeetingTime(3726);
    EXPECT_EQ(text(), u"Saving\u2026"_s);
    EXPECT_TRUE(overlay.timerRunning()) << "the amber dot breathes while the program waits";
}

TEST_F(OverlayWindowTest, AnswerCardReplacesThePillAndThePillReplacesTheCard)
{
    // Both operations are queued before either runs, so the card replaces a pill made in the same
    // flush.
    overlay.showRecording(false);
    overlay.showResult(u"Canberra."_s);
    flush();
    EXPECT_EQ(overlay.mode(), u"result"_s);
    ASSERT_TRUE(overlay.answer());
    EXPECT_FALSE(overlay.contentView());
    EXPECT_FALSE(overlay.timerRunning());
    EXPECT_EQ(overlay.window()->width(), 400);
    EXPECT_EQ(overlay.window()->y(), 48);
    EXPECT_TRUE(overlay.isWatchingClicks());

    // A meeting while the card is open: the state changes, no pill shows.
    QQuickWindow *card = overlay.window();
    // The mode moves on while the card keeps the window, so mode() alone does not tell which of
    // the two is on screen.
    overlay.showMeeting();
    flush();
    EXPECT_EQ(overlay.mode(), u"meeting"_s);
    EXPECT_EQ(overlay.window(), card);
    EXPECT_FALSE(overlay.contentView());
    // With no pill there is no view to write to; the time update and the two pill operations must
    // leave the card alone.
    overlay.updateMeetingTime(12);
    overlay.showProcessing();
    overlay.showCommandMode();
    flush();
    EXPECT_EQ(overlay.window(), card);

    // The next dictation closes the card at once.
    overlay.showRecording(false);
    flush();
    EXPECT_TRUE(overlay.contentView());
    EXPECT_FALSE(overlay.answer());
    EXPECT_FALSE(overlay.isWatchingClicks());
}

TEST_F(OverlayWindowTest, ClicksOutsideTheCardCloseIt)
{
    overlay.showResult(u"An answer"_s);
    flush();
    const QRect card = overlay.window()->geometry();
    // Three presses that must not close the card: one inside it, then the wheel and the middle
    // button 40 px below it. The right button at that same point does close it, as the left one
    // would.
    overlay.handleGlobalButtonPress(card.center(), 1);
    overlay.handleGlobalButtonPress(card.bottomLeft() + QPoint(0, 40), 4); // the wheel
    overlay.handleGlobalButtonPress(card.bottomLeft() + QPoint(0, 40), 2);
    flush();
    EXPECT_EQ(overlay.mode(), u"result"_s);
    overlay.handleGlobalButtonPress(card.bottomLeft() + QPoint(0, 40), 3);
    flush();
    EXPECT_FALSE(overlay.hasMode());
    EXPECT_FALSE(overlay.window());
    EXPECT_FALSE(overlay.isWatchingClicks());
    // No card: clicks do nothing.
    overlay.handleGlobalButtonPress(QPoint(0, 0), 1);
}

TEST_F(OverlayWindowTest, HideResetsAndTheCloseButtonHides)
{
    // Hiding when nothing was ever shown must be harmless.
    overlay.hide();
    flush();
    EXPECT_FALSE(overlay.hasMode());

    overlay.showRecording(false, u"Safari"_s);
    overlay.showProcessing();
    overlay.hide();
    flush();
    EXPECT_FALSE(overlay.hasMode());
    EXPECT_FALSE(overlay.window());
    EXPECT_FALSE(overlay.timerRunning());
    EXPECT_FALSE(overlay.expanded());
    EXPECT_EQ(overlay.currentAppName(), u""_s);
    EXPECT_EQ(overlay.pillWidth(), 98) << "the width stays";

    overlay.showResult(u"An answer"_s);
    flush();
    // The card's own dismissal takes the same way out as hide(): the window is gone after the next
    // flush.
    overlay.answer()->dismiss();
    flush();
    EXPECT_FALSE(overlay.window());
}

TEST_F(OverlayWindowTest, NoScreenShowsNothing)
{
    // With no screen there is nowhere to place a window, yet the mode still changes, for the pill
    // and the card alike.
    overlay.screenGeometry = [] { return std::optional<QRect>(); };
    overlay.showRecording(false);
    flush();
    EXPECT_EQ(overlay.mode(), u"rec"_s);
    EXPECT_FALSE(overlay.window());
    overlay.showResult(u"x"_s);
    flush();
    EXPECT_EQ(overlay.mode(), u"result"_s);
    EXPECT_FALSE(overlay.window());
}

TEST_F(OverlayWindowTest, OperationsFromAnotherThreadRunOnTheMainThreadInOrder)
{
    overlay.showRecording(false);
    flush();
    std::thread pipeline([this] {
        overlay.showProcessing();
        overlay.showChunkProgress(1, 3);
        overlay.showChunkProgress(2, 3);
    });
    // Joining before the flush means that all three operations are already queued when the main
    // thread runs them. The text then ends at 2/3 only if they run in the order they were called.
    pipeline.join();
    flush();
    EXPECT_EQ(overlay.mode(), u"proc"_s);
    EXPECT_EQ(text(), u"Transcribing 2/3..."_s);
}

// A six-line answer fits its card: the last line is drawn whole, and nothing scrolls.
TEST_F(OverlayWindowTest, SixLineAnswerShowsWholeWithoutScrolling)
{
    overlay.showResult(u"First line.\nSecond line.\nThird line.\nFourth line.\nFifth line.\nSixth and last line."_s);
    flush();
    ASSERT_TRUE(overlay.window());
    // Depth-first search that returns the first match; it is a std::function because the lambda
    // has to call itself.
    std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *item) -> QQuickItem * {
        if (item->objectName() == u"answer"_s)
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = find(child))
                return found;
        return nullptr;
    };
    QQuickItem *answer = find(overlay.window()->contentItem());
    ASSERT_TRUE(answer);
    const qreal line = answer->property("lineHeight").toReal();
    // Half a line of tolerance allows for rounding but still tells six lines from five or seven.
    ASSERT_NEAR(answer->property("contentHeight").toReal(), 6 * line, line / 2) << "six lines drawn";
    // The answer's scrolling area: the list that holds the text's blocks.
    QQuickItem *area = answer->parentItem() ? answer->parentItem()->parentItem() : nullptr;
    ASSERT_TRUE(area);
    // Both rectangles are mapped to scene coordinates, since the text and its scrolling area each
    // have their own origin.
    const QRectF shown = area->mapRectToScene(QRectF(0, 0, area->width(), area->height()));
    const QRectF text = answer->mapRectToScene(QRectF(0, 0, answer->width(), answer->property("contentHeight").toReal()));
    EXPECT_LE(text.bottom(), shown.bottom() + 0.5) << "the last line ends at " << text.bottom() << ", the area at "
                                                    << shown.bottom();
    EXPECT_LE(area->property("contentHeight").toReal(), area->height() + 0.5) << "the answer scrolls";
}

// The card of a dictation without a speech-to-text key: its heading, its words with the
// command and its two buttons are all read by a screen reader.
TEST_F(OverlayWindowTest, EveryWordOfTheMissingKeyCardIsHeard)
{
    overlay.showNotice(u"Speech-to-text key needed"_s,
                       u"A speech-to-text key is needed. Store your Groq API key in the keyring with: secret-tool store"_s,
                       u"secret-tool store"_s);
    flush();
    ASSERT_TRUE(overlay.answer());
    QQuickWindow *card = overlay.window();
    ASSERT_TRUE(card);
    // Laid out: its blocks are made by its list.
    int shown = 0;
    // The comma operator drops the returned list and keeps the count, so the wait ends once three
    // texts exist. Checked earlier, an empty list could just mean that nothing was laid out yet.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return unheardTexts(card, &shown), shown >= 3; })) << shown;
    EXPECT_EQ(unheardTexts(card), "");
}

// A notice of a failure is announced when its card shows, as a screen reader announces an alert:
// its heading and its text (the words heard may be anything: cut to what a window shows in
// place). An answer is no alert.
TEST_F(OverlayWindowTest, ANoticeIsAnAlertAndAnAnswerIsNot)
{
    // Gives the alert's accessible name, or nothing when the item is absent, hidden or lacks the
    // alert role, so "no alert" covers all three.
    const auto alertOf = [this]() -> std::optional<QString> {
        QQuickItem *found = nullptr;
        std::function<void(QQuickItem *)> find = [&](QQuickItem *item) {
            if (item->objectName() == u"alert"_s)
                found = item;
            for (QQuickItem *child : item->childItems())
                find(child);
        };
        find(overlay.window()->contentItem());
        if (!found || !found->isVisible())
            return std::nullopt;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(found);
        if (!accessible || accessible->role() != QAccessible::AlertMessage)
            return std::nullopt;
        return accessible->text(QAccessible::Name);
    };
    // 11 characters repeated 1000 times, far over the 2000 that the alert keeps.
    const QString heard = u"Thank you. "_s.repeated(1000);
    const struct {
        const char *name;
        std::function<void()> show;
        std::optional<QString> alert;
    } cases[] = {
        {"a notice", [&] { overlay.showNotice(u"Transcription failed"_s, u"Groq API error 500."_s); },
         u"Transcription failed: Groq API error 500."_s},
        {"a notice of long words heard", [&] { overlay.showNotice(u"Nothing was typed"_s, heard, heard); },
         (u"Nothing was typed: "_s + heard).left(2000) + u"…"_s},
        {"an answer", [&] { overlay.showResult(u"Canberra."_s); }, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.show();
        flush();
        ASSERT_TRUE(overlay.window());
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return overlay.window()->isVisible(); }));
        EXPECT_EQ(alertOf(), c.alert);
        // Closes the card so that the next case cannot find the alert of this one.
        overlay.hide();
        flush();
    }
}
