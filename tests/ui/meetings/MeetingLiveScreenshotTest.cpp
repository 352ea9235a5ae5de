// Pictures of the whole meetings tab (backdrop, pill, cards) in each state of the live view and
// the review, drawn offscreen over the fake engines and kept in the build folder
// (tests/ui/meetings/screenshots) for looking at. Each picture must be drawn and not blank.
#include "FakeMeetingEngine.h"
#include "MeetingTabViewModel.h"
#include "Tasks.h"
#include "UiEngine.h"

#include <QDir>
#include <QImage>
#include <QSemaphore>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Fills the fake session with a short meeting of three speakers. It leaves the active, wrappingUp
// and notes fields alone, so each caller picks the state that the same transcript is shown in.
void meeting(FakeSessionEngine &session)
{
    session.segmentList = {
        testSegment(0, 2, u"Morning everyone, let's start with the launch checklist."_s, 0),
        testSegment(1, 14, u"The billing page is done; QA signed it off yesterday."_s, 1),
        testSegment(2, 27, u"I still need the final copy for the onboarding e-mails."_s, 2),
        testSegment(3, 41, u"Let's make that the first action item. Priya, can you own it?"_s, 0),
    };
    // Only speaker 2 gets a custom name, so the pictures show a renamed speaker beside ones with
    // their default labels.
    session.names = {{2, u"Priya"_s}};
    // Marks go by segment index, not by row: 3 is the line about the first action item.
    session.marks = {3};
    session.elapsed = 1325;
}

EnhancedMeetingNotes notes()
{
    EnhancedMeetingNotes value;
    value.title = u"Launch checklist review"_s;
    value.summary = u"Billing is ready; the onboarding e-mails still need their final copy."_s;
    value.actionItems = {u"Priya: final onboarding copy by Thursday"_s};
    return value;
}

} // namespace

TEST(MeetingLiveScreenshot, EveryStateIsDrawn)
{
    // setUp runs before the view model exists and can only prepare the fakes. Opening the
    // recipients needs the finished page, so it is a flag that the loop acts on later.
    struct Case {
        const char *name;
        std::function<void(FakeMeetingEngine &, FakeSessionEngine &)> setUp;
        bool openRecipients = false;
    };
    const Case cases[] = {
        {"live-meeting", [](FakeMeetingEngine &e, FakeSessionEngine &s) { meeting(s); e.active = true; }},
        {"live-transcription",
         [](FakeMeetingEngine &e, FakeSessionEngine &s) {
             meeting(s);
             // With every line from speaker 0 the view has a single speaker, and the speaker chips
             // appear only from two.
             for (TranscriptSegment &segment : s.segmentList)
                 segment.speaker = testSpeaker(0);
             s.mode = MeetingMode::transcription;
             e.active = true;
         }},
        {"listening", [](FakeMeetingEngine &e, FakeSessionEngine &) { e.active = true; }},
        // The sound server gone, before any line and in the middle of the meeting.
        {"not-recording",
         [](FakeMeetingEngine &e, FakeSessionEngine &s) {
             e.active = true;
             s.hearing = false;
         }},
        {"live-not-recording",
         [](FakeMeetingEngine &e, FakeSessionEngine &s) {
             meeting(s);
             e.active = true;
             s.hearing = false;
         }},
        // Started before its microphone (a headset not plugged in yet).
        {"no-microphone",
         [](FakeMeetingEngine &e, FakeSessionEngine &s) {
             e.active = true;
             s.hearing = false;
             s.missing = InputLoss::NoMicrophone;
         }},
        {"writing", [](FakeMeetingEngine &, FakeSessionEngine &s) { meeting(s); s.wrappingUp = true; }},
        {"notes-countdown",
         [](FakeMeetingEngine &, FakeSessionEngine &s) {
             meeting(s);
             s.notes = notes();
             s.countdown = 42;
         }},
        {"notes-emailed",
         [](FakeMeetingEngine &, FakeSessionEngine &s) {
             meeting(s);
             s.notes = notes();
             s.completed = true;
         }},
        {"recipients-open",
         [](FakeMeetingEngine &e, FakeSessionEngine &s) {
             meeting(s);
             s.notes = notes();
             s.recipients = {u"sam@northwind.io"_s};
             e.account = u"alex@northwind.io"_s;
         },
         true},
    };
    const QString folder = QStringLiteral(ORVELLA_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    // Every case gets its own engine, tab and view, so no state carries over. A failed ASSERT ends
    // the whole test and leaves the later pictures undrawn, while a failed EXPECT lets the loop go
    // on.
    for (const Case &c : cases) {
        FakeMeetingEngine engine;
        c.setUp(engine, engine.sessionEngine);
        // The engine keeps its own list of lines. This is a copy, so it has to come after setUp
        // has filled the session's list.
        engine.segmentList = engine.sessionEngine.segmentList;
        MeetingTabViewModel tab(engine.services());
        // Called by name with the result ignored: if the method were renamed, this would still
        // compile and the picture would show the recipients closed.
        if (c.openRecipients)
            QMetaObject::invokeMethod(tab.screenPage(), "toggleRecipients");
        // Declared after the engine and the tab, so it is destroyed before them; the QML holds a
        // plain pointer to the tab.
        std::unique_ptr<QQuickView> view(UiEngine::shared().createView());
        // Must come before setSource, which creates the root object and gives it these values.
        view->setInitialProperties({{u"host"_s, QVariant::fromValue<QObject *>(nullptr)}, {u"page"_s, QVariant::fromValue(static_cast<QObject *>(&tab))}});
        view->setSource(UiEngine::qmlUrl(u"meetings/MeetingTab.qml"_s));
        ASSERT_EQ(view->status(), QQuickView::Ready) << c.name;
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(760, c.openRecipients ? 960 : 640);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get())) << c.name;
        // Two clocks are involved: this moves the fake engine's clock by 1000 ms at once, while
        // the animations run in real time and need the wait below.
        engine.advanceTo(engine.clockMs + 1000); // the review's cards come in
        QTest::qWait(700); // springs and reveals settle
        const QImage image = view->grabWindow();
        ASSERT_FALSE(image.isNull()) << c.name;
        // Compares a point on the vertical middle line (380 of 760) with one near the corner. A
        // frame of one flat colour gives equal pixels and fails.
        EXPECT_NE(image.pixelColor(380, 200), image.pixelColor(5, 5)) << c.name << ": nothing drawn";
        // The case name becomes the file name, so names must be unique or a later picture replaces
        // an earlier one.
        EXPECT_TRUE(image.save(folder + u'/' + QString::fromLatin1(c.name) + u".png"_s)) << c.name;
    }
}

// Right after the stop of a meeting longer than the window (ten lines, notes being written),
// and a saved meeting opened while another one's notes are being written: the review at its
// top with "Writing your notes…" whole; the second meeting with its own "Make notes".
TEST(MeetingLiveScreenshot, ReviewAfterStopAndDetailBesideAnotherMeetingsNotes)
{
    const QString folder = QStringLiteral(ORVELLA_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    // Here a failed ASSERT leaves only this lambda, so the test goes on to the next picture. The
    // view dies on return while the caller keeps engine and tab, which lets one tab be pictured
    // twice.
    auto picture = [&](FakeMeetingEngine &engine, MeetingTabViewModel &tab, const char *name) {
        std::unique_ptr<QQuickView> view(UiEngine::shared().createView());
        view->setInitialProperties({{u"host"_s, QVariant::fromValue<QObject *>(nullptr)},
                                    {u"page"_s, QVariant::fromValue(static_cast<QObject *>(&tab))}});
        view->setSource(UiEngine::qmlUrl(u"meetings/MeetingTab.qml"_s));
        ASSERT_EQ(view->status(), QQuickView::Ready) << name;
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(760, 640);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get())) << name;
        engine.advanceTo(engine.clockMs + 1000);
        QTest::qWait(700); // springs and reveals settle
        const QImage image = view->grabWindow();
        ASSERT_FALSE(image.isNull()) << name;
        EXPECT_TRUE(image.save(folder + u'/' + QString::fromLatin1(name) + u".png"_s)) << name;
    };

    {
        FakeMeetingEngine engine;
        FakeSessionEngine &session = engine.sessionEngine;
        meeting(session);
        for (int i = 4; i < 10; ++i)
            session.segmentList.push_back(testSegment(i, 41 + 12 * i, u"We went over point %1 of the launch plan together."_s.arg(i), i % 3));
        session.wrappingUp = true;
        engine.segmentList = session.segmentList;
        MeetingTabViewModel tab(engine.services());
        picture(engine, tab, "review-after-stop-ten-lines");
    }
    {
        FakeMeetingEngine engine;
        PastMeeting first = fakePastMeeting(u"meeting_2026-03-02_15-00-00.md"_s, u"Launch checklist review"_s);
        PastMeeting second = fakePastMeeting(u"meeting_2026-03-01_10-00-00.md"_s, u"Pricing call"_s);
        second.segments = {PastMeetingSegment{.timestamp = u"0:05"_s, .speakerLabel = u"Speaker 1"_s, .speakerIndex = 0,
                                              .text = u"Let's go over the new price list."_s}};
        engine.meetings = {first, second};
        MeetingTabViewModel tab(engine.services());
        tab.openMeeting(first.id);
        // Has to be asked while the first meeting is open; the tab then goes back to the history
        // and opens the second.
        QMetaObject::invokeMethod(tab.screenPage(), "generateNotes");
        tab.returnToHistory();
        tab.openMeeting(second.id);
        picture(engine, tab, "detail-while-another-writes");
        // Its e-mail panel: the review's recipients section with Send.
        engine.account = u"alex@northwind.io"_s;
        QMetaObject::invokeMethod(tab.screenPage(), "emailButtonTapped");
        // addRecipient takes no argument, so the address must be in this property before the call.
        tab.screenPage()->setProperty("newRecipient", u"sam@northwind.io"_s);
        QMetaObject::invokeMethod(tab.screenPage(), "addRecipient");
        picture(engine, tab, "detail-email-panel");
    }
    {
        // A meeting whose file is still being read.
        FakeMeetingEngine engine;
        PastMeeting meeting = fakePastMeeting(u"meeting_2026-03-02_15-00-00.md"_s, u"Launch checklist review"_s);
        meeting.segmentCount = 412;
        // Both lists take copies, so the segment count is set before them.
        engine.files = {meeting};
        engine.meetings = {meeting};
        QSemaphore gate;
        // The semaphore starts at zero, so the read blocks here until the release below. The
        // picture is taken in between, which works only because the read runs on another thread.
        engine.duringRead = [&gate] { gate.acquire(); };
        MeetingTabViewModel tab(engine.services());
        tab.openMeeting(meeting.id);
        picture(engine, tab, "detail-loading");
        // Lets up to four reads pass; a further one would block and the wait below would never
        // end. That wait must stay, because the reads use the gate by reference and it dies with
        // this block.
        gate.release(4);
        Tasks::waitForAll();
    }
}
