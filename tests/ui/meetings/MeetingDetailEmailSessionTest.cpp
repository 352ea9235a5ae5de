// A saved meeting's e-mail through the program's engine, in the test session (its keyring
// holds the account): the notes e-mail reaches a fake backend with the extra recipient; a 500
// shows "Try again".
#include "CalendarMeetingWatcher.h"
#include "CallDetector.h"
#include "ControllerMeetingEngine.h"
#include "EngineServices.h"
#include "WindowServices.h"
#include "FakeHttpServer.h"
#include "KeychainHelper.h"
#include "MeetingFakes.h"
#include "MeetingTabViewModel.h"
#include "PastMeetingDetailViewModel.h"
#include "TestEnvironment.h"
#include "RealSoundServer.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace {

const std::string kEmailPath = "/api/v1/meeting/email";

TEST(MeetingDetailEmailSession, NotesEmailCarriesTheExtraRecipient)
{
    ORVELLA_REQUIRE_SESSION();
    FakeHttpServer server;
    server.reply("POST", kEmailPath, {.body = R"({"ok": true})"});
    qputenv("ORVELLA_BACKEND_URL", server.origin().c_str());
    KeychainHelper::save(u"google_user_email"_s, u"me@example.com"_s);
    KeychainHelper::save(u"backend_token"_s, u"backend-token"_s);
    // Reads the account back first, so a keyring that did not keep it fails here and not as a send
    // that never arrives.
    ASSERT_EQ(KeychainHelper::load(u"google_user_email"_s), std::optional<QString>(u"me@example.com"_s));

    MeetingHarness meeting;
    QDir().mkpath(meeting.dir.filePath(u"meetings"_s));
    const QString name = u"meeting_2026-03-02_15-00-00.md"_s;
    // QFile::copy creates no folders and returns false when the source is missing or the target
    // exists, hence the mkpath above and the check here.
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("ORVELLA_TEST_DATA") + u"/meetings/"_s + name,
                            meeting.dir.filePath(u"meetings/"_s + name)));
    meeting.controller->loadPastMeetings();
    // The stored recipients are empty, so the address typed below is the only one that can appear
    // in the request's extra list.
    ControllerMeetingEngine engine({.controller = meeting.controller.get(),
                                    .calendar = &EngineServices::calendarWatcher(),
                                    .calls = &EngineServices::callDetector(),
                                    .emailRecipients = [] { return QStringList(); },
                                    .setEmailRecipients = [](const QStringList &, std::function<void(bool)>) {}});
    MeetingTabServices services = WindowServices::meetingTab(); // the program's keyring account
    // Swaps in the engine over the harness folder; the other services stay the program's own.
    services.engine = &engine;
    MeetingTabViewModel tab(services);
    tab.openMeeting(name);
    auto *page = qobject_cast<PastMeetingDetailViewModel *>(tab.screenPage());
    ASSERT_TRUE(page);
    page->appear();
    // The meeting's file is read in a task; the e-mail waits for its notes.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !page->loading(); }, std::chrono::seconds(10)));

    page->emailButtonTapped();
    ASSERT_TRUE(page->showRecipients());
    // The address is only typed, with no separate step to add it: sendTapped() has to take it from
    // the field, which the request body proves.
    page->setNewRecipient(u"ana@example.com"_s);
    page->sendTapped();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return page->emailTitle() == u"Sent"_s; }, std::chrono::seconds(20)))
        << qPrintable(page->emailTitle());
    const auto requests = server.requests("POST", kEmailPath);
    // Has to stop the test on a mismatch, because requests[0] is read next.
    ASSERT_EQ(requests.size(), 1u);
    const nlohmann::json body = nlohmann::json::parse(requests[0].body);
    EXPECT_EQ(body["email"], "me@example.com");
    EXPECT_EQ(body["additional_recipients"], nlohmann::json::array({"ana@example.com"}));

    // The backend fails: "Try again".
    server.reset();
    server.reply("POST", kEmailPath, {.status = 500, .body = "{}"});
    // The same page sends again after "Sent". EXPECT instead of ASSERT lets a failure here still
    // reach the line that clears the variable.
    page->sendTapped();
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return page->emailTitle() == u"Try again"_s; }, std::chrono::seconds(20)))
        << qPrintable(page->emailTitle());
    qunsetenv("ORVELLA_BACKEND_URL");
}

} // namespace
