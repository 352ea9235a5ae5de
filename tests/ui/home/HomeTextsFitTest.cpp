// Every page and screen of the main window, offscreen at its fixed 880 x 600, over ordinary
// short data (rules, snippets, names, titles, chips, dictations, transcript lines): no text a
// page draws is cut at its end, since every one of them has room to be drawn whole. A text
// cut although it fits is what a sighted user cannot read, and what the accessibility bus
// cannot show (a Text item gives its whole text as its name).
#include "FakeMeetingEngine.h"
#include "HomeTestServices.h"
#include "HomeWindowController.h"
#include "MeetingTabPage.h"
#include "MeetingTabViewModel.h"
#include "SettingsTab.h"
#include "Stats.h"
#include "Tasks.h"
#include "TestEnvironment.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The texts (Text and Label items) drawn under `item`, visible ones only, and those of them
// drawn cut: "text (width of implicit width px, object name)".
struct Drawn
{
    QStringList texts;
    QStringList cut;
};

void collect(QQuickItem *item, Drawn &drawn)
{
    if (!item || !item->isVisible())
        return;
    if (item->inherits("QQuickText")) {
        const QString text = item->property("text").toString();
        drawn.texts << text;
        if (item->property("truncated").toBool())
            drawn.cut << u"\"%1\" (%2 of %3 px, %4)"_s.arg(text)
                             .arg(item->width())
                             .arg(item->implicitWidth())
                             .arg(item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className())
                                                               : item->objectName());
    }
    for (QQuickItem *child : item->childItems())
        collect(child, drawn);
}

// A meetings engine with a few short meetings, one coming up, and a short live transcript.
FakeMeetingEngine *shortMeetings()
{
    auto *engine = new FakeMeetingEngine;
    PastMeeting standup = fakePastMeeting(u"meeting_2026-03-02_15-00-00.md"_s, u"Standup"_s);
    standup.speakerNames = {{u"Speaker 1"_s, u"Ana"_s}};
    standup.segments = {PastMeetingSegment{.timestamp = u"0:05"_s, .speakerLabel = u"Speaker 1"_s, .speakerIndex = 0, .text = u"We ship on Monday."_s},
                        PastMeetingSegment{.timestamp = u"0:09"_s, .speakerLabel = u"Speaker 2"_s, .speakerIndex = 1, .text = u"Fine."_s}};
    EnhancedMeetingNotes notes;
    notes.title = u"Standup"_s;
    notes.summary = u"The release ships on Monday."_s;
    notes.actionItems = {u"Write the notes"_s};
    standup.enhancedNotes = notes;
    PastMeeting budget = fakePastMeeting(u"meeting_2026-03-01_10-00-00.md"_s, u"Budget review"_s);
    // As the meetings' files give them.
    standup.displayDate = u"Mar 2, 2026, 3:00 PM"_s;
    budget.displayDate = u"Mar 1, 2026, 10:00 AM"_s;
    engine->meetings = {standup, budget};
    engine->calendarDetection = true;
    engine->upcomingList = {MeetingEngine::UpcomingMeeting{.id = u"e1"_s, .title = u"Team sync"_s,
                                                           .start = QDateTime::currentDateTime().addSecs(600)}};
    engine->sessionEngine.segmentList = {testSegment(0, 1, u"We start with the budget."_s, 1), testSegment(1, 2, u"Sure."_s, 2)};
    engine->sessionEngine.names = {{1, u"Ana"_s}};
    engine->sessionEngine.notesText = u"Budget first"_s;
    engine->sessionEngine.subjectText = u"Weekly sync"_s;
    engine->sessionEngine.recipients = {u"ana@example.com"_s};
    return engine;
}

struct Screen
{
    const char *name;
    HomeTab tab;
    QString shows; // a text the screen draws
    // Brings the screen up on the tab's page (the meetings tab's engine, when it is that tab).
    std::function<void(QObject *page, FakeMeetingEngine *engine)> bring;
};

} // namespace

TEST(HomeTextsFitTest, NoShortTextIsCut)
{
    HomeTestServices fake;
    fake.config->setHistoryEnabled(true);
    fake.keychain.insert(u"google_user_name"_s, u"Ana"_s);
    for (const QString &text : {u"Send the draft to Ana"_s, u"Call back at noon"_s})
        ASSERT_TRUE(Stats::record(text, 2));
    fake.vocabulary->add(u"Kubernetes"_s, {u"cooper netties"_s}, u"learned"_s);
    fake.vocabulary->add(u"Term11"_s, {u"term variant 0"_s}, u"manual"_s);
    fake.vocabulary->add(u"Ada"_s, {u"ada"_s}, u"manual"_s);
    ASSERT_TRUE(fake.snippets->add(u"my signature"_s, u"Best, Ada"_s));
    FakeMeetingEngine *engine = nullptr;
    HomeServices services = fake.services();
    services.dashboard.learnedTerms = [] { return QStringList{u"Kubernetes"_s, u"Ada"_s, u"Term11"_s}; };
    services.meetingPage = meetingTabPage([&engine]() -> MeetingEngine * { return engine = shortMeetings(); }, {});
    TabNavigation nav;
    HomeWindowController controller(services, &nav);
    controller.show(HomeTab::Dashboard);
    QQuickWindow *window = controller.window();
    ASSERT_TRUE(window);
    ASSERT_EQ(window->size(), QSize(HomeWindowController::kWidth, HomeWindowController::kHeight));

    const auto section = [](SettingsSection s) {
        return [s](QObject *page, FakeMeetingEngine *) { qobject_cast<SettingsTab *>(page)->setSection(s); };
    };
    const Screen screens[] = {
        {"Home", HomeTab::Dashboard, u"Kubernetes"_s, {}},
        {"History", HomeTab::History, u"Call back at noon"_s, {}},
        {"Meetings", HomeTab::Meeting, u"Team sync"_s, {}},
        {"Meetings: a saved meeting", HomeTab::Meeting, u"Summary"_s,
         [](QObject *page, FakeMeetingEngine *) {
             auto *tab = qobject_cast<MeetingTabViewModel *>(page);
             tab->openMeeting(u"meeting_2026-03-02_15-00-00.md"_s);
             QObject *detail = tab->screenPage();
             QMetaObject::invokeMethod(detail, "appear");
             EXPECT_TRUE(TestEnvironment::waitFor([&] { return !detail->property("loading").toBool(); }));
         }},
        {"Meetings: a live meeting", HomeTab::Meeting, u"Live transcript"_s, [](QObject *, FakeMeetingEngine *e) { e->setActive(true); }},
        {"Meetings: a live transcription", HomeTab::Meeting, u"Transcript"_s,
         [](QObject *, FakeMeetingEngine *e) {
             e->sessionEngine.mode = MeetingMode::transcription;
             e->setActive(true);
         }},
        {"Meetings: the review", HomeTab::Meeting, u"No notes yet"_s,
         [](QObject *, FakeMeetingEngine *e) {
             e->setSegments(2);
             e->sessionEngine.changed();
         }},
        {"Dictionary", HomeTab::Dictionary, u"Always write it your way"_s, {}},
        {"Settings: General", HomeTab::Settings, u"Trigger key"_s, section(SettingsSection::General)},
        {"Settings: Writing", HomeTab::Settings, u"Rewrite style"_s, section(SettingsSection::Writing)},
        {"Settings: Voice", HomeTab::Settings, u"Voice isolation"_s, section(SettingsSection::Voice)},
        {"Settings: Account", HomeTab::Settings, u"Help & support"_s, section(SettingsSection::Account)},
    };
    for (const Screen &screen : screens) {
        SCOPED_TRACE(screen.name);
        // Each visit makes the page afresh (the meetings tab with a new engine).
        nav.setSelectedTab(screen.tab == HomeTab::Dashboard ? HomeTab::History : HomeTab::Dashboard);
        nav.setSelectedTab(screen.tab);
        QObject *page = controller.model()->page();
        ASSERT_TRUE(page);
        if (screen.bring)
            screen.bring(page, engine);
        // The screen drawn (its parts are made over a few frames), then its layout settled.
        Drawn drawn;
        const auto draw = [&] {
            Tasks::waitForAll();
            QCoreApplication::processEvents();
            (void)window->grabWindow();
            drawn = {};
            collect(window->contentItem(), drawn);
        };
        EXPECT_TRUE(TestEnvironment::waitFor([&] {
            draw();
            return drawn.texts.contains(screen.shows);
        })) << "the screen did not come up: " << qPrintable(drawn.texts.join(u" | "_s));
        for (int i = 0; i < 3; ++i)
            draw();
        EXPECT_TRUE(drawn.cut.isEmpty()) << screen.name << ": texts that fit drawn cut:\n  " << qPrintable(drawn.cut.join(u"\n  "_s));
    }
}
