// Sign in with Apple against the fake backend, with the keyring in memory and a short poll
// interval.
#include "AccountsTestSupport.h"
#include "AppleAuthManager.h"
#include "FakeHttpServer.h"
#include "LogTail.h"
#include "Tasks.h"

#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Replies are queued and requests are looked up under this one path, so a poll sent anywhere else
// would not be counted.
const std::string statusPath = "/api/v1/auth/apple/status";

// Holds what one sign-in touches: the backend, the keyring, the opened addresses and the results.
// The manager's callbacks capture the fixture, so the manager is declared last and is destroyed
// before the members they use.
class AppleAuthManagerTest : public ::testing::Test
{
protected:
    // Replies must be queued before this call, because polling may begin as soon as signIn() runs.
    // With 5 ms between polls, even the default 60 attempts add only about 300 ms of waiting.
    void start(int maxAttempts = 60)
    {
        manager = std::make_unique<AppleAuthManager>(AppleAuthManager::Params{
            .backendOrigin = QString::fromStdString(server.origin()),
            .authorizeURI = u"https://appleid.example/auth/authorize"_s,
            .openUrl = [this](const QUrl &url) { opened.push_back(url); return true; },
            .keychain = keychain.functions(),
            .pollIntervalMs = 5,
            .maxAttempts = maxAttempts,
        });
        // Results are appended, not overwritten, so a second delivery would show up as a size of
        // 2.
        manager->signIn([this](const AppleAuthManager::Result &result) {
            EXPECT_TRUE(Tasks::isMainThread());
            results.push_back(result);
        });
    }
    void reply(std::string body, int status = 200) { server.reply("GET", statusPath, {.status = status, .body = std::move(body)}); }
    bool waitForResult() { return TestEnvironment::waitFor([this] { return !results.empty(); }); }
    // Lets every poll task end, then every delivery run.
    void settle()
    {
        // The order matters: the manager goes first, then the worker tasks end, and only then does
        // the event loop run for 20 ms, because a finishing task may still queue a delivery for
        // the main thread.
        manager.reset();
        Tasks::waitForAll();
        QTest::qWait(20);
    }

    FakeHttpServer server;
    MemoryKeychain keychain;
    std::vector<QUrl> opened;
    std::vector<AppleAuthManager::Result> results;
    std::unique_ptr<AppleAuthManager> manager;
};

} // namespace

TEST_F(AppleAuthManagerTest, PendingPendingOkStoresTheAccountUnderTheSentState)
{
    reply(R"({"status":"pending"})");
    reply(R"({"status":"pending"})");
    reply(R"({"status":"ok","email":"ada@example.com","name":"Ada L"})");
    // Created before the sign-in starts, so that lines logged early are seen too.
    LogTail log;
    start();
    ASSERT_TRUE(waitForResult());
    settle();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].ok());
    EXPECT_EQ(results[0].user.email, u"ada@example.com"_s);
    EXPECT_EQ(results[0].user.name, u"Ada L"_s);

    // The address is waited for separately, since a result in hand does not show that openUrl has
    // run; at(0) would throw on an empty list.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !opened.empty(); }));
    const QUrl url = opened.at(0);
    QStringList keys;
    for (const auto &item : QUrlQuery(url).queryItems())
        keys << item.first;
    EXPECT_EQ(keys, (QStringList{u"client_id"_s, u"redirect_uri"_s, u"response_type"_s, u"scope"_s,
                                 u"response_mode"_s, u"state"_s}));
    // The encoded form is compared because the decoded one would hide whether a space was sent as
    // %20 or as a plus sign.
    const QString query = url.query(QUrl::FullyEncoded);
    EXPECT_TRUE(query.contains(u"response_type=code%20id_token&scope=name%20email&response_mode=form_post&"_s)) << qPrintable(query);
    EXPECT_EQ(queryValue(url, u"client_id"_s), u"com.murmo.zeruzodevez.web"_s);
    EXPECT_EQ(queryValue(url, u"redirect_uri"_s), QString::fromStdString(server.origin()) + u"/api/v1/auth/apple/callback"_s);
    const QString state = queryValue(url, u"state"_s);
    // The pattern is an upper-case version 4 UUID: the third group starts with 4 and the fourth
    // with 8, 9, A or B.
    EXPECT_TRUE(QRegularExpression(u"^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"_s).match(state).hasMatch())
        << qPrintable(state);

    const auto polls = server.requests("GET", statusPath);
    ASSERT_EQ(polls.size(), 3u);
    for (const auto &poll : polls) {
        // The state sent to the browser is also the session the polls ask about, which lets the
        // backend match the two.
        EXPECT_EQ(poll.param("session"), state.toStdString());
        EXPECT_FALSE(poll.hasHeader("Authorization"));
    }
    const auto items = keychain.snapshot();
    // An Apple sign-in uses the same keyring entries as a Google one; the "apple_" prefix and
    // auth_provider tell them apart.
    EXPECT_EQ(items.at(u"google_refresh_token"_s), u"apple_"_s + state);
    EXPECT_EQ(items.at(u"auth_provider"_s), u"apple"_s);
    EXPECT_EQ(items.at(u"google_user_email"_s), u"ada@example.com"_s);
    EXPECT_EQ(items.at(u"google_user_name"_s), u"Ada L"_s);
    EXPECT_TRUE(log.contains(u"[Murmo] Apple: signed in as ada@example.com"_s));
    // The state is the main part of the stored token, so it must stay out of the log.
    EXPECT_FALSE(log.contains(state));
}

TEST_F(AppleAuthManagerTest, NameFallsBackToTheAddressThenUser)
{
    struct Case { const char *name; std::string reply; QString storedName; std::optional<QString> storedEmail; QString logged; };
    const Case cases[] = {
        {"email only", R"({"status":"ok","email":"grace.h@example.com"})", u"grace.h"_s, u"grace.h@example.com"_s, u"grace.h@example.com"_s},
        {"email without @", R"({"status":"ok","email":"relay-id"})", u"relay-id"_s, u"relay-id"_s, u"relay-id"_s},
        {"neither", R"({"status":"ok","email":7})", u"User"_s, std::nullopt, u"(no email)"_s},
    };
    for (const auto &c : cases) {
        server.reset();
        results.clear();
        { std::lock_guard lock(keychain.mutex); keychain.items.clear(); }
        reply(c.reply);
        LogTail log;
        start();
        ASSERT_TRUE(waitForResult()) << c.name;
        settle();
        ASSERT_TRUE(results.at(0).ok()) << c.name;
        EXPECT_EQ(results[0].user.name, QString()) << c.name;  // the caller gets what the backend sent
        const auto items = keychain.snapshot();
        EXPECT_EQ(items.at(u"google_user_name"_s), c.storedName) << c.name;
        const auto email = items.find(u"google_user_email"_s);
        // A missing entry becomes nullopt, so an address that was never stored differs from one
        // stored as empty text.
        EXPECT_EQ(email == items.end() ? std::nullopt : std::optional<QString>(email->second), c.storedEmail) << c.name;
        EXPECT_TRUE(log.contains(u"[Murmo] Apple: signed in as "_s + c.logged)) << c.name;
    }
}

TEST_F(AppleAuthManagerTest, ErrorsAndTimeOutEndTheSignInOnce)
{
    struct Case { const char *name; std::vector<std::pair<int, std::string>> replies; int attempts; QString description; };
    // In the last case each of the four attempts meets a different unusable reply: a 500 despite
    // its "ok" body, text that is not JSON, a status that is a number and an unknown status word.
    const Case cases[] = {
        {"backend error text", {{200, R"({"status":"error","error":"Apple said no"})"}}, 60, u"Apple said no"_s},
        {"backend error without text", {{200, R"({"status":"error"})"}}, 60, u"Login failed"_s},
        {"60 times pending", {{200, R"({"status":"pending"})"}}, 60, u"Login timed out"_s},
        {"unusable replies count as pending", {{500, R"({"status":"ok"})"}, {200, "nope"}, {200, R"({"status":3})"},
                                               {200, R"({"status":"done"})"}}, 4, u"Login timed out"_s},
    };
    for (const auto &c : cases) {
        server.reset();
        results.clear();
        for (const auto &[status, body] : c.replies)
            reply(body, status);
        start(c.attempts);
        ASSERT_TRUE(waitForResult()) << c.name;
        settle();
        ASSERT_EQ(results.size(), 1u) << c.name;
        EXPECT_FALSE(results[0].ok()) << c.name;
        EXPECT_EQ(results[0].errorDescription(), c.description) << c.name;
        // A time-out must use up exactly the allowed attempts, while an error reply ends the
        // polling after the first request.
        EXPECT_EQ(int(server.requests("GET", statusPath).size()), c.description == u"Login timed out" ? c.attempts : 1) << c.name;
        EXPECT_TRUE(keychain.snapshot().empty()) << c.name;
    }
}

TEST_F(AppleAuthManagerTest, CancelDuringTheWaitDeliversAndWritesNothing)
{
    // The reply is held back, so the cancel comes while the first request is under way.
    server.reply("GET", statusPath, {.status = 200, .body = R"({"status":"ok","email":"a@b.c"})", .delay = 300ms});
    start();
    // Without this wait the cancel could come before any request was sent, and the test would miss
    // the case it is for.
    ASSERT_TRUE(server.waitForRequests(1));
    manager->cancel();
    // 500 ms outlasts the 300 ms the reply is held back, so a late "ok" has time to arrive and be
    // ignored.
    QTest::qWait(500);
    settle();
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(keychain.snapshot().empty());
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(AppleAuthManagerTest, WithoutABackendTheSignInFailsAtOnce)
{
    // Built by hand because start() always sets a backend origin, and here it has to stay empty.
    manager = std::make_unique<AppleAuthManager>(AppleAuthManager::Params{
        .openUrl = [this](const QUrl &url) { opened.push_back(url); return true; },
        .keychain = keychain.functions(),
    });
    manager->signIn([this](const AppleAuthManager::Result &r) { results.push_back(r); });
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(results[0].error, AppleAuthManager::ErrorKind::Failed);
    EXPECT_FALSE(results[0].errorDescription().isEmpty());
    // The check comes before the browser is opened, so the user is not sent to a page whose answer
    // nobody could collect.
    EXPECT_TRUE(opened.empty());
}
