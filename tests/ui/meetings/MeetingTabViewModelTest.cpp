// The meetings tab over a fake engine: which screen shows, how navigation moves between them,
// and the tab's QML loading each screen with its properties.
#include "FakeMeetingEngine.h"
#include "MeetingReviewViewModel.h"
#include "MeetingTabViewModel.h"
#include "UiEngine.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Screen = MeetingScreens::Screen;

namespace {

class MeetingTabTest : public ::testing::Test
{
protected:
    FakeMeetingEngine engine;
    std::unique_ptr<MeetingTabViewModel> tab;

    void SetUp() override
    {
        engine.meetings = {fakePastMeeting(u"meeting_2026-03-02_15-00-00.md"_s, u"Weekly sync"_s),
                           fakePastMeeting(u"meeting_2026-03-01_10-00-00.md"_s, u"Design review"_s)};
        tab = std::make_unique<MeetingTabViewModel>(engine.services());
    }
};

TEST_F(MeetingTabTest, ScreenFollowsRecordingFirstThenNavigation)
{
    struct Case {
        const char *name;
        bool active;
        int segments;
        bool selected;
        bool history;
        Screen expected;
    };
    const Case cases[] = {
        {"nothing: idle", false, 0, false, false, Screen::Idle},
        {"history flag", false, 0, false, true, Screen::History},
        {"selected beats history", false, 0, true, true, Screen::Detail},
        {"review beats a selection", false, 3, true, true, Screen::Review},
        {"recording beats everything", true, 3, true, true, Screen::Live},
        {"recording without segments", true, 0, false, false, Screen::Live},
    };
    for (const Case &c : cases) {
        FakeMeetingEngine fresh;
        fresh.meetings = engine.meetings;
        MeetingTabViewModel model(fresh.services());
        if (c.history)
            model.setShowMeetingHistory(true);
        if (c.selected) {
            model.openMeeting(fresh.meetings.front().id);
            if (c.history)
                model.setShowMeetingHistory(true);
        }
        fresh.setSegments(c.segments);
        fresh.setActive(c.active);
        EXPECT_EQ(model.screen(), c.expected) << c.name;
        EXPECT_EQ(model.screenSource(), UiEngine::qmlUrl(MeetingScreens::entry(c.expected).qmlFile)) << c.name;
    }
}

TEST_F(MeetingTabTest, NavigationSequences)
{
    // Recent row → detail → back lands on the history, even though it was opened from idle.
    tab->openMeeting(engine.meetings[1].id);
    EXPECT_EQ(tab->screen(), Screen::Detail);
    ASSERT_TRUE(tab->selectedMeeting());
    EXPECT_EQ(tab->selectedMeeting()->subject, u"Design review"_s);
    tab->returnToHistory();
    EXPECT_EQ(tab->screen(), Screen::History);

    // History row → detail clears the flag; delete lands on idle with the file gone once.
    tab->openMeeting(engine.meetings[0].id);
    EXPECT_FALSE(tab->showMeetingHistory());
    tab->deleteSelectedMeeting();
    EXPECT_EQ(tab->screen(), Screen::Idle);
    EXPECT_EQ(engine.deleted, std::vector<QString>{u"meeting_2026-03-02_15-00-00.md"_s});
    tab->deleteSelectedMeeting(); // nothing selected any more
    EXPECT_EQ(engine.deleted.size(), 1u);

    // A recording started while a detail is open returns to it after the review's Done.
    tab->openMeeting(engine.meetings[0].id);
    engine.setActive(true);
    EXPECT_EQ(tab->screen(), Screen::Live);
    engine.setSegments(2);
    engine.setActive(false);
    EXPECT_EQ(tab->screen(), Screen::Review);
    engine.setSegments(0); // Done resets the controller
    EXPECT_EQ(tab->screen(), Screen::Detail);

    // A recording without segments skips the review.
    tab->returnToHistory();
    engine.setActive(true);
    engine.setActive(false);
    EXPECT_EQ(tab->screen(), Screen::History);

    // An id no longer listed opens nothing.
    tab->openMeeting(u"gone.md"_s);
    EXPECT_EQ(tab->screen(), Screen::History);
}

TEST_F(MeetingTabTest, ScreenSignalOnlyWhenTheScreenChanges)
{
    QSignalSpy screens(tab.get(), &MeetingTabViewModel::screenChanged);
    engine.setSegments(0);
    engine.setLevels(0.5f, 0, u"0:01"_s);
    EXPECT_EQ(screens.count(), 0);
    tab->setShowMeetingHistory(true);
    tab->setShowMeetingHistory(true);
    EXPECT_EQ(screens.count(), 1);
}

// The real QML, offscreen: the tab loads the chosen screen's file with the tab and its page.
TEST_F(MeetingTabTest, QmlLoadsTheChosenScreen)
{
    std::unique_ptr<QQuickView> view(UiEngine::shared().createView());
    view->setInitialProperties({{u"host"_s, QVariant::fromValue<QObject *>(nullptr)},
                                {u"page"_s, QVariant::fromValue(static_cast<QObject *>(tab.get()))}});
    view->setSource(UiEngine::qmlUrl(u"meetings/MeetingTab.qml"_s));
    ASSERT_EQ(view->status(), QQuickView::Ready) << view->errors().value(0).toString().toStdString();
    view->resize(720, 560);
    view->show();

    auto title = [&]() -> QString {
        auto *loader = view->rootObject()->findChild<QQuickItem *>(u"meetingScreen"_s);
        if (!loader)
            return u"<no loader>"_s;
        auto *screen = loader->property("item").value<QQuickItem *>();
        auto *item = screen ? screen->findChild<QQuickItem *>(u"screenTitle"_s) : nullptr;
        return item ? item->property("text").toString() : u"<no screen>"_s;
    };
    EXPECT_EQ(title(), u"Meetings"_s);
    tab->setShowMeetingHistory(true);
    EXPECT_EQ(title(), u"All meetings"_s);
    engine.setActive(true);
    EXPECT_EQ(title(), u"Live transcript"_s);
}

} // namespace

namespace {

// Every shared view of the tab builds on the program's engine without a warning.
TEST_F(MeetingTabTest, SharedViewsBuild)
{
    struct Case {
        const char *name;
        QString qml;
    };
    const Case cases[] = {
        {"pill", u"MeetingRecordingPill { tab: theTab }"_s},
        {"list row", u"MeetingListRow { title: \"Weekly\"; meta: \"date\"; snippet: \"a line\" }"_s},
        {"section label", u"MeetingSectionLabel { title: \"Summary\"; icon: \"text.alignleft\" }"_s},
        {"action button", u"MeetingActionButton { title: \"Copy\"; icon: \"doc.on.doc\" }"_s},
        {"notes", u"MeetingNotesContent { width: 300; sections: [{title: \"Summary\", icon: \"text.alignleft\", "
                  "bullet: \"\", text: \"We met.\", textMarkup: \"We met.\", items: [], itemMarkups: []}, {title: \"Discussed\", "
                  "icon: \"x\", bullet: \"dot\", text: \"\", textMarkup: \"\", items: [\"a\", \"b\"], itemMarkups: [\"a\", \"<b>b</b>\"]}] }"_s},
        {"card", u"MeetingCard { width: 300; Text { text: \"inside\" } }"_s},
        {"dark pill", u"DarkPillLabel { title: \"Done\" }"_s},
        {"back", u"MeetingsBackLabel {}"_s},
        {"recipient", u"RecipientRow { address: \"a@b.co\" }"_s},
        {"account", u"AccountRow { email: \"me@b.co\" }"_s},
        {"writing", u"WritingIndicator {}"_s},
        {"backdrop", u"MeetingsBackdrop { width: 100; height: 100 }"_s},
    };
    QQmlEngine &qml = *UiEngine::shared().engine();
    QList<QQmlError> warnings;
    QObject::connect(&qml, &QQmlEngine::warnings, [&](const QList<QQmlError> &list) { warnings << list; });
    for (const Case &c : cases) {
        warnings.clear();
        const QString source = u"import QtQuick\nimport Orvella.Ui\nItem { required property var theTab\n"_s + c.qml + u"\n}"_s;
        QQmlComponent component(&qml);
        component.setData(source.toUtf8(), QUrl::fromLocalFile(u"/meetings-shared.qml"_s));
        ASSERT_TRUE(component.isReady()) << c.name << ": " << component.errorString().toStdString();
        std::unique_ptr<QObject> object(component.createWithInitialProperties(
            {{u"theTab"_s, QVariant::fromValue(static_cast<QObject *>(tab.get()))}}));
        ASSERT_TRUE(object) << c.name << ": " << component.errorString().toStdString();
        QCoreApplication::processEvents();
        EXPECT_TRUE(warnings.isEmpty()) << c.name << ": " << warnings.value(0).toString().toStdString();
    }
}

} // namespace

namespace {

TEST_F(MeetingTabTest, UpcomingCardFollowsTheClock)
{
    const QDateTime start(QDate(2026, 3, 2), QTime(15, 30));
    engine.calendarDetection = true;
    engine.setUpcoming({{u"ev|1"_s, u"Design review"_s, start, start.addSecs(3600)},
                        {u"ev|2"_s, u"Later"_s, start.addSecs(7200), start.addSecs(9000)}});
    struct Case {
        const char *name;
        QDateTime now;
        QString label;
        QString time;
        bool record;
    };
    const Case cases[] = {
        {"ten minutes before", start.addSecs(-600), u"Up next"_s, u"3:30 PM"_s, false},
        {"at the start", start, u"Now"_s, u"until 4:30 PM"_s, true},
        {"after the end", start.addSecs(3601), u"Up next"_s, u"3:30 PM"_s, false},
    };
    for (const Case &c : cases) {
        engine.now = c.now;
        tab->refresh();
        EXPECT_TRUE(tab->showUpcoming()) << c.name;
        EXPECT_EQ(tab->upcomingTitle(), u"Design review"_s) << c.name;
        EXPECT_EQ(tab->upcomingLabel(), c.label) << c.name;
        EXPECT_EQ(tab->upcomingTime(), c.time) << c.name;
        EXPECT_EQ(tab->upcomingInProgress(), c.record) << c.name;
    }
    // Record under way: the subject is set before the start.
    engine.now = start.addSecs(60);
    tab->recordUpcoming();
    EXPECT_EQ(engine.starts, 1);
    EXPECT_EQ(engine.subjectAtStart, u"Design review"_s);

    // Detection off: no card even with events, the hint instead.
    engine.calendarDetection = false;
    EXPECT_FALSE(tab->showUpcoming());
    EXPECT_TRUE(tab->showCalendarHint());
}

TEST_F(MeetingTabTest, RecordArmsTheCallAndDisarmsARefusedStart)
{
    // No live call: the pending application is left alone.
    tab->record();
    EXPECT_EQ(engine.starts, 1);
    EXPECT_EQ(engine.pendingAtStart, std::nullopt);
    engine.setActive(false);

    // Teams in a call: armed before the start.
    engine.setLiveCall(CallApp::teams);
    EXPECT_EQ(tab->recordTitle(), u"Record this call"_s);
    EXPECT_EQ(tab->recordButtonText(), u"Record Teams call"_s);
    tab->record();
    EXPECT_EQ(engine.pendingAtStart, CallApp::teams);
    engine.setActive(false);

    // A refused start (a dictation runs) leaves nothing armed, so a later microphone-only
    // start records no call; the subject of a refused upcoming start is put back too.
    engine.refuseStart = true;
    tab->record();
    EXPECT_EQ(engine.pendingAtStart, CallApp::teams);
    EXPECT_EQ(engine.pending, std::nullopt);

    const QDateTime start = engine.now.addSecs(-60);
    engine.calendarDetection = true;
    engine.setUpcoming({{u"ev|1"_s, u"Standup"_s, start, start.addSecs(900)}});
    engine.subjectText = u"typed earlier"_s;
    tab->recordUpcoming();
    EXPECT_EQ(engine.subjectAtStart, u"Standup"_s);
    EXPECT_EQ(engine.subjectText, u"typed earlier"_s);

    // The call ending switches the card back.
    engine.setLiveCall(std::nullopt);
    EXPECT_EQ(tab->recordTitle(), u"Record a meeting"_s);
    EXPECT_EQ(tab->recordButtonText(), u"Record meeting"_s);
}

TEST_F(MeetingTabTest, TemplateSelectionAndRecordFrom)
{
    struct Case {
        const char *name;
        QString write;
        MeetingMode mode;
        MeetingTemplate templ;
        QString read;
    };
    const Case cases[] = {
        {"transcript", u"transcript"_s, MeetingMode::transcription, MeetingTemplate::general, u"transcript"_s},
        {"standup leaves transcription", u"standup"_s, MeetingMode::meeting, MeetingTemplate::standup, u"standup"_s},
        {"transcript keeps the template", u"transcript"_s, MeetingMode::transcription, MeetingTemplate::standup,
         u"transcript"_s},
        {"unknown changes nothing", u"Standup"_s, MeetingMode::transcription, MeetingTemplate::standup, u"transcript"_s},
    };
    for (const Case &c : cases) {
        tab->setTemplateSelection(c.write);
        EXPECT_EQ(engine.mode, c.mode) << c.name;
        EXPECT_EQ(engine.templateValue, c.templ) << c.name;
        EXPECT_EQ(tab->templateSelection(), c.read) << c.name;
    }
    EXPECT_EQ(tab->templateText(), u"Just a transcript"_s);

    // "Record from": any call, the installed applications, a divider, the microphone.
    engine.installed = {CallApp::zoom, CallApp::meet};
    tab->setShowOptions(true);
    QStringList texts;
    for (const QVariant &row : tab->recordFromOptions())
        texts << (row.toMap().value(u"divider"_s).toBool() ? u"—"_s : row.toMap().value(u"text"_s).toString());
    EXPECT_EQ(texts, (QStringList{u"Any call I\u2019m on"_s, u"Zoom"_s, u"Google Meet"_s, u"—"_s,
                                  u"Just my mic (in person)"_s}));
    tab->setRecordFrom(u"inPerson"_s);
    tab->setRecordFrom(u"inPerson"_s);
    tab->setRecordFrom(u"nonsense"_s);
    EXPECT_EQ(engine.recordFromWrites, 1);
    EXPECT_EQ(tab->recordFromText(), u"Just my mic (in person)"_s);
}

// "Record from" and "Turn on" write the settings file: a write it does not take is told on the
// tab, "Turn on" is given back (nothing shows it as turned on) and its row stays; the same
// choice or press again writes again, and once written the error goes.
TEST_F(MeetingTabTest, ChoicesTheSettingsFileDidNotTakeAreToldAndWrittenAgain)
{
    engine.settingsWritable = false;
    tab->setRecordFrom(u"inPerson"_s);
    EXPECT_EQ(tab->recordFromError(), u"Couldn't save settings"_s);
    tab->enableCalendarDetection();
    EXPECT_EQ(tab->calendarError(), u"Couldn't save settings"_s);
    EXPECT_FALSE(tab->calendarHintEnabled()) << "not shown as turned on";
    EXPECT_TRUE(tab->showCalendarHint()) << "the row stays to say so, though the setting is in effect";

    engine.settingsWritable = true;
    tab->setRecordFrom(u"inPerson"_s);
    tab->enableCalendarDetection();
    EXPECT_EQ(engine.recordFromWrites, 2);
    EXPECT_EQ(engine.calendarEnables, 2);
    EXPECT_EQ(tab->recordFromError(), QString());
    EXPECT_EQ(tab->calendarError(), QString());
    EXPECT_TRUE(tab->calendarHintEnabled());
    EXPECT_FALSE(tab->showCalendarHint());
    // Written: the same choice writes nothing more.
    tab->setRecordFrom(u"inPerson"_s);
    EXPECT_EQ(engine.recordFromWrites, 2);
}

// Detection on and no calendar found: the tab says so where the hint was, until the watcher
// finds one; with detection off the hint stands there instead.
TEST_F(MeetingTabTest, NoCalendarFoundIsSaidUntilOneIs)
{
    int changes = 0;
    QObject::connect(tab.get(), &MeetingTabViewModel::idleChanged, [&] { ++changes; });
    engine.noCalendar = true;
    EXPECT_FALSE(tab->showNoCalendar()) << "detection off: the hint says what to do";
    EXPECT_TRUE(tab->showCalendarHint());
    tab->enableCalendarDetection();
    EXPECT_TRUE(tab->showNoCalendar());
    EXPECT_FALSE(tab->showCalendarHint());
    EXPECT_EQ(tab->noCalendarText(),
              u"No calendar found. Put .ics files in ~/.murmo/calendars or use your desktop's local calendar."_s);

    const int before = changes;
    engine.setUpcoming({{u"a|1.0"_s, u"Design review"_s, QDateTime::currentDateTime().addSecs(600),
                         QDateTime::currentDateTime().addSecs(4200)}});
    engine.setNoCalendar(false);
    EXPECT_GT(changes, before + 1) << "the line follows the watcher";
    EXPECT_FALSE(tab->showNoCalendar());
    EXPECT_TRUE(tab->showUpcoming());
}

TEST_F(MeetingTabTest, RecentListAndPill)
{
    std::vector<PastMeeting> five;
    for (int i = 0; i < 5; ++i)
        five.push_back(fakePastMeeting(QString::asprintf("m%d.md", i), QString::asprintf("Meeting %d", i)));
    engine.setMeetings(five);
    ASSERT_EQ(tab->recentMeetings()->count(), 3);
    EXPECT_EQ(tab->recentMeetings()->rows()[0].title, u"Meeting 0"_s);
    EXPECT_EQ(tab->recentMeetings()->rows()[0].meta, u"March 2, 2026 at 3:00 PM · 12:04"_s); // no counts
    engine.setMeetings({five[4]});
    EXPECT_EQ(tab->recentMeetings()->count(), 1);

    // Levels re-evaluate the pill's waveform at every tick, the clock only when its text changes.
    QSignalSpy levels(tab.get(), &MeetingTabViewModel::levelsChanged);
    QSignalSpy clock(tab.get(), &MeetingTabViewModel::elapsedChanged);
    QSignalSpy screens(tab.get(), &MeetingTabViewModel::screenChanged);
    for (int i = 0; i < 30; ++i)
        engine.setLevels(0.01f * float(i), 0.5f, i < 29 ? u"0:04"_s : u"0:05"_s);
    EXPECT_EQ(levels.count(), 30);
    EXPECT_EQ(clock.count(), 2); // 0:00 → 0:04, 0:04 → 0:05
    EXPECT_EQ(screens.count(), 0);
    EXPECT_DOUBLE_EQ(tab->waveformLevel(), 1.0);

    EXPECT_EQ(tab->pillSourceName(), u"Your mic"_s);
    engine.wanted = CallApp::zoom;
    emit engine.callAppChanged();
    EXPECT_EQ(tab->pillSourceName(), u"Zoom"_s);
    EXPECT_EQ(tab->bannerStatus(), u"Your mic now, Zoom when it plays sound"_s);
    tab->stop();
    EXPECT_EQ(engine.stops, 1);
}

} // namespace

// The review's delayed work (its cards' entrance, the Copied label) runs on the tab's one
// delayed-call seam, the same as the history's and the saved meeting's.
TEST(MeetingTabViewModel, ReviewTimersRunOnTheTabsDelayedCalls)
{
    FakeMeetingEngine engine;
    engine.sessionEngine.segmentList = {testSegment(0, 1, u"Hello"_s, 0)};
    engine.segmentList = engine.sessionEngine.segmentList;
    MeetingTabViewModel tab(engine.services());
    ASSERT_EQ(tab.screen(), MeetingScreens::Screen::Review);
    auto *review = qobject_cast<MeetingReviewViewModel *>(tab.screenPage());
    ASSERT_TRUE(review);
    review->revealCards(false);
    review->copy();
    engine.advanceTo(119);
    EXPECT_FALSE(review->transcriptCardShown());
    engine.advanceTo(120);
    EXPECT_TRUE(review->transcriptCardShown());
    EXPECT_TRUE(review->copied());
    engine.advanceTo(1500);
    EXPECT_FALSE(review->copied());
}

// The review's "save as default" and the saved meeting's go through the engine's one seam of
// the default recipients.
TEST(MeetingTabViewModel, ReviewSavesDefaultRecipientsThroughTheEngine)
{
    FakeMeetingEngine engine;
    engine.sessionEngine.segmentList = {testSegment(0, 1, u"Hello"_s, 0)};
    engine.segmentList = engine.sessionEngine.segmentList;
    MeetingTabViewModel tab(engine.services());
    auto *review = qobject_cast<MeetingReviewViewModel *>(tab.screenPage());
    ASSERT_TRUE(review);
    engine.sessionEngine.setAdditionalRecipients({u"ana@example.com"_s, u"bo@example.com"_s});
    review->saveRecipientsAsDefault();
    EXPECT_EQ(engine.defaultRecipients, (QStringList{u"ana@example.com"_s, u"bo@example.com"_s}));
    EXPECT_EQ(engine.recipientSaves, 1);
}
