/*
 * Runs the backend client against a fake HTTP server and compares the requests it sends, the token
 * it keeps and the log lines it writes. The fixture supplies an in-memory token and a clock that
 * tests set by hand; replies must be queued before the call that uses them. Three reactions to a
 * 401 are told apart: configuration and statistics register once and repeat the request with the
 * new token, a heartbeat registers without repeating, and the other reports do neither. The
 * statistics tests also follow a file on disk whose entries are marked once the server has
 * accepted them. The last tests use the real keyring and need a test session.
 */
#include "AppLog.h"
#include "BackendClient.h"
#include "Config.h"
#include "DataFolder.h"
#include "FakeHttpServer.h"
#include "KeychainHelper.h"
#include "LockedSecret.h"
#include "LogTail.h"
#include "SecretStore.h"
#include "Stats.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

using json = nlohmann::json;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Written out here, so it has to be raised together with the project's version; otherwise the
// registration and heartbeat checks fail.
const char *const version = "0.1.0";  // the project's version, sent as "app_version"


// parse() throws on an empty or malformed body, which ends the test. Requests expected to have no
// body are checked as text instead.
json bodyOf(const FakeHttpServer::Request &request)
{
    return json::parse(request.body);
}

std::string deviceId() { return Config::shared().deviceId().toStdString(); }

// A registration is always the same POST: the device, no token.
void expectRegistration(const FakeHttpServer::Request &r)
{
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_FALSE(r.hasHeader("Authorization"));
    const QString host = QSysInfo::machineHostName();
    // The whole object is compared, so an extra key fails the check just like a wrong value. An
    // empty host name is sent as "Linux".
    EXPECT_EQ(bodyOf(r), (json{{"device_id", deviceId()},
                               {"machine_name", (host.isEmpty() ? u"Linux"_s : host).toStdString()},
                               {"os_version", QSysInfo::prettyProductName().toStdString()},
                               {"app_version", version}}));
}

// "METHOD path" of every recorded request, in order; every registration among them is checked
// whole on the way.
std::vector<std::string> route(const FakeHttpServer &server)
{
    std::vector<std::string> out;
    for (const auto &r : server.requests()) {
        if (r.path == "/api/v1/register")
            expectRegistration(r);
        out.push_back(r.method + " " + r.path);
    }
    return out;
}

} // namespace

class BackendClientTest : public ::testing::Test
{
protected:
    // A client of the fake server with an in-memory token store and a hand-set clock.
    std::unique_ptr<BackendClient> makeClient(const std::string &origin)
    {
        // These parameters start from an empty Params and not from defaultParams(), so neither the
        // environment nor the keyring takes part unless a test asks for it. The functions capture
        // the fixture, so a client must not outlive it.
        BackendClient::Params params;
        params.origin = QString::fromStdString(origin);
        params.nowSecs = [this] { return now; };
        params.loadToken = [this] {
            std::lock_guard lock(tokenMutex);
            return token;
        };
        params.saveToken = [this](const QString &t) {
            std::lock_guard lock(tokenMutex);
            token = t;
        };
        return std::make_unique<BackendClient>(std::move(params));
    }

    // Replies for one route are handed out in the order they were queued, and the last one goes on
    // answering. Two queued configurations are served one after the other, while a single queued
    // 401 answers every GET. A route with no reply makes its request fail.
    void replyJson(const std::string &method, const std::string &path, int status, const json &body)
    {
        server.reply(method, path, {.status = status, .body = body.dump()});
    }

    // An empty bearer demands that there be no Authorization header at all, and a null body
    // demands an empty one. json() and json::object() therefore differ here: the second expects
    // the text of an empty object.
    void expectRequest(const FakeHttpServer::Request &r, const std::string &method,
                       const std::string &path, const std::string &bearer, const json &body)
    {
        EXPECT_EQ(r.method, method);
        EXPECT_EQ(r.path, path);
        EXPECT_EQ(r.header("Content-Type"), "application/json") << path;
        if (bearer.empty())
            EXPECT_FALSE(r.hasHeader("Authorization")) << path;
        else
            EXPECT_EQ(r.header("Authorization"), "Bearer " + bearer) << path;
        if (body.is_null())
            EXPECT_EQ(r.body, "") << path;
        else
            EXPECT_EQ(bodyOf(r), body) << path;
    }

    FakeHttpServer server;
    // Seconds, read by the client through nowSecs. No lock guards it, so a test may change it only
    // while no other thread is using the client.
    double now = 0;
    std::mutex tokenMutex;  // the client may read the token from several threads at once
    // Tests start with a device that is already registered. Resetting the token makes the client
    // behave like a new one.
    std::optional<QString> token = u"tok-old"_s;
    // Declared last on purpose of order: makeClient() needs the running server's origin, and
    // members are destroyed in reverse, so the client goes before the server, token and clock that
    // it refers to.
    std::unique_ptr<BackendClient> client = makeClient(server.origin());
};

// ---------------------------------------------------------------------------------------
// The generic request

TEST_F(BackendClientTest, RequestSendsMethodPathHeadersAndCompactBody)
{
    replyJson("POST", "/api/v1/echo", 200, json::object());
    replyJson("GET", "/api/v1/plain", 200, json::object());

    const json body = {{"event_type", "x y"}, {"n", 1}, {"list", {"a", "b"}}};
    // The client puts "/api/v1" in front of the path it is given.
    client->request(u"POST"_s, u"/echo"_s, body, u"secret"_s);
    // The token store holds "tok-old" at this point, yet nothing is sent in Authorization:
    // request() uses only the token passed to it. Taking the stored one is left to the calls built
    // on top.
    client->request(u"GET"_s, u"/plain"_s);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    expectRequest(requests[0], "POST", "/api/v1/echo", "secret", body);
    EXPECT_EQ(requests[0].body, body.dump());  // compact: no spaces or newlines
    // A bodiless request carries the content type too, and no Authorization without a token.
    expectRequest(requests[1], "GET", "/api/v1/plain", "", json());
}

TEST_F(BackendClientTest, RequestMapsStatusAndBodyToTheReplyDictionary)
{
    struct Case {
        const char *name;
        int status;
        std::string body;
        std::optional<json> expected;
    };
    // A 200 gives its object as it came, without "_status", and gives nothing if the body is not
    // an object. Other statuses always give an object with "_status", which replaces a key of that
    // name in the body. They keep the body's own keys, except for a 401, whose body is dropped.
    // Callers must therefore look at "_status" before they trust a key.
    const Case cases[] = {
        {"200 object", 200, R"({"a":1,"b":"x"})", json{{"a", 1}, {"b", "x"}}},
        {"200 empty body", 200, "", std::nullopt},
        {"200 array", 200, "[1,2]", std::nullopt},
        {"200 plain text", 200, "hello", std::nullopt},
        {"200 number", 200, "42", std::nullopt},
        {"204 no content", 204, "", json{{"_status", 204}}},
        {"201 object", 201, R"({"id":7})", json{{"id", 7}, {"_status", 201}}},
        {"401 ignores its object body", 401, R"({"token":"leak","error":"no"})", json{{"_status", 401}}},
        {"500 object keeps its keys", 500, R"({"groq_api_key":"k"})", json{{"groq_api_key", "k"}, {"_status", 500}}},
        {"500 overrides a _status in the body", 500, R"({"_status":"text"})", json{{"_status", 500}}},
        {"404 plain text", 404, "not found", json{{"_status", 404}}},
    };
    for (const Case &c : cases) {
        // reset() clears the queued replies as well as the recorded requests, so each case starts
        // with an empty server and counts only its own traffic.
        server.reset();
        server.reply("GET", "/api/v1/x", {.status = c.status, .body = c.body});
        EXPECT_EQ(client->request(u"GET"_s, u"/x"_s), c.expected) << c.name;
    }
}

TEST_F(BackendClientTest, RequestGivesNothingWithoutABackendOrAConnection)
{
    replyJson("GET", "/api/v1/x", 200, json{{"a", 1}});

    // No origin configured: nothing is attempted at all.
    EXPECT_EQ(makeClient("")->request(u"GET"_s, u"/x"_s), std::nullopt);
    // The space makes the URL invalid, so the request ends before any connection is tried.
    EXPECT_EQ(makeClient("http://bad host")->request(u"GET"_s, u"/x"_s), std::nullopt);
    EXPECT_TRUE(server.requests().empty());

    // A trailing slash on the origin does not double the separator.
    EXPECT_EQ(makeClient(server.origin() + "/")->request(u"GET"_s, u"/x"_s), (json{{"a", 1}}));

    // Connection refused: a port that was just free.
    std::string deadOrigin;
    {
        // The server lives only in this block. Its destructor frees the port, and the next
        // connection to it is refused.
        FakeHttpServer gone;
        deadOrigin = gone.origin();
    }
    EXPECT_EQ(makeClient(deadOrigin)->request(u"GET"_s, u"/x"_s), std::nullopt);
}

TEST_F(BackendClientTest, BackendOriginComesFromTheEnvironment)
{
    replyJson("GET", "/api/v1/x", 200, json{{"a", 1}});
    // qgetenv() gives a null array when the variable is unset and an empty one when it is set to
    // nothing. isNull() below tells these apart, so the earlier state is restored exactly.
    const QByteArray saved = qgetenv("ORVELLA_BACKEND_URL");
    qputenv("ORVELLA_BACKEND_URL", QByteArray::fromStdString(server.origin()));
    EXPECT_EQ(BackendClient(BackendClient::defaultParams()).request(u"GET"_s, u"/x"_s), (json{{"a", 1}}));
    qunsetenv("ORVELLA_BACKEND_URL");
    // The variable is read anew by defaultParams(), so the second client has no origin. The single
    // recorded request confirms that it sent nothing.
    EXPECT_EQ(BackendClient(BackendClient::defaultParams()).request(u"GET"_s, u"/x"_s), std::nullopt);
    if (!saved.isNull())
        qputenv("ORVELLA_BACKEND_URL", saved);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(BackendClientTest, RequestGivesUpAfterFiveSeconds)
{
    // Answered only when the server stops: a request that ends at all ended at its bound, and
    // not before it (a busy machine only makes it later).
    server.reply("GET", "/api/v1/slow", {.status = 200, .body = R"({"a":1})", .delay = 600s});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client->request(u"GET"_s, u"/slow"_s), std::nullopt);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The limit is 5 s; 4.5 leaves room for a timer that fires a little early.
    EXPECT_GE(elapsed, 4.5);
}

// ---------------------------------------------------------------------------------------
// Registration

TEST_F(BackendClientTest, RegistrationSendsTheDeviceAndStoresTheToken)
{
    replyJson("POST", "/api/v1/register", 200, json{{"token", "tok-new"}});
    LogTail log;

    // registerDevice() returns the token and also stores it through saveToken, so later calls find
    // it without being handed it.
    EXPECT_EQ(client->registerDevice(), u"tok-new"_s);
    EXPECT_EQ(token, u"tok-new"_s);

    EXPECT_EQ(route(server), std::vector<std::string>{"POST /api/v1/register"});
    const json sent = bodyOf(server.requests().at(0));
    EXPECT_EQ(sent["device_id"], deviceId());
    EXPECT_FALSE(sent["device_id"].get<std::string>().empty());
    EXPECT_TRUE(sent["machine_name"].is_string());
    EXPECT_FALSE(sent["machine_name"].get<std::string>().empty());
    EXPECT_TRUE(sent["os_version"].is_string());
    EXPECT_EQ(sent["app_version"], version);

    // The exact text shows that nothing else was logged. The separate check for the token states
    // the rule that has to survive a change of wording: a token never appears in the log.
    EXPECT_EQ(log.text(), u"[Murmo] Backend: registered\n"_s);
    EXPECT_FALSE(log.text().contains(u"tok-new"_s));
}

TEST_F(BackendClientTest, RegistrationWithoutAUsableTokenKeepsTheStoredOne)
{
    struct Case {
        const char *name;
        int status;
        std::string body;
    };
    // Only a plain 200 with a non-empty string token counts; even a 201 is refused. request()
    // passes on the keys of a 500 body, so registerDevice() has to check the status and not just
    // look for "token".
    const Case cases[] = {
        {"no token key", 200, R"({"ok":true})"},
        {"token not a string", 200, R"({"token":123})"},
        {"empty token", 200, R"({"token":""})"},
        {"not an object", 200, R"(["tok"])"},
        {"401", 401, R"({"token":"tok-x"})"},
        {"500 holding a token", 500, R"({"token":"tok-x"})"},
        {"201 holding a token", 201, R"({"token":"tok-x"})"},
        {"404 without body", 404, ""},
    };
    for (const Case &c : cases) {
        server.reset();
        server.reply("POST", "/api/v1/register", {.status = c.status, .body = c.body});
        // The token is set again in each round, so that a case which wrongly replaced it cannot
        // hide a fault in the next.
        token = u"tok-old"_s;
        LogTail log;
        EXPECT_EQ(client->registerDevice(), std::nullopt) << c.name;
        EXPECT_EQ(token, u"tok-old"_s) << c.name;
        EXPECT_EQ(log.text(), QString()) << c.name;
    }
}

// ---------------------------------------------------------------------------------------
// Configuration

TEST_F(BackendClientTest, ConfigIsServedFromMemoryFor1800Seconds)
{
    const json first = {{"groq_api_key", "g1"}, {"transcription_provider", "groq"}};
    const json second = {{"groq_api_key", "g2"}};
    replyJson("GET", "/api/v1/config", 200, first);
    replyJson("GET", "/api/v1/config", 200, second);
    LogTail log;

    // The copy is fetched at 100 and used while its age is below 1800 s: at 1899.9 the age is
    // 1799.9 and memory answers, at 1900 it is exactly 1800 and the server is asked again.
    now = 100;
    EXPECT_EQ(client->fetchConfig(), first);
    now = 100 + 1799.9;
    EXPECT_EQ(client->fetchConfig(), first);
    ASSERT_EQ(server.requests().size(), 1u);
    expectRequest(server.requests()[0], "GET", "/api/v1/config", "tok-old", json());

    now = 100 + 1800;
    EXPECT_EQ(client->fetchConfig(), second);
    EXPECT_EQ(server.requests().size(), 2u);
    // Two fetches, two lines: an answer from memory logs nothing.
    EXPECT_EQ(log.text(), u"[Murmo] Backend: config fetched\n[Murmo] Backend: config fetched\n"_s);
    EXPECT_FALSE(log.text().contains(u"g1"_s));
}

TEST_F(BackendClientTest, OnlyA200WithANonEmptyGroqKeyIsAccepted)
{
    const json good = {{"groq_api_key", "g"}};
    struct Case {
        const char *name;
        int status;
        json body;
    };
    // The 500 and 403 cases carry a usable key, which request() passes on together with "_status".
    // They are refused because of the status, so an error page can never replace the
    // configuration.
    const Case rejected[] = {
        {"no groq key", 200, json{{"gemini_api_key", "m"}}},
        {"500 holding the key", 500, json{{"groq_api_key", "k"}}},
        {"403 holding the key", 403, json{{"groq_api_key", "k"}}},
        {"null key", 200, json{{"groq_api_key", nullptr}}},
        {"empty key", 200, json{{"groq_api_key", ""}}},
        {"key not a string", 200, json{{"groq_api_key", 12}}},
    };
    for (const Case &c : rejected) {
        server.reset();
        // Each round needs a new client. The previous one has accepted a good configuration by the
        // end of its round, and as the clock stands still it would answer from memory without
        // asking.
        client = makeClient(server.origin());
        replyJson("GET", "/api/v1/config", c.status, c.body);
        LogTail log;
        EXPECT_EQ(client->fetchConfig(), std::nullopt) << c.name;
        EXPECT_EQ(log.text(), QString()) << c.name;
        // Not cached: the next call asks again and takes a good reply.
        server.reset();
        replyJson("GET", "/api/v1/config", 200, good);
        EXPECT_EQ(client->fetchConfig(), good) << c.name;
        EXPECT_EQ(server.requests().size(), 1u) << c.name;
    }
    // A rejected refresh keeps serving the accepted configuration.
    now = 5000;
    // The client left over from the last round fetched its copy at time 0, so at 5000 it is out of
    // date and the server is asked. The 500 is refused and the old copy returned, in spite of its
    // age.
    server.reset();
    replyJson("GET", "/api/v1/config", 500, json{{"groq_api_key", "evil"}});
    EXPECT_EQ(client->fetchConfig(), good);
}

TEST_F(BackendClientTest, OversizedOrDeepRepliesAreGarbage)
{
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    // The key itself is valid, so only the depth of the other member can be the reason for
    // refusing this object.
    const std::string deepObject = R"({"groq_api_key":"g","x":)" + deep + "}";
    struct Case {
        const char *name;
        int status;
        std::string body;
        std::optional<json> expected;
    };
    // The accepted case has exactly 64 levels: the object and 63 arrays inside it. With a 500 the
    // deep body is discarded, but the status still reaches the caller.
    const Case cases[] = {
        {"deeply nested 200", 200, deepObject, std::nullopt},
        {"deeply nested 500", 500, deepObject, json{{"_status", 500}}},
        {"64 levels are fine", 200, R"({"a":)" + std::string(63, '[') + std::string(63, ']') + "}",
         json::parse(R"({"a":)" + std::string(63, '[') + std::string(63, ']') + "}")},
    };
    for (const Case &c : cases) {
        server.reset();
        server.reply("GET", "/api/v1/x", {.status = c.status, .body = c.body});
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(client->request(u"GET"_s, u"/x"_s), c.expected) << c.name;
        // A parse that grows faster than the text (200,000 levels) passes this bound; a busy
        // machine's delays do not.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << c.name;
    }
    server.reset();
    server.reply("GET", "/api/v1/config", {.status = 200, .body = deepObject});
    EXPECT_EQ(client->fetchConfig(), std::nullopt);

    // An endless body is cut at the reply cap instead of filling memory.
    server.reset();
    // The server streams up to 1 GiB of opening brackets, so the client must stop reading by
    // itself; the cut text is not valid JSON and gives nothing.
    server.reply("GET", "/api/v1/x", {.body = std::string(64 * 1024, '['), .streamedBytes = std::size_t(1) << 30});
    EXPECT_EQ(client->request(u"GET"_s, u"/x"_s), std::nullopt);
}

TEST_F(BackendClientTest, WithoutAnOriginTheKeyringIsNeverRead)
{
    std::atomic<int> reads = 0;
    BackendClient::Params params;
    // Reading the real keyring can take time or wait for an unlock. Each of the four calls below
    // has to notice the empty origin before it asks for the token, and the counter stays 0 only if
    // they all do.
    params.loadToken = [&reads] {
        ++reads;
        return std::optional<QString>(u"tok"_s);
    };
    BackendClient offline(std::move(params));
    EXPECT_EQ(offline.fetchConfig(), std::nullopt);
    offline.heartbeat();
    offline.sendEvent(u"e"_s);
    EXPECT_EQ(offline.syncStats(), std::nullopt);
    EXPECT_EQ(reads, 0);
}

TEST_F(BackendClientTest, UnauthorizedConfigRegistersOnceAndRepeatsTheGetOnce)
{
    const json config = {{"groq_api_key", "g"}};
    // The first GET receives the 401, the repeated one the configuration queued after it.
    server.reply("GET", "/api/v1/config", {.status = 401});
    replyJson("GET", "/api/v1/config", 200, config);
    replyJson("POST", "/api/v1/register", 200, json{{"token", "tok-new"}});

    EXPECT_EQ(client->fetchConfig(), config);
    EXPECT_EQ(route(server), (std::vector<std::string>{"GET /api/v1/config", "POST /api/v1/register",
                                                       "GET /api/v1/config"}));
    const auto requests = server.requests();
    expectRequest(requests[0], "GET", "/api/v1/config", "tok-old", json());
    EXPECT_FALSE(requests[1].hasHeader("Authorization"));
    // The repeat carries the token from the registration in between. With the old token it would
    // only be refused again.
    expectRequest(requests[2], "GET", "/api/v1/config", "tok-new", json());
    EXPECT_EQ(token, u"tok-new"_s);
}

TEST_F(BackendClientTest, FailedRefreshesKeepTheEarlierConfiguration)
{
    const json config = {{"groq_api_key", "g"}};
    replyJson("GET", "/api/v1/config", 200, config);
    ASSERT_EQ(client->fetchConfig(), config);

    // Expired; both GETs answer 401: exactly one registration, one repeat, then the old copy.
    now = 2000;
    server.reset();
    // This one reply answers both GETs. A client that registered again after every 401 would never
    // finish, so the route must stop after the single repeat.
    server.reply("GET", "/api/v1/config", {.status = 401});
    replyJson("POST", "/api/v1/register", 200, json{{"token", "tok-new"}});
    EXPECT_EQ(client->fetchConfig(), config);
    EXPECT_EQ(route(server), (std::vector<std::string>{"GET /api/v1/config", "POST /api/v1/register",
                                                       "GET /api/v1/config"}));

    // A 401 whose registration fails: no repeat.
    server.reset();
    // No reply is queued for the registration, so it fails. Without a new token a second GET would
    // be pointless, and the old copy is returned at once.
    server.reply("GET", "/api/v1/config", {.status = 401});
    EXPECT_EQ(client->fetchConfig(), config);
    EXPECT_EQ(route(server), (std::vector<std::string>{"GET /api/v1/config", "POST /api/v1/register"}));

}

TEST_F(BackendClientTest, NetworkDownGivesTheLastConfigurationOrNothing)
{
    const json config = {{"groq_api_key", "g"}};
    // Held by pointer so that the backend can be shut down in the middle of the test while the
    // client and its cached copy live on.
    auto backend = std::make_unique<FakeHttpServer>();
    backend->reply("GET", "/api/v1/config", {.status = 200, .body = config.dump()});
    auto offline = makeClient(backend->origin());
    ASSERT_EQ(offline->fetchConfig(), config);
    backend.reset();

    now = 5000;  // long expired
    EXPECT_EQ(offline->fetchConfig(), config);
    // A new process has no cache to fall back on.
    EXPECT_EQ(makeClient("http://127.0.0.1:1")->fetchConfig(), std::nullopt);
}

TEST_F(BackendClientTest, ConfigWithoutTokenRegistersFirstAndGivesUpWhenThatFails)
{
    // Without a token the configuration is not requested at all. The registration comes first, and
    // its 503 ends the attempt.
    token.reset();
    server.reply("POST", "/api/v1/register", {.status = 503});
    EXPECT_EQ(client->fetchConfig(), std::nullopt);
    EXPECT_EQ(route(server), std::vector<std::string>{"POST /api/v1/register"});

    server.reset();
    const json config = {{"groq_api_key", "g"}};
    replyJson("POST", "/api/v1/register", 200, json{{"token", "tok-new"}});
    replyJson("GET", "/api/v1/config", 200, config);
    EXPECT_EQ(client->fetchConfig(), config);
    ASSERT_EQ(server.requests().size(), 2u);
    expectRequest(server.requests()[1], "GET", "/api/v1/config", "tok-new", json());
}

TEST_F(BackendClientTest, ConcurrentCallersShareOneCache)
{
    const json config = {{"groq_api_key", "g"}};
    replyJson("GET", "/api/v1/config", 200, config);
    replyJson("POST", "/api/v1/event", 200, json::object());
    // 8 threads with 5 rounds make 40 configurations and 40 events. The token is present from the
    // start, so no registration mixes into the counts.
    constexpr int threadCount = 8, rounds = 5;
    std::atomic<int> served{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back([&] {
            for (int k = 0; k < rounds; ++k) {
                // The threads only count; the comparison is made after they have been joined.
                if (client->fetchConfig() == config)
                    ++served;
                client->sendEvent(u"e"_s);
            }
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(served, threadCount * rounds);
    // Overlapping first calls may each ask; once a thread saw an accepted reply, the cache
    // answers it.
    EXPECT_LE(server.requests("GET", "/api/v1/config").size(), std::size_t(threadCount));
    // Events are neither cached nor merged, so every call has to reach the server.
    EXPECT_EQ(server.requests("POST", "/api/v1/event").size(), std::size_t(threadCount * rounds));
}

// ---------------------------------------------------------------------------------------
// Reports

TEST_F(BackendClientTest, HeartbeatNeedsAStoredTokenAndNeverRepeats)
{
    token.reset();
    client->heartbeat();
    EXPECT_TRUE(server.requests().empty());  // not even a registration

    token = u"tok-old"_s;
    server.reply("POST", "/api/v1/heartbeat", {.status = 401});
    replyJson("POST", "/api/v1/register", 200, json{{"token", "tok-new"}});
    LogTail log;
    client->heartbeat();
    // The 401 leads to a new token but not to a second heartbeat; the next one will use the new
    // token.
    EXPECT_EQ(route(server), (std::vector<std::string>{"POST /api/v1/heartbeat", "POST /api/v1/register"}));
    expectRequest(server.requests()[0], "POST", "/api/v1/heartbeat", "tok-old", json{{"app_version", version}});
    EXPECT_EQ(token, u"tok-new"_s);
    EXPECT_EQ(log.text(), u"[Murmo] Backend: registered\n"_s);
}

TEST_F(BackendClientTest, ReportsRegisterFirstAndLogTheAttemptWhateverTheReply)
{
    struct Case {
        const char *name;
        std::function<void(BackendClient &)> call;
        std::string path;
        json body;
        QString line;
    };
    // Of the three bodies only the login names the device. The others identify it by their token
    // alone.
    const std::vector<Case> cases = {
        {"event", [](BackendClient &c) { c.sendEvent(u"dictation_error reason=empty"_s); }, "/api/v1/event",
         json{{"event_type", "dictation_error reason=empty"}},
         u"[Murmo] Backend: event sent \u2014 dictation_error reason=empty\n"_s},
        {"login", [](BackendClient &c) { c.sendLogin(u"ann@example.com"_s, u"Ann Lee"_s); }, "/api/v1/login",
         json{{"email", "ann@example.com"}, {"name", "Ann Lee"}, {"device_id", deviceId()}},
         u"[Murmo] Backend: login sent for ann@example.com\n"_s},
        {"contact", [](BackendClient &c) { c.sendContactEmail(u"bo@example.com"_s); }, "/api/v1/contact-email",
         json{{"email", "bo@example.com"}}, u"[Murmo] Backend: contact email sent\n"_s},
    };
    for (const Case &c : cases) {
        // The line records that the report was attempted, not that it was accepted, so a 500 must
        // leave the same log as a 200.
        for (const int status : {200, 500}) {
            server.reset();
            // Reset inside the inner loop: the first round stores "tok-new", and without the reset
            // the second would not register.
            token.reset();
            replyJson("POST", "/api/v1/register", 200, json{{"token", "tok-new"}});
            server.reply("POST", c.path, {.status = status});
            LogTail log;
            c.call(*client);
            const auto requests = server.requests();
            ASSERT_EQ(requests.size(), 2u) << c.name;
            EXPECT_EQ(requests[0].path, "/api/v1/register") << c.name;
            expectRegistration(requests[0]);
            expectRequest(requests[1], "POST", c.path, "tok-new", c.body);
            EXPECT_EQ(log.text(), u"[Murmo] Backend: registered\n"_s + c.line) << c.name << " " << status;
        }
    }
}

TEST_F(BackendClientTest, ReportsStopSilentlyWithoutATokenAndIgnore401)
{
    token.reset();
    {
        LogTail log;
        client->sendEvent(u"welcome"_s);
        client->syncProfile();
        // No registration reply is queued. Each report tries to register once, then gives up
        // without sending or logging anything. A failed attempt is not remembered, so the second
        // report tries again.
        EXPECT_EQ(route(server), (std::vector<std::string>{"POST /api/v1/register", "POST /api/v1/register"}));
        EXPECT_EQ(log.text(), QString());
    }

    // A stale token is not replaced by a report: one request, logged as attempted.
    server.reset();
    token = u"tok-old"_s;
    server.reply("POST", "/api/v1/event", {.status = 401});
    LogTail log;
    client->sendEvent(u"welcome"_s);
    EXPECT_EQ(route(server), std::vector<std::string>{"POST /api/v1/event"});
    // A stale token stays until a heartbeat, a configuration fetch or a statistics sync meets the
    // 401 and registers.
    EXPECT_EQ(token, u"tok-old"_s);
    EXPECT_EQ(log.text(), u"[Murmo] Backend: event sent \u2014 welcome\n"_s);
}

TEST_F(BackendClientTest, ProfileIsBuiltFromTheSettingsAndLoggedOnlyForAPlain200)
{
    Config &config = Config::shared();
    config.setProfession(u"lawyer"_s);
    config.setProfessionRole(u"partner"_s);
    config.setProfessionSpecialties({u"tax"_s, u"m&a"_s});
    // An empty list is sent as an empty array and not left out of the body.
    config.setDictationTypes({});
    config.setLawyerPracticeAreas({u"corporate"_s});
    config.setDictationMode(u"work"_s);
    const json expected = {
        {"device_id", deviceId()},
        {"profession", "lawyer"},
        {"profession_role", "partner"},
        {"profession_specialties", {"tax", "m&a"}},
        {"dictation_types", json::array()},
        {"practice_areas", {"corporate"}},
        {"dictation_mode", "work"},
    };

    struct Case {
        int status;
        std::string body;
        bool logged;
    };
    // Unlike events, a profile is logged only when the server answers 200 with an object. An empty
    // 200 gives no object, and a 201 carries "_status", so both stay silent. The 401 case also
    // sends a single request: a profile never triggers a new registration when a token is stored.
    const Case cases[] = {{200, "{}", true}, {200, "", false}, {201, "{}", false}, {500, "{}", false}, {401, "{}", false}};
    for (const Case &c : cases) {
        server.reset();
        server.reply("POST", "/api/v1/profile", {.status = c.status, .body = c.body});
        LogTail log;
        client->syncProfile();
        ASSERT_EQ(server.requests().size(), 1u) << c.status;
        expectRequest(server.requests()[0], "POST", "/api/v1/profile", "tok-old", expected);
        EXPECT_EQ(log.text(), c.logged ? u"[Murmo] Backend: profile synced\n"_s : QString())
            << c.status << " " << c.body;
    }
}

// ---------------------------------------------------------------------------------------
// Statistics

TEST(BackendClientStatsEntryTest, MapsEachMemberByType)
{
    struct Case {
        const char *name;
        json entry;
        json expected;  // "entry_id" of null: a new UUID is expected
    };
    // The result has exactly six members. The preview and the synced flag are left out, and "type"
    // is sent as "entry_type". A member that is absent or of the wrong type gets a default. A
    // count must be a whole number in range: 12.0 becomes 12, while 3.5 and 18446744073709551615,
    // the largest unsigned 64-bit value, become 0.
    const Case cases[] = {
        {"full dictation",
         {{"entry_id", "E1"}, {"ts", "2025-03-01T09:30:00Z"}, {"words", 12}, {"duration", 4.5}, {"wpm", 160.0},
          {"text_preview", "hi"}, {"synced", false}},
         {{"entry_id", "E1"}, {"ts", "2025-03-01T09:30:00Z"}, {"words", 12}, {"duration", 4.5}, {"wpm", 160.0},
          {"entry_type", "normal"}}},
        {"meeting, integral numbers",
         {{"entry_id", "E2"}, {"ts", "t"}, {"words", 845}, {"duration", 60}, {"wpm", 3}, {"type", "meeting"}},
         {{"entry_id", "E2"}, {"ts", "t"}, {"words", 845}, {"duration", 60.0}, {"wpm", 3.0}, {"entry_type", "meeting"}}},
        {"missing members", json::object(),
         {{"entry_id", nullptr}, {"ts", ""}, {"words", 0}, {"duration", 0.0}, {"wpm", 0.0}, {"entry_type", "normal"}}},
        {"wrong types",
         {{"entry_id", 5}, {"ts", 7}, {"words", 3.5}, {"duration", "4"}, {"wpm", true}, {"type", 1}},
         {{"entry_id", nullptr}, {"ts", ""}, {"words", 0}, {"duration", 0.0}, {"wpm", 0.0}, {"entry_type", "normal"}}},
        {"whole count written as a double",
         {{"entry_id", "E3"}, {"ts", "t"}, {"words", 12.0}, {"duration", 1}, {"wpm", 720}},
         {{"entry_id", "E3"}, {"ts", "t"}, {"words", 12}, {"duration", 1.0}, {"wpm", 720.0}, {"entry_type", "normal"}}},
        {"count out of range", {{"entry_id", "E4"}, {"ts", "t"}, {"words", 18446744073709551615ULL}},
         {{"entry_id", "E4"}, {"ts", "t"}, {"words", 0}, {"duration", 0.0}, {"wpm", 0.0}, {"entry_type", "normal"}}},
    };
    for (const Case &c : cases) {
        json wire = BackendClient::statsEntryJSON(c.entry);
        ASSERT_EQ(wire.size(), 6u) << c.name;
        if (c.expected["entry_id"].is_null()) {
            const std::string id = wire["entry_id"].get<std::string>();
            EXPECT_EQ(id.size(), 36u) << c.name;
            // Converting the same entry twice gives two different ids. An entry without one
            // therefore needs its id stored before sending, or a repeated sync would present it as
            // new.
            EXPECT_NE(id, BackendClient::statsEntryJSON(c.entry)["entry_id"].get<std::string>()) << c.name;
            // The new id cannot be predicted. Once checked, it is replaced by null so that the
            // other five members can be compared in one go.
            wire["entry_id"] = nullptr;
        }
        EXPECT_EQ(wire, c.expected) << c.name;
        // nlohmann::json treats 12 and 12.0 as equal, so the comparison above would miss a count
        // sent as a floating-point number.
        EXPECT_TRUE(wire["words"].is_number_integer()) << c.name;
    }
}

class BackendClientStatsTest : public BackendClientTest
{
protected:
    void SetUp() override
    {
        DataFolder::ensureDataFolder();
        // A sync test that writes no file of its own has to find an empty store.
        QFile::remove(statsPath());
        Stats::setClock([] { return fixedNow(); });
    }
    // The clock is a static of Stats, so the fixed time would otherwise stay in force for later
    // tests.
    void TearDown() override { Stats::setClock({}); }

    // The statistics store's "now": the day whose server bucket is merged.
    static QDateTime fixedNow() { return QDateTime(QDate(2025, 3, 2), QTime(12, 0), Qt::LocalTime); }

    static QString statsPath() { return DataFolder::filePath(u"stats.json"_s); }

    static void writeStats(const json &stats)
    {
        TestEnvironment::writeFile(statsPath(), QByteArray::fromStdString(stats.dump(2)));
    }
    static json readStats() { return json::parse(TestEnvironment::readFile(statsPath()).toStdString()); }

    // Three entries: one unsynced with an id, one from an earlier version without id or
    // synced flag (and without duration or wpm), one already synced.
    static json fixture()
    {
        // The totals agree with the parts: 20 + 30 + 7 = 57 words in three entries, and 30 + 60.5
        // = 90.5 s over two days. The baseline sent to the server is checked against these sums,
        // so a change to one entry must be carried through.
        return {
            {"total_words", 57},
            {"total_sessions", 3},
            {"total_duration_secs", 90.5},
            {"daily", {{"2025-03-01", {{"words", 20}, {"sessions", 1}, {"duration", 30.0}}},
                       {"2025-03-02", {{"words", 37}, {"sessions", 2}, {"duration", 60.5}}}}},
            {"history",
             {{{"entry_id", "A-1"}, {"ts", "2025-03-01T09:30:00Z"}, {"words", 20}, {"wpm", 40.0}, {"duration", 30.0},
               {"text_preview", "a"}, {"full_text", "a"}, {"synced", false}},
              {{"ts", "2025-03-02T10:00:00Z"}, {"words", 30}, {"text_preview", "Meeting"}, {"type", "meeting"}},
              {{"entry_id", "C-3"}, {"ts", "2025-03-02T11:00:00Z"}, {"words", 7}, {"wpm", 14.0}, {"duration", 30.5},
               {"text_preview", "c"}, {"full_text", "c"}, {"synced", true}}}},
        };
    }

    static const json &baseline()
    {
        // "days_active" is not stored in the file; it is the number of days under "daily". The
        // other three are the file's totals and include the entry that is already synced.
        static const json b = {{"total_words", 57}, {"total_sessions", 3}, {"total_duration_secs", 90.5},
                               {"days_active", 2}};
        return b;
    }

    static std::vector<bool> syncedFlags()
    {
        std::vector<bool> flags;
        // The parsed file is kept in a variable because the loop runs over a part of it. Looping
        // over readStats()["history"] directly would leave the range pointing into a destroyed
        // temporary.
        const json stats = readStats();
        // An entry without the flag counts as not synced. The flags come from the file, so they
        // show what was saved and not just what is held in memory.
        for (const json &e : stats["history"])
            flags.push_back(e.value("synced", false));
        return flags;
    }

    std::vector<std::string> sentIds(const FakeHttpServer::Request &r)
    {
        std::vector<std::string> ids;
        const json body = bodyOf(r);
        for (const json &e : body["entries"])
            ids.push_back(e["entry_id"].get<std::string>());
        return ids;
    }
};

TEST_F(BackendClientStatsTest, AcceptedSyncSendsUnsyncedEntriesMarksThemAndLogs)
{
    writeStats(fixture());
    const json reply = {{"total_words", 100}, {"total_sessions", 9}, {"total_duration_secs", 300.5},
                        {"days_active", 4},
                        {"daily", {{"2025-03-02", {{"words", 60}, {"sessions", 3}, {"duration", 30.0}}}}},
                        {"history", {{{"ts", "2025-03-02T10:00:00Z"}, {"words", 60}, {"text_preview", "p"}}}}};
    replyJson("POST", "/api/v1/stats/sync", 200, reply);
    LogTail log;

    // The server's reply is returned unchanged after it has been merged.
    EXPECT_EQ(client->syncStats(), reply);
    // The accepted reply was merged into the store's in-memory copy of the server's figures.
    const auto merged = Stats::serverStats();
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->totalWords, 100);
    EXPECT_EQ(merged->daysActive, 4);
    EXPECT_EQ(merged->today.sessions, 3);
    // The fixed clock makes 2025-03-02 "today", so its bucket is used: 60 words in 30 s are 120
    // words per minute.
    EXPECT_EQ(merged->today.avgWPM, 120);
    EXPECT_EQ(merged->history.size(), 1u);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const json stored = readStats();
    // The second entry had no id. The one created for it is read back from the file and must be
    // the one that was sent, which ties the stored entry to the server's copy.
    const std::string newId = stored["history"][1]["entry_id"].get<std::string>();
    EXPECT_EQ(newId.size(), 36u);
    // The synced entry C-3 is not sent again, and no dictated text leaves the store. The old
    // entry's absent duration and speed go out as 0.
    const json expected = {
        {"entries",
         {{{"entry_id", "A-1"}, {"ts", "2025-03-01T09:30:00Z"}, {"words", 20}, {"duration", 30.0}, {"wpm", 40.0},
           {"entry_type", "normal"}},
          {{"entry_id", newId}, {"ts", "2025-03-02T10:00:00Z"}, {"words", 30}, {"duration", 0}, {"wpm", 0},
           {"entry_type", "meeting"}}}},
        {"baseline", baseline()},
    };
    expectRequest(requests[0], "POST", "/api/v1/stats/sync", "tok-old", expected);
    EXPECT_EQ(syncedFlags(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(log.text(), u"[Murmo] Stats: synced 2 entries, merged from server\n"_s);

    // Nothing left to send: an empty list, the same baseline, and the 0-entry line.
    server.reset();
    replyJson("POST", "/api/v1/stats/sync", 200, json::object());
    LogTail second;
    EXPECT_EQ(client->syncStats(), json::object());
    // The baseline still says 57 words although the merged reply said 100. The server's figures
    // are kept apart from the local totals; if they flowed back into the baseline, they would be
    // counted again with each sync.
    EXPECT_EQ(bodyOf(server.requests().at(0)), (json{{"entries", json::array()}, {"baseline", baseline()}}));
    EXPECT_EQ(second.text(), u"[Murmo] Stats: synced 0 entries, merged from server\n"_s);
}

TEST_F(BackendClientStatsTest, RefusedSyncMarksNothingAndTheNextSendsTheSameIds)
{
    writeStats(fixture());
    struct Case {
        const char *name;
        int status;
        std::string body;
    };
    const Case refusals[] = {
        {"500 with an object", 500, R"({"total_words":1})"},
        {"204", 204, ""},
        {"200 not an object", 200, "[]"},
    };
    std::vector<std::string> firstIds;
    // The merged figures live in memory across calls, so a known value is put there first. If it
    // is still 77 afterwards, the refused reply was not merged.
    Stats::mergeRemote(json{{"total_words", 77}});  // a marker: a refused reply is not merged
    for (const Case &c : refusals) {
        server.reset();
        server.reply("POST", "/api/v1/stats/sync", {.status = c.status, .body = c.body});
        LogTail log;
        EXPECT_EQ(client->syncStats(), std::nullopt) << c.name;
        EXPECT_EQ(Stats::serverStats()->totalWords, 77) << c.name;
        // Entries are marked only after an accepted reply. Marking them earlier would lose them,
        // as the next sync would skip them.
        EXPECT_EQ(syncedFlags(), (std::vector<bool>{false, false, true})) << c.name;
        EXPECT_EQ(log.text(), QString()) << c.name;
        const auto ids = sentIds(server.requests().at(0));
        if (firstIds.empty())
            firstIds = ids;
        // The ids are the same in every attempt, including the one created for the second entry.
        // It was saved although the sync was refused, so a server that had already stored the
        // entry can recognise it.
        EXPECT_EQ(ids, firstIds) << c.name;
    }
    ASSERT_EQ(firstIds.size(), 2u);

    server.reset();
    replyJson("POST", "/api/v1/stats/sync", 200, json::object());
    // An empty object is an accepted reply too. The check is whether the optional holds a value,
    // not whether the object has members.
    ASSERT_TRUE(client->syncStats());
    EXPECT_EQ(sentIds(server.requests().at(0)), firstIds);
    EXPECT_EQ(syncedFlags(), (std::vector<bool>{true, true, true}));
}

TEST_F(BackendClientStatsTest, UnauthorizedSyncRegistersAndResendsTheSameBodyOnce)
{
    struct Case {
        const char *name;
        int secondStatus;
        std::string secondBody;
        bool accepted;
    };
    const Case cases[] = {
        {"second reply accepted", 200, "{}", true},
        {"second 401 gives nothing", 401, "", false},
        {"second 500 gives nothing", 500, "{}", false},
    };
    for (const Case &c : cases) {
        // Written anew for each case, because the accepted one leaves every entry marked and the
        // next would have nothing to send.
        writeStats(fixture());
        server.reset();
        token = u"tok-old"_s;
        server.reply("POST", "/api/v1/stats/sync", {.status = 401});
        server.reply("POST", "/api/v1/stats/sync", {.status = c.secondStatus, .body = c.secondBody});
        replyJson("POST", "/api/v1/register", 200, json{{"token", "tok-new"}});

        EXPECT_EQ(client->syncStats().has_value(), c.accepted) << c.name;
        EXPECT_EQ(route(server), (std::vector<std::string>{"POST /api/v1/stats/sync", "POST /api/v1/register",
                                                           "POST /api/v1/stats/sync"}))
            << c.name;
        const auto requests = server.requests();
        // The repeat is compared with the body of the first request, so entries, ids and baseline
        // must be the same and only the token may differ.
        expectRequest(requests[2], "POST", "/api/v1/stats/sync", "tok-new", bodyOf(requests[0]));
        EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok-old") << c.name;
        // C-3 was synced from the start and stays true in every case; the other two flags follow
        // the second reply.
        EXPECT_EQ(syncedFlags(), (std::vector<bool>{c.accepted, c.accepted, true})) << c.name;
    }

    // Registration fails after the 401: nothing more is sent.
    writeStats(fixture());
    server.reset();
    // Only the sync has a reply, so the registration fails and the body is not sent a second time.
    server.reply("POST", "/api/v1/stats/sync", {.status = 401});
    EXPECT_EQ(client->syncStats(), std::nullopt);
    EXPECT_EQ(route(server), (std::vector<std::string>{"POST /api/v1/stats/sync", "POST /api/v1/register"}));
}

TEST_F(BackendClientStatsTest, SyncWithoutTokenRegistersFirstOrSendsNothing)
{
    token.reset();
    LogTail log;
    // No registration reply is queued yet, so the client cannot get a token and stops before it
    // reads the statistics.
    EXPECT_EQ(client->syncStats(), std::nullopt);
    EXPECT_EQ(route(server), std::vector<std::string>{"POST /api/v1/register"});
    EXPECT_FALSE(QFile::exists(statsPath()));  // the store was not even asked

    server.reset();
    replyJson("POST", "/api/v1/register", 200, json{{"token", "tok-new"}});
    replyJson("POST", "/api/v1/stats/sync", 200, json::object());
    EXPECT_EQ(client->syncStats(), json::object());
    ASSERT_EQ(server.requests().size(), 2u);
    // With no statistics file the sync is still sent, with an empty list and a baseline of zeros.
    const json zeros = {{"total_words", 0}, {"total_sessions", 0}, {"total_duration_secs", 0.0}, {"days_active", 0}};
    expectRequest(server.requests()[1], "POST", "/api/v1/stats/sync", "tok-new",
                  json{{"entries", json::array()}, {"baseline", zeros}});
}

// ---------------------------------------------------------------------------------------
// The real keyring (test session only)

TEST(BackendClientKeyringTest, TokenIsKeptInTheKeyringAndReused)
{
    ORVELLA_REQUIRE_SESSION();
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "GLib and libsecret are not instrumented: the sanitizer reports their internals";
#endif
    FakeHttpServer server;
    server.reply("POST", "/api/v1/register", {.body = R"({"token":"tok-keyring"})"});
    server.reply("POST", "/api/v1/event", {.body = "{}"});
    // A token left by an earlier run would make the first event skip the registration and spoil
    // the count below.
    KeychainHelper::remove(u"backend_token"_s);

    // The default parameters bring the real keyring functions; only the origin is replaced by the
    // fake server's.
    BackendClient::Params params = BackendClient::defaultParams();
    params.origin = QString::fromStdString(server.origin());
    BackendClient client(std::move(params));
    LogTail log;
    client.sendEvent(u"first"_s);
    client.sendEvent(u"second"_s);

    EXPECT_EQ(KeychainHelper::load(u"backend_token"_s), u"tok-keyring"_s);
    const auto events = server.requests("POST", "/api/v1/event");
    ASSERT_EQ(events.size(), 2u);
    // The first event registers and stores the token, the second finds it in the keyring. A second
    // registration would mean that the token had not been kept.
    EXPECT_EQ(server.requests("POST", "/api/v1/register").size(), 1u);
    EXPECT_EQ(events[1].header("Authorization"), "Bearer tok-keyring");
    EXPECT_FALSE(log.text().contains(u"tok-keyring"_s));
    // The keyring outlives the process, so the entry is removed here.
    KeychainHelper::remove(u"backend_token"_s);
}

TEST_F(BackendClientTest, ALockedKeyringNeverHoldsAConfigFetch)
{
    ORVELLA_REQUIRE_SESSION();
    // The token sits in a locked collection (as before the user unlocked the keyring); the
    // client reads it through the real keyring path under an account of this test's own.
    const QString key = u"backend_token_locked_%1"_s.arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(addLockedSecret(KeychainHelper::service, key, u"tok-locked"_s));
    BackendClient::Params params;
    params.origin = QString::fromStdString(server.origin());
    params.loadToken = [key] { return KeychainHelper::load(key); };
    // The new token goes to a second account, not to the locked entry, so saving does not depend
    // on the unlock either. It is also the entry removed at the end.
    params.saveToken = [key](const QString &t) { KeychainHelper::save(key + u"_new"_s, t); };
    BackendClient locked(std::move(params));
    replyJson("POST", "/api/v1/register", 200, json{{"token", "tok-new"}});
    replyJson("GET", "/api/v1/config", 200, json{{"groq_api_key", "g"}});

    const auto start = std::chrono::steady_clock::now();
    // The fetch succeeds with a token from a new registration, although the locked one could not
    // be read.
    EXPECT_EQ(locked.fetchConfig(), (json{{"groq_api_key", "g"}}));
    // No keyring call waited out its bound on the unlock prompt.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(SecretStore::callTimeoutMs()));
    // Treated as absent: the client registered instead of waiting for the unlock.
    EXPECT_EQ(route(server), (std::vector<std::string>{"POST /api/v1/register", "GET /api/v1/config"}));
    KeychainHelper::remove(key + u"_new"_s);
}
