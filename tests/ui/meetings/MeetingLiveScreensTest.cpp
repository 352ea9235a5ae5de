// The live and review screens, and a saved meeting's detail, in the meetings tab's real QML,
// offscreen, over fake engines: what they show and that their controls reach the view models.
#include "FakeMeetingEngine.h"
#include "MeetingFile.h"
#include "MeetingLiveViewModel.h"
#include "MeetingTabViewModel.h"
#include "PastMeetingDetailViewModel.h"
#include "QuickItems.h"
#include "UiEngine.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class LiveScreensTest : public ::testing::Test
{
protected:
    FakeMeetingEngine engine;
    FakeSessionEngine &session = engine.sessionEngine;
    std::unique_ptr<MeetingTabViewModel> tab;
    std::unique_ptr<QQuickView> view;

    void SetUp() override
    {
        session.segmentList = {testSegment(0, 1, u"Morning"_s, 0), testSegment(1, 5, u"Hello"_s, 1)};
        tab = std::make_unique<MeetingTabViewModel>(engine.services());
        view.reset(UiEngine::shared().createView());
        view->setInitialProperties({{u"host"_s, QVariant::fromValue<QObject *>(nullptr)},
                                    {u"page"_s, QVariant::fromValue(static_cast<QObject *>(tab.get()))}});
        view->setSource(UiEngine::qmlUrl(u"meetings/MeetingTab.qml"_s));
        ASSERT_EQ(view->status(), QQuickView::Ready) << view->errors().value(0).toString().toStdString();
        view->resize(760, 640);
        view->show();
    }

    QQuickItem *screen() const
    {
        auto *loader = view->rootObject()->findChild<QQuickItem *>(u"meetingScreen"_s);
        return loader ? loader->property("item").value<QQuickItem *>() : nullptr;
    }
    // Searched through the visual tree: the rows of a list view have no QObject parent.
    QQuickItem *find(const QString &name) const { return findItem(screen(), name); }
    // Effective visibility: the item and every ancestor.
    static bool shown(QQuickItem *item) { return item && item->isVisible(); }
    void click(QQuickItem *item)
    {
        ASSERT_TRUE(item);
        QCoreApplication::processEvents();
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre.toPoint());
    }
};

TEST_F(LiveScreensTest, LiveScreenShowsTheSegmentsAndTheirControlsWork)
{
    engine.setActive(true);
    ASSERT_TRUE(screen());
    EXPECT_EQ(find(u"screenTitle"_s)->property("text").toString(), u"Live transcript"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return find(u"bookmark"_s) != nullptr; }, 5000));
    EXPECT_TRUE(shown(find(u"segmentList"_s)));
    EXPECT_FALSE(shown(find(u"emptyState"_s)));
    EXPECT_TRUE(shown(find(u"notesEditor"_s)));

    click(find(u"bookmark"_s));
    EXPECT_EQ(session.marks, QSet<qint64>{0});

    // A chip renames with the keyboard: Enter opens the field, Return in it stores the name.
    QQuickItem *chip = find(u"speakerChip"_s);
    ASSERT_TRUE(chip);
    chip->forceActiveFocus();
    QTest::keyClick(view.get(), Qt::Key_Return);
    QQuickItem *field = find(u"speakerNameField"_s);
    ASSERT_TRUE(shown(field));
    EXPECT_TRUE(field->hasActiveFocus());
    for (char letter : {'A', 'n', 'a'})
        QTest::keyClick(view.get(), letter);
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(session.names.value(0), u"Ana"_s);
    EXPECT_FALSE(shown(find(u"speakerNameField"_s)));
}

// A paste of 1 MB into the notes editor, with the keys or the middle button, goes into the
// notes in its place, as much of it as a meeting keeps; the editor holds their first block and
// says what it keeps after it and what it did not keep.
TEST_F(LiveScreensTest, APasteIntoTheNotesIsKeptAndTheEditorStaysBounded)
{
    const QString pasted = u"pasted "_s.repeated(150'000);
    const QString selection = u"selected "_s.repeated(2);
    MeetingTabServices services = engine.services();
    services.clipboardText = [&](bool fromSelection) { return fromSelection ? selection : pasted; };
    tab = std::make_unique<MeetingTabViewModel>(services);
    view->setInitialProperties({{u"host"_s, QVariant::fromValue<QObject *>(nullptr)},
                                {u"page"_s, QVariant::fromValue(static_cast<QObject *>(tab.get()))}});
    view->setSource({});
    view->setSource(UiEngine::qmlUrl(u"meetings/MeetingTab.qml"_s));
    engine.setActive(true);
    session.notesText = u"Before "_s;
    session.changed();
    QQuickItem *editor = find(u"notesEditor"_s);
    ASSERT_TRUE(shown(editor));
    // The middle button pastes the selection where it is clicked: at the start here.
    QTest::mouseClick(view.get(), Qt::MiddleButton, {}, editor->mapToScene({2, 4}).toPoint());
    EXPECT_EQ(session.notesText, selection + u"Before "_s);

    editor->forceActiveFocus();
    editor->setProperty("cursorPosition", editor->property("length").toInt());
    QTest::keyClick(view.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(session.notesText, (selection + u"Before "_s + pasted).first(MeetingFile::maxUserNotesChars));
    EXPECT_LE(editor->property("text").toString().size(), MeetingLiveViewModel::notesEditorLimits.chars);
    QQuickItem *kept = find(u"notesKept"_s);
    EXPECT_TRUE(shown(kept));
    EXPECT_TRUE(kept->property("text").toString().contains(u"characters were not kept"_s));
}

TEST_F(LiveScreensTest, TranscriptionShowsOneTextAndNoNotes)
{
    session.mode = MeetingMode::transcription;
    engine.setActive(true);
    session.changed();
    EXPECT_EQ(find(u"screenTitle"_s)->property("text").toString(), u"Transcript"_s);
    EXPECT_TRUE(shown(find(u"flowingTranscript"_s)));
    EXPECT_EQ(find(u"flowingTranscript"_s)->property("text").toString(), u"Morning Hello"_s);
    EXPECT_FALSE(shown(find(u"notesEditor"_s)));
}

// A review taller than the window: right after the stop it opens at its top with the notes
// card whole ("Writing your notes…"), stays at the top while the cards above the rows grow,
// a field that takes the focus is scrolled into view, and a recipient added with Return leaves
// the review where it was.
TEST_F(LiveScreensTest, ReviewStaysWhereTheUserIs)
{
    view->resize(760, 520);
    std::vector<TranscriptSegment> lines;
    for (int i = 0; i < 10; ++i)
        lines.push_back(testSegment(i, 5 * i, u"Line %1 of a meeting that is longer than the window."_s.arg(i), i % 2));
    session.segmentList = lines;
    session.wrappingUp = true;
    engine.account = u"me@example.com"_s;
    engine.setSegments(10);
    ASSERT_TRUE(screen());
    auto *body = qobject_cast<QQuickItem *>(find(u"reviewBody"_s));
    ASSERT_TRUE(body);
    auto atTop = [&] { return body->property("contentY").toReal() <= body->property("originY").toReal() + 1; };
    auto topOfNotes = [&] { return find(u"notesCard"_s)->mapToItem(body, QPointF(0, 0)).y(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(u"reviewSegment"_s) != nullptr; }, 5000));
    (void)view->grabWindow();
    EXPECT_TRUE(atTop());
    EXPECT_GE(topOfNotes(), 0.0) << "the notes card's top is scrolled away";
    EXPECT_TRUE(shown(find(u"writingBars"_s)));

    // The cards grow (the user's notes, then the notes): still at the top.
    session.notesText = u"Ask about the budget.\nAnd the hiring plan."_s;
    session.changed();
    (void)view->grabWindow();
    EXPECT_TRUE(atTop());
    EnhancedMeetingNotes notes;
    notes.title = u"Plan"_s;
    notes.summary = u"We planned the quarter, the budget and the hiring, and agreed on the next steps."_s;
    notes.actionItems = {u"Send the sheet"_s, u"Book the room"_s, u"Draft the plan"_s};
    session.wrappingUp = false;
    session.notes = notes;
    session.changed();
    (void)view->grabWindow();
    EXPECT_TRUE(atTop());
    EXPECT_GE(topOfNotes(), 0.0);

    // The recipients field at the bottom: focused, it is scrolled into view; Return adds the
    // address without moving the review.
    QQuickItem *field = find(u"addRecipientField"_s);
    ASSERT_TRUE(field);
    // The editor opens from its header, with the keyboard.
    find(u"recipientsHeader"_s)->forceActiveFocus();
    QTest::keyClick(view.get(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(field); }, 2000));
    field->forceActiveFocus();
    QCoreApplication::processEvents(); // the view follows the focus
    (void)view->grabWindow();
    auto fieldInView = [&] {
        const qreal y = field->mapToItem(body, QPointF(0, 0)).y();
        return y >= 0 && y + field->height() <= body->height();
    };
    EXPECT_TRUE(fieldInView()) << "focus moved to a field out of view";
    const qreal before = body->property("contentY").toReal();
    for (const QChar c : u"ana@example.com"_s)
        QTest::keyClick(view.get(), c.toLatin1());
    QTest::keyClick(view.get(), Qt::Key_Return);
    QCoreApplication::processEvents();
    (void)view->grabWindow();
    EXPECT_EQ(session.recipients, QStringList{u"ana@example.com"_s});
    EXPECT_TRUE(field->hasActiveFocus());
    // The new row above it pushed the field down: the review follows it, no jump to the top.
    EXPECT_TRUE(QTest::qWaitFor(fieldInView, 2000)) << "the focused field left the view";
    EXPECT_GE(body->property("contentY").toReal(), before) << "the review jumped away from the field";
    // A second one, and one removed: still in view.
    for (const QChar c : u"bo@example.com"_s)
        QTest::keyClick(view.get(), c.toLatin1());
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(session.recipients.size(), 2);
    EXPECT_TRUE(QTest::qWaitFor(fieldInView, 2000));
}

// A saved meeting's e-mail panel is the review's recipients section: Return in its add field
// adds the address, and the field, pushed down by each new row, stays in view.
TEST_F(LiveScreensTest, DetailRecipientFieldStaysInView)
{
    view->resize(760, 400);
    PastMeeting meeting = fakePastMeeting(u"meeting_2026-03-02_15-00-00.md"_s, u"Pricing call"_s);
    for (int i = 0; i < 30; ++i)
        meeting.segments.push_back({.timestamp = u"0:%1"_s.arg(i + 10), .speakerLabel = u"Speaker 1"_s,
                                    .text = u"Line %1 of the call."_s.arg(i)});
    engine.meetings = {meeting};
    engine.account = u"me@example.com"_s;
    tab->openMeeting(meeting.id);
    auto *page = qobject_cast<PastMeetingDetailViewModel *>(tab->screenPage());
    ASSERT_TRUE(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->loading(); }, 10000));
    page->emailButtonTapped();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(find(u"addRecipientField"_s)); }, 5000));
    auto *list = find(u"transcriptList"_s);
    QQuickItem *field = find(u"addRecipientField"_s);
    ASSERT_TRUE(list);
    field->forceActiveFocus();
    auto fieldInView = [&] {
        (void)view->grabWindow();
        const qreal y = field->mapToItem(list, QPointF(0, 0)).y();
        return y >= 0 && y + field->height() <= list->height();
    };
    for (int i = 0; i < 6; ++i) {
        for (const QChar c : u"p%1@example.com"_s.arg(i))
            QTest::keyClick(view.get(), c.toLatin1());
        QTest::keyClick(view.get(), Qt::Key_Return);
        ASSERT_EQ(page->extraRecipients().size(), i + 1);
        EXPECT_TRUE(field->hasActiveFocus());
        EXPECT_TRUE(QTest::qWaitFor(fieldInView, 2000)) << "after address " << i;
    }
    EXPECT_GT(list->property("contentY").toReal(), list->property("originY").toReal()) << "never had to scroll";
}

// While notes are rewritten the card holds the writing indicator at its own height, not the
// old notes' height left blank.
TEST_F(LiveScreensTest, TheWritingCardIsAsTallAsItsIndicator)
{
    session.wrappingUp = true;
    engine.setSegments(2);
    ASSERT_TRUE(screen());
    QQuickItem *card = find(u"notesCard"_s);
    ASSERT_TRUE(card);
    (void)view->grabWindow();
    const qreal writing = card->height();

    EnhancedMeetingNotes notes;
    notes.title = u"Plan"_s;
    notes.summary = u"We planned the quarter, the budget and the hiring, and agreed on the next steps."_s;
    for (int i = 0; i < 12; ++i)
        notes.actionItems << u"Action item %1 of the plan"_s.arg(i);
    session.wrappingUp = false;
    session.notes = notes;
    session.changed();
    (void)view->grabWindow();
    ASSERT_GT(card->height(), writing * 2);

    session.enhancing = true; // a refinement runs
    session.changed();
    (void)view->grabWindow();
    EXPECT_TRUE(shown(find(u"writingBars"_s)));
    EXPECT_NEAR(card->height(), writing, 1.0);
}

// "Email" in a detail scrolled down: the panel that opens at the top of the column is brought
// into view.
TEST_F(LiveScreensTest, DetailEmailPanelOpensInView)
{
    view->resize(760, 400);
    PastMeeting meeting = fakePastMeeting(u"meeting_2026-03-02_15-00-00.md"_s, u"Pricing call"_s);
    for (int i = 0; i < 40; ++i)
        meeting.segments.push_back({.timestamp = u"0:%1"_s.arg(i + 10), .speakerLabel = u"Speaker 1"_s,
                                    .text = u"Line %1 of the call."_s.arg(i)});
    engine.meetings = {meeting};
    engine.account = u"me@example.com"_s;
    tab->openMeeting(meeting.id);
    auto *page = qobject_cast<PastMeetingDetailViewModel *>(tab->screenPage());
    ASSERT_TRUE(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->loading(); }, 10000));
    auto *list = find(u"transcriptList"_s);
    ASSERT_TRUE(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(u"emailButton"_s) != nullptr; }, 5000));
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    (void)view->grabWindow();
    ASSERT_GT(list->property("contentY").toReal(), list->property("originY").toReal() + 200);

    click(find(u"emailButton"_s));
    ASSERT_TRUE(page->showRecipients());
    QQuickItem *panel = find(u"emailPanel"_s);
    ASSERT_TRUE(panel);
    auto panelInView = [&] {
        (void)view->grabWindow();
        const qreal y = panel->mapToItem(list, QPointF(0, 0)).y();
        return y >= 0 && y < list->height();
    };
    EXPECT_TRUE(QTest::qWaitFor(panelInView, 2000)) << "the panel opened out of sight";
}

TEST_F(LiveScreensTest, ReviewFollowsTheNotes)
{
    session.wrappingUp = true;
    engine.setSegments(2); // stopped with segments: the review
    ASSERT_TRUE(screen());
    EXPECT_EQ(find(u"screenTitle"_s)->property("text").toString(), u"Meeting"_s);
    EXPECT_FALSE(shown(find(u"emailButton"_s))); // no notes yet
    EXPECT_FALSE(shown(find(u"recipientsCard"_s)));
    EXPECT_TRUE(shown(find(u"writingBars"_s)));
    // The transcript is open while there are no notes: its rows are built.
    EXPECT_TRUE(QTest::qWaitFor([&] { return find(u"reviewSegment"_s) != nullptr; }, 5000));

    EnhancedMeetingNotes notes;
    notes.title = u"Plan"_s;
    notes.summary = u"We planned."_s;
    session.wrappingUp = false;
    session.notes = notes;
    session.countdown = 60;
    session.changed();
    EXPECT_EQ(find(u"screenTitle"_s)->property("text").toString(), u"Plan"_s);
    EXPECT_TRUE(shown(find(u"emailButton"_s)));
    EXPECT_TRUE(shown(find(u"recipientsCard"_s)));
    EXPECT_TRUE(shown(find(u"refineField"_s)));
    EXPECT_EQ(find(u"reviewSegment"_s), nullptr);
    EXPECT_EQ(find(u"countdownText"_s)->property("text").toString(), u"Emailing the notes in 60s"_s);

    click(find(u"dontSend"_s));
    EXPECT_TRUE(session.cancelled);
    EXPECT_FALSE(shown(find(u"autoSendStrip"_s)));

    click(find(u"doneButton"_s));
    EXPECT_EQ(session.calls.last(), u"reset"_s);
}

} // namespace
