// The main window's Meetings page over a real meeting controller (with the engine tests'
// fakes behind it): the start reports whether a recording runs, "Turn on" stores and
// announces calendar detection once.
#include "CalendarMeetingWatcher.h"
#include "CallDetector.h"
#include "Config.h"
#include "EngineServices.h"
#include "HomeServices.h"
#include "HomeWindowViewModel.h"
#include "ControllerMeetingEngine.h"
#include "FakeHttpServer.h"
#include "MeetingFakes.h"
#include "MeetingHistoryViewModel.h"
#include "MeetingLibrary.h"
#include "MeetingNotesModelClientFixture.h"
#include "TestEnvironment.h"
#include "MeetingTabPage.h"
#include "MeetingTabViewModel.h"
#include "PastMeetingDetailViewModel.h"
#include "NotificationCenter.h"
#include "Notifications.h"
#include "TabNavigation.h"
#include "Tasks.h"
#include "WindowServices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(MeetingTabPageTest, StartReportsAndCalendarTurnsOnOnce)
{
    QTemporaryDir dir;
    Config config(dir.filePath(u"config.json"_s));
    NotificationCenter notifications;
    MeetingHarness meeting;
    bool dictating = false;

    HomeServices services;
    services.config = &config;
    services.notifications = &notifications;
    // The program's engine parts over this test's settings and meeting controller.
    ControllerMeetingEngine::Parts parts = WindowServices::meetingEngineParts(config, notifications);
    parts.controller = meeting.controller.get();
    services.meetingPage =
        meetingTabPage([parts]() -> MeetingEngine * { return new ControllerMeetingEngine(parts); }, {});
    TabNavigation nav;
    HomeWindowViewModel window(services, nav,
                               {.start = [&] { if (!dictating) meeting.controller->start(meeting.mic); },
                               .stop = [&] { meeting.controller->stop(); }});
    std::unique_ptr<QObject> page(services.meetingPage.makeModel(services, &window));
    auto *tab = qobject_cast<MeetingTabViewModel *>(page.get());
    ASSERT_TRUE(tab);

    // A dictation refuses the start: the tab learns that nothing records.
    dictating = true;
    EXPECT_FALSE(tab->services().startMeeting());
    EXPECT_EQ(tab->screen(), MeetingScreens::Screen::Idle);
    dictating = false;
    EXPECT_TRUE(tab->services().startMeeting());
    EXPECT_EQ(tab->screen(), MeetingScreens::Screen::Live);
    tab->stop();
    EXPECT_FALSE(meeting.controller->isActive());

    // "Turn on": the setting stored in the file and changed once (its change restarts the
    // calendar watcher); the tab posts nothing itself.
    int changes = 0;
    int posts = 0;
    QObject::connect(&config, &Config::calendarMeetingDetectionChanged, &window, [&] { ++changes; });
    notifications.addObserver(Notifications::calendarDetectionChanged, &window, [&](const QVariant &) { ++posts; });
    EXPECT_TRUE(tab->showCalendarHint());
    tab->enableCalendarDetection();
    tab->enableCalendarDetection();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(posts, 0);
    EXPECT_TRUE(tab->calendarHintEnabled());
    EXPECT_FALSE(tab->showCalendarHint());
    config.flush();
    EXPECT_TRUE(Config(config.path()).calendarMeetingDetection());
}

// A "Turn on" the settings file did not take is taken back, as the page shows it: a later save
// of another setting does not store it behind the page's back (detection that would act only
// from the next start).
TEST(MeetingTabPageTest, ACalendarTurnOnThatWasNotSavedIsTakenBack)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"data"_s);
    QDir().mkpath(folder);
    Config config(folder + u"/config.json"_s);
    ASSERT_TRUE(config.flush());
    NotificationCenter notifications;
    MeetingHarness meeting;
    ControllerMeetingEngine::Parts parts = WindowServices::meetingEngineParts(config, notifications);
    parts.controller = meeting.controller.get();
    ControllerMeetingEngine engine(parts);
    MeetingTabServices services;
    services.engine = &engine;
    MeetingTabViewModel tab(services);
    std::vector<bool> changes;
    QObject::connect(&config, &Config::calendarMeetingDetectionChanged, &tab, [&](bool on) { changes.push_back(on); });

    // The data folder is a file: no save can go through.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    TestEnvironment::writeFile(folder, "not a folder");
    tab.enableCalendarDetection();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !tab.calendarHintEnabled(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(tab.showCalendarHint());
    EXPECT_FALSE(config.calendarMeetingDetection());
    EXPECT_EQ(changes, (std::vector<bool>{true, false})) << "the watcher follows the change both ways";

    // The folder back, another setting saved: detection stays off, in memory and in the file.
    QFile::remove(folder);
    QDir().mkpath(folder);
    config.setLanguage(u"fr"_s);
    config.saveInBackground();
    ASSERT_TRUE(config.flush());
    EXPECT_FALSE(Config(config.path()).calendarMeetingDetection());
    EXPECT_EQ(Config(config.path()).language(), u"fr"_s);
    Tasks::waitForAll();
}

// The applications folders are read off the main thread: the tab is built without them, and
// "Record from" gains the installed call applications (and a chip its icon) when their
// listing comes in.
TEST(MeetingTabPageTest, RecordFromFillsInFromTheApplicationsListing)
{
    QTemporaryDir dir;
    const QByteArray savedDirs = qgetenv("XDG_DATA_DIRS");
    const QByteArray savedHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_DIRS", dir.filePath(u"system"_s).toUtf8());
    qputenv("XDG_DATA_HOME", dir.filePath(u"home"_s).toUtf8());
    TestEnvironment::writeFile(dir.filePath(u"system/applications/Zoom.desktop"_s),
                               "[Desktop Entry]\nType=Application\nName=Zoom\nIcon=Zoom\n");
    MeetingHarness meeting;
    ControllerMeetingEngine engine({.controller = meeting.controller.get(), .calendar = &EngineServices::calendarWatcher(), .calls = &EngineServices::callDetector(),
                                    .calendarDetection = [] { return false; }});
    MeetingTabServices services;
    services.engine = &engine;
    MeetingTabViewModel tab(services);
    auto values = [&] {
        QStringList list;
        for (const QVariant &row : tab.recordFromOptions())
            list << row.toMap().value(u"value"_s).toString();
        return list;
    };
    EXPECT_FALSE(values().contains(u"zoom"_s)); // not waited for
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return values().contains(u"zoom"_s); }));
    EXPECT_EQ(engine.installedApps(), (QList<CallApp>{CallApp::zoom, CallApp::meet}));
    // The same for an application's icon: the symbol until the desktop entry was read.
    EXPECT_EQ(engine.callAppIconSource(CallApp::zoom), QString());
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return engine.callAppIconSource(CallApp::zoom) == u"image://callicon/Zoom"_s; }));
    Tasks::waitForAll(); // no listing reads the folders while they are put back
    qputenv("XDG_DATA_DIRS", savedDirs);
    qputenv("XDG_DATA_HOME", savedHome);
}

} // namespace

namespace {

// "Make notes" through the program's engine: the language model (a fake Gemini) writes the
// notes, and they land in the saved meeting's file, read back with the library.
TEST(MeetingTabPageTest, NotesForASavedMeetingReachItsFile)
{
    FakeHttpServer server;
    server.reply("POST", MeetingFixture::kGeminiPath,
                 {.body = MeetingFixture::geminiAnswer("TITLE: Client feedback\n\nSUMMARY:\nThey like the new flow.\n\n"
                                                       "ACTION ITEMS:\n- Call Ana\n")});
    qputenv("ORVELLA_GEMINI_URL", server.origin().c_str());
    MeetingFixture::Keys keys{"gemini-key", ""};

    MeetingHarness meeting;
    QDir().mkpath(meeting.dir.filePath(u"meetings"_s));
    const QString name = u"meeting_2026-03-01_10-30-00.md"_s;
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("ORVELLA_TEST_DATA") + u"/meetings/"_s + name,
                            meeting.dir.filePath(u"meetings/"_s + name)));
    meeting.controller->loadPastMeetings();
    ASSERT_EQ(meeting.controller->pastMeetings().size(), 1u);

    ControllerMeetingEngine engine({.controller = meeting.controller.get(), .calendar = &EngineServices::calendarWatcher(), .calls = &EngineServices::callDetector()});
    std::optional<std::optional<EnhancedMeetingNotes>> answer;
    bool saved = false;
    engine.writeNotesForPastMeeting(meeting.controller->pastMeetings().front(), QString(),
                                    [&](std::optional<EnhancedMeetingNotes> notes, bool inFile) {
                                        answer = notes;
                                        saved = inFile;
                                    });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return answer.has_value(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(answer->has_value());
    EXPECT_TRUE(saved);
    EXPECT_EQ((*answer)->title, u"Client feedback"_s);

    const std::vector<PastMeeting> reread = MeetingLibrary::loadPastMeetings(meeting.dir.filePath(u"meetings"_s));
    ASSERT_EQ(reread.size(), 1u);
    ASSERT_TRUE(reread[0].enhancedNotes);
    EXPECT_EQ(reread[0].enhancedNotes->summary, u"They like the new flow."_s);
    EXPECT_EQ(reread[0].enhancedNotes->actionItems, QStringList{u"Call Ana"_s});
    EXPECT_EQ(reread[0].segments.size(), 1u); // the transcript kept
    // The controller's list follows: a detail shown again has the notes.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return meeting.controller->pastMeetings().front().enhancedNotes.has_value(); },
                                         std::chrono::seconds(10)));
    qunsetenv("ORVELLA_GEMINI_URL");
}

} // namespace

namespace {

// A confirmed delete through the detail removes the file and the row, once.
TEST(MeetingTabPageTest, ConfirmedDeleteRemovesTheFileAndTheRow)
{
    MeetingHarness meeting;
    QDir().mkpath(meeting.dir.filePath(u"meetings"_s));
    for (const QString &name : {u"meeting_2026-03-01_10-30-00.md"_s, u"meeting_2026-03-02_15-00-00.md"_s})
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("ORVELLA_TEST_DATA") + u"/meetings/"_s + name,
                                meeting.dir.filePath(u"meetings/"_s + name)));
    meeting.controller->loadPastMeetings();
    ControllerMeetingEngine engine({.controller = meeting.controller.get(), .calendar = &EngineServices::calendarWatcher(), .calls = &EngineServices::callDetector()});
    MeetingTabServices services;
    services.engine = &engine;
    MeetingTabViewModel tab(services);
    ASSERT_EQ(tab.recentMeetings()->count(), 2);

    tab.openMeeting(u"meeting_2026-03-01_10-30-00.md"_s);
    auto *page = qobject_cast<PastMeetingDetailViewModel *>(tab.screenPage());
    ASSERT_TRUE(page);
    page->requestDelete();
    page->deleteCancelled();
    EXPECT_TRUE(QFile::exists(meeting.dir.filePath(u"meetings/meeting_2026-03-01_10-30-00.md"_s)));
    page->requestDelete();
    page->deleteConfirmed();
    EXPECT_FALSE(QFile::exists(meeting.dir.filePath(u"meetings/meeting_2026-03-01_10-30-00.md"_s)));
    EXPECT_TRUE(QFile::exists(meeting.dir.filePath(u"meetings/meeting_2026-03-02_15-00-00.md"_s)));
    EXPECT_EQ(tab.recentMeetings()->count(), 1);
    EXPECT_EQ(tab.screen(), MeetingScreens::Screen::Idle);
}

} // namespace

namespace {

// The program's engine lists only what the rows show: the history's search and the detail
// read the meetings' files (a word said only in a transcript is found, the detail has its
// lines and its text).
TEST(MeetingTabPageTest, HistoryAndDetailReadTheListedMeetingsFiles)
{
    MeetingHarness meeting;
    const QString folder = meeting.dir.filePath(u"meetings"_s);
    QDir().mkpath(folder);
    const QString data = qEnvironmentVariable("ORVELLA_TEST_DATA") + u"/meetings/"_s;
    for (const QString &name : QDir(data).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(data + name, folder + u'/' + name));
    meeting.controller->loadPastMeetings();
    ASSERT_EQ(meeting.controller->pastMeetings().size(), 4u);
    ASSERT_TRUE(meeting.controller->pastMeetings().front().content.isEmpty());
    ControllerMeetingEngine engine({.controller = meeting.controller.get(), .calendar = &EngineServices::calendarWatcher(), .calls = &EngineServices::callDetector()});
    MeetingTabServices services;
    services.engine = &engine;
    MeetingTabViewModel tab(services);
    tab.setShowMeetingHistory(true);
    auto *history = qobject_cast<MeetingHistoryViewModel *>(tab.screenPage());
    ASSERT_TRUE(history);
    history->setSearchQuery(u"this MORNING"_s);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !history->searching(); }, std::chrono::seconds(10)));
    const QString transcription = u"meeting_2026-03-01_10-30-00.md"_s;
    ASSERT_EQ(history->results()->count(), 1);
    EXPECT_EQ(history->results()->rows()[0].id, transcription);
    EXPECT_EQ(history->results()->rows()[0].snippet,
              u"**[0:00] Speaker 1:** Dictating the client feedback from this morning."_s);

    history->openMeeting(transcription);
    auto *detail = qobject_cast<PastMeetingDetailViewModel *>(tab.screenPage());
    ASSERT_TRUE(detail);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !detail->loading(); }, std::chrono::seconds(10)));
    EXPECT_EQ(detail->transcript()->rowCount(), 1);
    EXPECT_EQ(detail->meeting().content, QString::fromUtf8(TestEnvironment::readFile(folder + u'/' + transcription)));
}

} // namespace
