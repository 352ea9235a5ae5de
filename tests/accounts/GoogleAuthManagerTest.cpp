// The Google flow against a real loopback socket and the fake token and user-info endpoints,
// with the keyring in memory.
#include "AccountsTestSupport.h"
#include "AuthEncoding.h"
#include "FakeHttpServer.h"
#include "GoogleAuthManager.h"
#include "LogTail.h"
#include "LoopbackListener.h"
#include "Tasks.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Error = GoogleAuthManager::AuthError;

namespace {

// Used both in the parameters and in the expected redirect reply, so the two cannot drift apart.
const QString successPage = u"https://orvella.test/auth/success.html"_s;

// Each test plays the browser: start() opens the listener and records the authorization address,
// the test reads port and state from them, and browse() sends the redirect. The manager then calls
// the token and user-info endpoints on the fake server and writes to the in-memory keyring.
// Replies have to be queued before the redirect is sent.
class GoogleAuthManagerTest : public ::testing::Test
{
protected:
    // Some values are copied and some are read later. The time-outs are fixed when this runs, so
    // flowTimeoutMs must be set before the manager is built, while randomFails and now are read
    // through the fixture at each call and can change afterwards.
    GoogleAuthManager::Params params()
    {
        return {
            .clientId = u"1234567890-abc.apps.example"_s,
            .clientSecret = u"secret-value"_s,
            .authURI = u"https://accounts.example/o/oauth2/auth"_s,
            .tokenURI = QString::fromStdString(server.origin()) + u"/token"_s,
            .userInfoURI = QString::fromStdString(server.origin()) + u"/oauth2/v2/userinfo"_s,
            .successPageURL = successPage,
            .openUrl = [this](const QUrl &url) { opened.push_back(url); return true; },
            .randomBytes = [this](int count) -> std::optional<QByteArray> {
                // Stands for a system without secure random bytes; otherwise real random bytes are
                // used, so state and verifier differ from run to run.
                if (randomFails)
                    return std::nullopt;
                return AuthEncoding::secureRandomBytes(count);
            },
            .now = [this] { return now; },
            .keychain = keychain.functions(),
            .markOnboarded = [this] { ++onboarded; },
            .flowTimeoutMs = flowTimeoutMs,
            .connectionReadTimeoutMs = 150,
        };
    }

    // An existing manager is kept. A test can therefore install one with its own parameters first,
    // and a second start() tests a new flow on the same manager.
    void start()
    {
        if (!manager)
            manager = std::make_unique<GoogleAuthManager>(params());
        manager->signIn([this](const GoogleAuthManager::Result &result) {
            EXPECT_TRUE(Tasks::isMainThread());
            results.push_back(result);
        });
    }

    // Deliveries still queued belong to this test: they run before its fixture goes.
    void TearDown() override
    {
        // Tasks are waited for only after the manager is gone, and the event loop runs last, since
        // the tasks may queue deliveries up to their end.
        manager.reset();
        Tasks::waitForAll();
        QTest::qWait(20);
    }

    // Valid only after start() has opened an address, as back() needs a non-empty list. The newest
    // address is used because each flow has its own.
    QString state() const { return queryValue(opened.back(), u"state"_s); }
    // The code goes into the target as it is, so a caller with special characters must pass it
    // already percent-encoded.
    QByteArray redirectTarget(const QByteArray &code) const
    {
        return "/?code=" + code + "&scope=openid%20email&state=" + state().toUtf8();
    }
    bool waitForResult() { return TestEnvironment::waitFor([this] { return !results.empty(); }); }

    // A delay keeps the token request open, which gives a test time to cancel in the middle of the
    // exchange.
    void replyTokens(std::string body = R"({"access_token":"at-1","refresh_token":"rt-1","expires_in":3599})",
                     std::chrono::milliseconds delay = 0ms)
    {
        server.reply("POST", "/token", {.status = 200, .body = std::move(body), .delay = delay});
    }
    void replyUserInfo(int status = 200,
                       std::string body = R"({"email":"ada@example.com","name":"Ada","picture":"https://p/x.png"})")
    {
        server.reply("GET", "/oauth2/v2/userinfo", {.status = status, .body = std::move(body)});
    }

    FakeHttpServer server;
    MemoryKeychain keychain;
    std::vector<QUrl> opened;
    std::vector<GoogleAuthManager::Result> results;
    // Atomic so that the count holds whichever thread calls markOnboarded.
    std::atomic<int> onboarded{0};
    bool randomFails = false;
    // Two minutes is far longer than a test runs, so the flow time-out plays no part unless a test
    // lowers it.
    int flowTimeoutMs = 120'000;
    // A fixed clock makes the stored expiry exact: 3599 seconds after 12:00:00 is 12:59:59.
    QDateTime now{QDate(2025, 1, 31), QTime(12, 0, 0), Qt::UTC};
    std::unique_ptr<GoogleAuthManager> manager;
};

} // namespace

TEST(PkceTest, VerifierAndChallengeAreBase64UrlOf32BytesAndTheirSha256)
{
    // RFC 7636, appendix B.
    const unsigned char rfc[32] = {116, 24, 223, 180, 151, 153, 224, 37, 79, 250, 96, 125, 216, 173, 187, 186,
                                   22, 212, 37, 77, 105, 214, 191, 240, 91, 88, 5, 88, 83, 132, 141, 121};
    // 32 bytes are 256 bits; at 6 bits a character that takes 43 characters once the padding is
    // dropped.
    const QString verifier = GoogleAuthManager::codeVerifier(QByteArray(reinterpret_cast<const char *>(rfc), 32));
    EXPECT_EQ(verifier, u"dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"_s);
    // The hash is taken over the verifier's text, not over the 32 bytes behind it. A SHA-256
    // digest is 32 bytes as well, hence 43 characters again.
    EXPECT_EQ(GoogleAuthManager::codeChallenge(verifier), u"E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"_s);

    const QRegularExpression alphabet(u"^[A-Za-z0-9_-]{43}$"_s);
    // The fixed vector covers one value only; the random rounds give the characters that differ
    // from plain base64 more chances to appear.
    for (int i = 0; i < 20; ++i) {
        const QString random = GoogleAuthManager::codeVerifier(*AuthEncoding::secureRandomBytes(32));
        EXPECT_TRUE(alphabet.match(random).hasMatch()) << qPrintable(random);
        EXPECT_TRUE(alphabet.match(GoogleAuthManager::codeChallenge(random)).hasMatch());
    }
}

TEST(AuthEncodingTest, ValuesEscapeEverythingButUnreservedColonAndSlash)
{
    struct Case { QString in; QString out; };
    // Colon and slash stay readable, which keeps a redirect address recognisable in the query.
    // Other text is escaped byte by byte in UTF-8, so "é" becomes the two escapes %C3%A9, and a
    // space becomes %20, not a plus sign.
    const Case cases[] = {
        {u"a+b"_s, u"a%2Bb"_s},
        {u"a&b=c"_s, u"a%26b%3Dc"_s},
        {u"50%#1"_s, u"50%25%231"_s},
        {u"openid email profile"_s, u"openid%20email%20profile"_s},
        {u"é"_s, u"%C3%A9"_s},
        {u"http://localhost:5000"_s, u"http://localhost:5000"_s},
        {u"A-z_0.9~"_s, u"A-z_0.9~"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AuthEncoding::encodeValue(c.in), c.out) << qPrintable(c.in);

    // With every bit set on input, only the fixed UUID bits change: the version digit turns F into
    // 4, and the two variant bits turn the first digit of the fourth group into B.
    EXPECT_EQ(AuthEncoding::uuidText(QByteArray(16, '\xff')), u"FFFFFFFF-FFFF-4FFF-BFFF-FFFFFFFFFFFF"_s);
    // Valid JSON is not enough: the top level has to be an object, so callers can look up keys
    // without checking the type first.
    EXPECT_EQ(AuthEncoding::parseObject("[1]"), std::nullopt);
    EXPECT_EQ(AuthEncoding::parseObject(QByteArray(40, '[') + QByteArray(40, ']')), std::nullopt);
    EXPECT_EQ(AuthEncoding::parseObject(R"({"a":{"b":1}})"), (nlohmann::json{{"a", {{"b", 1}}}}));
}

TEST(LoopbackListenerTest, OnlyARequestWithTheStateAndACodeCountsAsTheRedirect)
{
    struct Case { const char *name; QByteArray head; std::optional<QString> code; };
    // An empty code is still a code and gives empty text, while a "code" without an equals sign
    // gives nullopt. The value is percent-decoded, so 4%2F0Ab%2Bc becomes 4/0Ab+c. The request
    // line may be cut off before its end and still count, as long as state and code are there.
    const Case cases[] = {
        {"code and state", "GET /?code=abc&scope=openid&state=S1 HTTP/1.1\r\nHost: x\r\n\r\n", u"abc"_s},
        {"empty code", "GET /?state=S1&code= HTTP/1.1\r\n\r\n", u""_s},
        {"encoded code", "GET /?code=4%2F0Ab%2Bc&state=S1 HTTP/1.1\r\n\r\n", u"4/0Ab+c"_s},
        {"first code wins", "GET /?code=one&code=two&state=S1 HTTP/1.1\r\n\r\n", u"one"_s},
        {"cut off after the code", "GET /?state=S1&code=ab", u"ab"_s},
        {"wrong state", "GET /?code=abc&state=S2 HTTP/1.1\r\n\r\n", std::nullopt},
        {"no state", "GET /?code=abc HTTP/1.1\r\n\r\n", std::nullopt},
        {"code without value", "GET /?code&state=S1 HTTP/1.1\r\n\r\n", std::nullopt},
        {"refused consent", "GET /?error=access_denied&state=S1 HTTP/1.1\r\n\r\n", std::nullopt},
        {"favicon", "GET /favicon.ico HTTP/1.1\r\n\r\n", std::nullopt},
        {"no target", "GET\r\n\r\n", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LoopbackListener::codeFromRequest(c.head, u"S1"_s), c.code) << c.name;
    // An empty expected state matches nothing, not even an empty state in the request; otherwise a
    // listener without a state would accept any such redirect.
    EXPECT_EQ(LoopbackListener::codeFromRequest("GET /?code=a&state= HTTP/1.1\r\n\r\n", QString()), std::nullopt);

    struct Refusal { const char *name; QByteArray head; std::optional<QString> error; };
    // An error counts only with the right state, just like a code. When both are present the
    // request is treated as a redirect with a code, so no error is reported.
    const Refusal refusals[] = {
        {"refused consent", "GET /?error=access_denied&state=S1 HTTP/1.1\r\n\r\n", u"access_denied"_s},
        {"wrong state", "GET /?error=access_denied&state=S2 HTTP/1.1\r\n\r\n", std::nullopt},
        {"no state", "GET /?error=access_denied HTTP/1.1\r\n\r\n", std::nullopt},
        {"a code wins", "GET /?code=abc&error=x&state=S1 HTTP/1.1\r\n\r\n", std::nullopt},
        {"neither", "GET /?state=S1 HTTP/1.1\r\n\r\n", std::nullopt},
    };
    for (const auto &c : refusals)
        EXPECT_EQ(LoopbackListener::errorFromRequest(c.head, u"S1"_s), c.error) << c.name;
}

TEST_F(GoogleAuthManagerTest, AuthorizationAddressCarriesItsQueryItemsInOrder)
{
    start();
    ASSERT_EQ(opened.size(), 1u);
    // The port is chosen at run time, so it is read from the manager; 0 means that nothing is
    // listening.
    const quint16 port = manager->listenerPort();
    ASSERT_NE(port, 0);
    const QUrl url = opened.at(0);
    EXPECT_EQ(url.toString(QUrl::RemoveQuery), u"https://accounts.example/o/oauth2/auth"_s);
    QStringList keys;
    for (const auto &item : QUrlQuery(url).queryItems())
        keys << item.first;
    // The lists are compared as a whole, so a missing, extra or moved item fails.
    EXPECT_EQ(keys, (QStringList{u"client_id"_s, u"redirect_uri"_s, u"response_type"_s, u"scope"_s,
                                 u"code_challenge"_s, u"code_challenge_method"_s, u"access_type"_s, u"prompt"_s,
                                 u"state"_s}));
    const QString query = url.query(QUrl::FullyEncoded);
    // The address the listener binds, by number: "localhost" may resolve to ::1 first.
    EXPECT_TRUE(query.contains(u"redirect_uri=http://127.0.0.1:"_s + QString::number(port) + u"&"_s)) << qPrintable(query);
    EXPECT_TRUE(query.contains(u"scope=openid%20email%20profile&"_s));
    EXPECT_EQ(queryValue(url, u"client_id"_s), u"1234567890-abc.apps.example"_s);
    EXPECT_EQ(queryValue(url, u"response_type"_s), u"code"_s);
    EXPECT_EQ(queryValue(url, u"code_challenge_method"_s), u"S256"_s);
    EXPECT_EQ(queryValue(url, u"access_type"_s), u"offline"_s);
    EXPECT_EQ(queryValue(url, u"prompt"_s), u"consent"_s);
    EXPECT_EQ(queryValue(url, u"code_challenge"_s).size(), 43);
    EXPECT_GE(state().size(), 22);
    manager->cancel();
}

TEST_F(GoogleAuthManagerTest, RedirectWithCodeSignsInAndStoresTheAccount)
{
    replyTokens();
    replyUserInfo();
    LogTail log;
    start();
    // Read before the redirect is sent, because listenerPort() is 0 once the listener has closed.
    const quint16 port = manager->listenerPort();
    // Kept to be checked against the verifier, which leaves the program only with the token
    // request.
    const QString challenge = queryValue(opened.at(0), u"code_challenge"_s);

    // Compared byte for byte: the empty body with Content-Length 0 tells the browser that the
    // reply is complete.
    EXPECT_EQ(browse(port, getRequest(redirectTarget("abc"))),
              "HTTP/1.1 302 Found\r\nLocation: " + successPage.toUtf8() + "\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(manager->listenerPort(), 0);  // the listener closed
    ASSERT_TRUE(waitForResult());
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].ok()) << qPrintable(GoogleAuthManager::errorDescription(results[0].error));
    EXPECT_EQ(results[0].user.email, u"ada@example.com"_s);
    EXPECT_EQ(results[0].user.name, u"Ada"_s);
    EXPECT_EQ(results[0].user.picture, u"https://p/x.png"_s);

    const auto tokenRequests = server.requests("POST", "/token");
    ASSERT_EQ(tokenRequests.size(), 1u);
    const auto &form = tokenRequests[0];
    EXPECT_EQ(form.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(formValue(form.body, u"code"_s), u"abc"_s);
    EXPECT_EQ(formValue(form.body, u"grant_type"_s), u"authorization_code"_s);
    EXPECT_EQ(formValue(form.body, u"client_secret"_s), u"secret-value"_s);
    // The token request repeats the redirect address of the authorization request, port included,
    // since OAuth servers compare the two.
    EXPECT_TRUE(QString::fromStdString(form.body).contains(u"redirect_uri=http://127.0.0.1:"_s + QString::number(port)));
    const QString verifier = formValue(form.body, u"code_verifier"_s);
    // This ties the two halves of PKCE together: hashing the verifier sent now must give the
    // challenge sent earlier.
    EXPECT_EQ(GoogleAuthManager::codeChallenge(verifier), challenge);
    // Five separators mean six fields, so nothing extra slips into the form.
    EXPECT_EQ(QString::fromStdString(form.body).count(u'&'), 5);
    EXPECT_EQ(server.requests("GET", "/oauth2/v2/userinfo").at(0).bearer(), "at-1");

    const auto items = keychain.snapshot();
    EXPECT_EQ(items.at(u"google_access_token"_s), u"at-1"_s);
    EXPECT_EQ(items.at(u"google_refresh_token"_s), u"rt-1"_s);
    // The expiry is stored as a moment, not a duration: 12:00:00 plus 3599 seconds, in UTC.
    EXPECT_EQ(items.at(u"google_token_expiry"_s), u"2025-01-31T12:59:59Z"_s);
    EXPECT_EQ(items.at(u"google_user_email"_s), u"ada@example.com"_s);
    EXPECT_EQ(items.at(u"google_user_name"_s), u"Ada"_s);
    EXPECT_EQ(onboarded, 1);
    EXPECT_TRUE(manager->isSignedIn());
    EXPECT_TRUE(log.contains(u"[Murmo] Google: refresh token saved"_s));
    EXPECT_TRUE(log.contains(u"[Murmo] Google: token save verified = true"_s));
    EXPECT_TRUE(log.contains(u"[Murmo] Google: signed in as ada@example.com"_s));
    // The log may say that tokens were saved, but never their values.
    EXPECT_FALSE(log.contains(u"at-1"_s));
    EXPECT_FALSE(log.contains(u"rt-1"_s));

    // After signing out the manager has to forget the address and name as well as the tokens.
    manager->signOut();
    EXPECT_FALSE(manager->isSignedIn());
    EXPECT_EQ(manager->userEmail(), std::nullopt);
    EXPECT_EQ(manager->userName(), std::nullopt);
}

TEST_F(GoogleAuthManagerTest, FormBodyEscapesTheCodeAndExpiresInDefaultsTo3600)
{
    // Here expires_in is text, not a number, so it is not used and the default of 3600 seconds
    // applies, giving 13:00:00 below.
    replyTokens(R"({"access_token":"at","expires_in":"3599"})");
    replyUserInfo(200, R"({"email":"b@example.com"})");
    LogTail log;
    start();
    // The listener decodes the code once and the form encodes it again. The slash shows this: it
    // arrives as %2F and leaves as a plain "/", while %2B stays escaped because a bare plus would
    // be read as a space.
    browse(manager->listenerPort(), getRequest(redirectTarget("a%2Bb%26c%3Dd%25e%23f%20g%2F%C3%A9")));
    ASSERT_TRUE(waitForResult());
    ASSERT_TRUE(results[0].ok());
    const std::string body = server.requests("POST", "/token").at(0).body;
    // The closing "&" in the search text makes sure the value ends there and was not cut short or
    // extended.
    EXPECT_NE(body.find("code=a%2Bb%26c%3Dd%25e%23f%20g/%C3%A9&"), std::string::npos) << body;
    EXPECT_EQ(formValue(body, u"code"_s), u"a+b&c=d%e#f g/é"_s);
    const auto items = keychain.snapshot();
    EXPECT_EQ(items.at(u"google_token_expiry"_s), u"2025-01-31T13:00:00Z"_s);
    // A missing refresh token leaves no entry at all. The sign-in still succeeds, with a warning
    // in the log.
    EXPECT_EQ(items.count(u"google_refresh_token"_s), 0u);
    EXPECT_TRUE(log.contains(u"[Murmo] Google: WARNING — no refresh token in response"_s));
    EXPECT_TRUE(log.contains(u"[Murmo] Google: token save verified = false"_s));
}

TEST_F(GoogleAuthManagerTest, WrongStateOrOtherRequestsGetTheFailurePageAndTheFlowWaitsOn)
{
    replyTokens();
    replyUserInfo();
    start();
    const quint16 port = manager->listenerPort();
    // Taken from the listener itself, so this test checks when the page is sent and not its
    // wording.
    const QByteArray failure = LoopbackListener::failureReply();
    EXPECT_EQ(browse(port, getRequest("/?code=abc&state=forged")), failure);
    EXPECT_EQ(browse(port, getRequest("/favicon.ico")), failure);
    EXPECT_EQ(browse(port, getRequest("/?error=access_denied&state=forged")), failure);
    // Not UTF-8: no reply at all.
    EXPECT_EQ(browse(port, "GET /?code=\xff\xfe HTTP/1.1\r\n\r\n"), QByteArray());
    // None of the four requests may end the flow: the port stays open, no token is asked for and
    // no result is delivered, so the genuine redirect below can still succeed.
    EXPECT_EQ(manager->listenerPort(), port);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(results.empty());

    EXPECT_TRUE(browse(port, getRequest(redirectTarget("real"))).startsWith("HTTP/1.1 302 Found\r\n"));
    ASSERT_TRUE(waitForResult());
    EXPECT_TRUE(results[0].ok());
    EXPECT_EQ(formValue(server.requests("POST", "/token").at(0).body, u"code"_s), u"real"_s);
}

TEST_F(GoogleAuthManagerTest, SilentConnectionIsClosedAfterTheReadTimeOut)
{
    start();
    QTcpSocket socket;
    // Connects and then sends nothing, so only the 150 ms read time-out can close the connection.
    socket.connectToHost(u"127.0.0.1"_s, manager->listenerPort());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(socket.readAll(), QByteArray());
    manager->cancel();
}

TEST_F(GoogleAuthManagerTest, TimeOutAndCancelAreEachDeliveredOnce)
{
    // Must come before start(), which copies the value into the manager's parameters.
    flowTimeoutMs = 60;
    start();
    const quint16 port = manager->listenerPort();
    ASSERT_TRUE(waitForResult());
    // Leaves time for a wrong second delivery, which would raise the size checked next.
    QTest::qWait(100);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].error, Error::Timeout);
    EXPECT_EQ(GoogleAuthManager::errorDescription(results[0].error), u"Login timed out"_s);
    EXPECT_EQ(manager->listenerPort(), 0);
    EXPECT_EQ(browse(port, getRequest("/")), "not connected");

    results.clear();
    // The same manager is used again, so this flow also has the 60 ms time-out. The cancel has to
    // stop it, or a Timeout would follow the Cancelled result.
    start();
    manager->cancel();
    // The second call finds no flow to end and must not add another result.
    manager->cancel();
    EXPECT_TRUE(results.empty());  // delivered later, never inside cancel()
    ASSERT_TRUE(waitForResult());
    QTest::qWait(150);  // past the time-out the flow would have had
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].error, Error::Cancelled);
    EXPECT_EQ(GoogleAuthManager::errorDescription(results[0].error), u"Login cancelled"_s);
}

TEST_F(GoogleAuthManagerTest, CancelAfterTheCodeArrivedStoresNothing)
{
    replyTokens(R"({"access_token":"at","refresh_token":"rt"})", 300ms);
    replyUserInfo();
    start();
    browse(manager->listenerPort(), getRequest(redirectTarget("abc")));
    // The token request is now under way and its reply is held for 300 ms, so the cancel falls in
    // the middle of the exchange.
    ASSERT_TRUE(server.waitForRequests(1));
    manager->cancel();
    ASSERT_TRUE(waitForResult());
    // Waits past the held reply, then lets tasks and deliveries finish, so that a late write or a
    // second result would be seen.
    QTest::qWait(500);
    Tasks::waitForAll();
    QTest::qWait(50);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].error, Error::Cancelled);
    EXPECT_TRUE(keychain.snapshot().empty());
    EXPECT_EQ(onboarded, 0);
}

TEST_F(GoogleAuthManagerTest, CancelWhileOrAfterTheAccountIsSavedLeavesNothingStored)
{
    // The two moments need different handling: in the first the writes are still going on when the
    // cancel comes, in the second they are complete and only the delivery is outstanding. Both
    // have to end with an empty keyring.
    enum class When { DuringTheWrites, AfterTheWritesBeforeDelivery };
    for (const When when : {When::DuringTheWrites, When::AfterTheWritesBeforeDelivery}) {
        const char *name = when == When::DuringTheWrites ? "during the writes" : "after the writes";
        server.reset();
        results.clear();
        {
            std::lock_guard lock(keychain.mutex);
            keychain.items.clear();
        }
        replyTokens();
        replyUserInfo();
        std::atomic<bool> saving{false};
        // Starts as true in the second case, so the hook does not hold up the writes there.
        std::atomic<bool> release{when != When::DuringTheWrites};
        // Runs in the saving thread: it reports that a write is about to happen, then holds it
        // until the test lets go. This makes the timing certain instead of a matter of luck.
        keychain.beforeSave = [&] {
            saving = true;
            while (!release)
                std::this_thread::sleep_for(1ms);
        };
        start();
        browse(manager->listenerPort(), getRequest(redirectTarget("abc")));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return saving.load(); })) << name;
        if (when == When::DuringTheWrites) {
            manager->cancel();
            // Released only after the cancel, so the held write ends in a flow that is already
            // cancelled and has to be undone or skipped.
            release = true;
        } else {
            // The exchange finishes while the main thread is busy: its result is queued.
            Tasks::waitForAll();
            // The five entries are access token, refresh token, expiry, email and name. Finding
            // them proves that the writes were complete before the cancel.
            ASSERT_EQ(keychain.snapshot().size(), 5u) << name;
            manager->cancel();
        }
        ASSERT_TRUE(waitForResult()) << name;
        Tasks::waitForAll();
        QTest::qWait(50);
        ASSERT_EQ(results.size(), 1u) << name;
        // The queued success must not get through: the caller sees one Cancelled result, and
        // onboarding is not marked.
        EXPECT_EQ(results[0].error, Error::Cancelled) << name;
        EXPECT_TRUE(keychain.snapshot().empty()) << name;
        EXPECT_FALSE(manager->isSignedIn()) << name;
        EXPECT_EQ(onboarded, 0) << name;
        // The hook refers to variables of this loop pass, so it is removed before they go out of
        // scope.
        keychain.beforeSave = nullptr;
    }
}

TEST_F(GoogleAuthManagerTest, ConsentRefusedInTheBrowserEndsTheWaitAtOnce)
{
    start();
    const quint16 port = manager->listenerPort();
    // Another flow's refusal (wrong state) is not this flow's.
    browse(port, getRequest("/?error=access_denied&state=other"));
    // Gives a wrongly accepted refusal the time to be delivered before the check for no results.
    QTest::qWait(50);
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(browse(port, getRequest("/?error=access_denied&state=" + state().toUtf8())).contains("Login failed"));
    ASSERT_TRUE(waitForResult());
    ASSERT_EQ(results.size(), 1u);
    // Refusing consent is reported like the user's own cancel, not as a failure or a time-out.
    EXPECT_EQ(results[0].error, Error::Cancelled);
    EXPECT_EQ(GoogleAuthManager::errorDescription(results[0].error), u"Login cancelled"_s);
    EXPECT_EQ(manager->listenerPort(), 0);
    EXPECT_TRUE(server.requests("POST", "/token").empty());
}

TEST_F(GoogleAuthManagerTest, TheListenerOutlivesRunningOutOfDescriptors)
{
    replyTokens();
    replyUserInfo();
    start();
    const quint16 port = manager->listenerPort();
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Room for a handful more descriptors only: the browser side and the listener's side of
    // each connection compete for them.
    int open = 0;
    // F_GETFD fails on a number that is not in use, so this counts the descriptors open right now,
    // up to 4096.
    for (int fd = 0; fd < 4096; ++fd)
        open += ::fcntl(fd, F_GETFD) != -1 ? 1 : 0;
    rlimit tight = saved;
    // Only the soft limit changes; the hard limit stays, so the old value can be put back without
    // special rights.
    tight.rlim_cur = rlim_t(open + 6);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    // Both ends of a connection live in this process, so twelve connections would need 24
    // descriptors where about six are left.
    for (int i = 0; i < 12; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(u"127.0.0.1"_s, port);
        sockets.push_back(std::move(socket));
    }
    QTest::qWait(300);
    for (auto &socket : sockets) {
        // The blank line that ends the headers is left out, so the listener keeps waiting for the
        // rest until its read time-out.
        if (socket->state() == QAbstractSocket::ConnectedState)
            socket->write("GET /favicon.ico HTTP/1.1\r\n");
    }
    QTest::qWait(300);   // past the read time-out of the half-sent requests
    // The sockets are closed and the limit restored before the last step, which then tests only
    // whether the listener has recovered.
    sockets.clear();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    QTest::qWait(100);

    // Uses the port from the beginning: the listener must have survived, not been replaced by a
    // new one.
    browse(port, getRequest(redirectTarget("abc")));
    ASSERT_TRUE(waitForResult());
    EXPECT_TRUE(results.at(0).ok());
}

// A flood of connections that send nothing: the listener holds a bounded number open (the
// oldest idle ones close as new ones come), not every one until its read time-out, and the
// browser's redirect still gets through.
TEST_F(GoogleAuthManagerTest, AFloodOfIdleConnectionsIsBoundedAndTheRedirectGetsThrough)
{
    replyTokens();
    replyUserInfo();
    auto longReads = params();
    longReads.connectionReadTimeoutMs = 120'000; // far beyond this test: only the bound closes them
    // Built before start(), which keeps a manager that already exists and so keeps the long read
    // time-out.
    manager = std::make_unique<GoogleAuthManager>(longReads);
    start();
    const quint16 port = manager->listenerPort();
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    // Counts from the browser's side: a socket goes to UnconnectedState when the listener closes
    // its end.
    const auto closedByTheListener = [&] {
        return int(std::count_if(sockets.begin(), sockets.end(), [](const auto &socket) {
            return socket->state() == QAbstractSocket::UnconnectedState;
        }));
    };
    // In waves the system's accept queue takes whole (a connection beyond it is only let in by
    // the kernel's later retries, which take seconds).
    constexpr int wave = 40;
    for (int waves = 1; waves <= 3; ++waves) {
        for (int i = 0; i < wave; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(u"127.0.0.1"_s, port);
            sockets.push_back(std::move(socket));
        }
        const int open = waves * wave;
        // After each wave all connections beyond the bound must be gone: with 80 opened in two
        // waves, that is at least 80 less maxOpenConnections.
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return closedByTheListener() >= open - LoopbackListener::maxOpenConnections; }))
            << closedByTheListener() << " of " << open << " closed";
    }
    // Exact, not a minimum: the listener closes only as many of the 120 as it must and keeps the
    // rest open.
    EXPECT_EQ(closedByTheListener(), 3 * wave - LoopbackListener::maxOpenConnections);

    // The redirect arrives while the listener is full, so room has to be made for it by closing an
    // idle connection.
    EXPECT_TRUE(browse(port, getRequest(redirectTarget("abc"))).startsWith("HTTP/1.1 302 Found\r\n"));
    ASSERT_TRUE(waitForResult());
    EXPECT_TRUE(results.at(0).ok());
}

TEST_F(GoogleAuthManagerTest, FailuresOfTheExchangeStoreNothing)
{
    struct Case {
        const char *name;
        std::string tokens;
        int userInfoStatus;
        std::string userInfo;
        bool failSaves;
        Error error;
    };
    // Each case breaks one step and leaves the others in order, so the error names the step that
    // failed. The two user-info cases have valid tokens, which shows that tokens are not left
    // behind when a later step fails.
    const Case cases[] = {
        {"token error object", R"({"error":"invalid_grant"})", 200, R"({"email":"a@b"})", false, Error::TokenExchangeFailed},
        {"token reply not JSON", "<html>", 200, R"({"email":"a@b"})", false, Error::TokenExchangeFailed},
        {"user info 401", R"({"access_token":"at","refresh_token":"rt"})", 401, R"({"email":"a@b"})", false, Error::UserInfoFailed},
        {"user info without email", R"({"access_token":"at","refresh_token":"rt"})", 200, R"({"name":"x"})", false, Error::UserInfoFailed},
        {"keyring drops the writes", R"({"access_token":"at","refresh_token":"rt"})", 200, R"({"email":"a@b"})", true, Error::KeychainFailed},
    };
    for (const auto &c : cases) {
        server.reset();
        results.clear();
        keychain.failSaves = c.failSaves;
        replyTokens(c.tokens);
        replyUserInfo(c.userInfoStatus, c.userInfo);
        // All cases run on the same manager, so each also shows that a failed sign-in does not
        // block the next one.
        start();
        browse(manager->listenerPort(), getRequest(redirectTarget("abc")));
        ASSERT_TRUE(waitForResult()) << c.name;
        EXPECT_EQ(results.at(0).error, c.error) << c.name;
        EXPECT_TRUE(keychain.snapshot().empty()) << c.name;
        EXPECT_EQ(onboarded, 0) << c.name;
    }
    EXPECT_TRUE(GoogleAuthManager::errorDescription(Error::KeychainFailed).contains(u"keyring"_s));
}

TEST_F(GoogleAuthManagerTest, NoSecureRandomOrNoClientIdEndsTheSignInBeforeTheBrowser)
{
    randomFails = true;
    start();
    ASSERT_TRUE(waitForResult());
    // State and verifier depend on random bytes, so without them the flow ends before a listener
    // or a browser is opened.
    EXPECT_EQ(results[0].error, Error::NoSecureRandom);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(manager->listenerPort(), 0);

    results.clear();
    auto noClient = params();
    noClient.clientId.clear();
    // A separate manager is needed, because start() would go on using the one built with a client
    // id. As randomFails is still set, the NotConfigured result also shows that the client id is
    // checked before random bytes are asked for.
    GoogleAuthManager unconfigured(noClient);
    unconfigured.signIn([this](const GoogleAuthManager::Result &r) { results.push_back(r); });
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(results[0].error, Error::NotConfigured);
    // The user reads one plain line; the variables are for the log.
    EXPECT_EQ(GoogleAuthManager::errorDescription(results[0].error), u"Google sign-in is not available in this build."_s);
    EXPECT_TRUE(opened.empty());
}

TEST_F(GoogleAuthManagerTest, RefreshHappensAt300SecondsLeftButNot301)
{
    manager = std::make_unique<GoogleAuthManager>(params());
    // replies selects what the token endpoint has ready: 0 nothing, 1 a new token, 2 an error
    // object. requests is the number of calls expected there.
    struct Case { const char *name; std::optional<QString> expiry; bool refreshToken; int replies; bool result; int requests; };
    // The clock stands at 12:00:00, so 12:05:01 is 301 seconds away and the old token is good
    // enough, while 12:05:00 is exactly 300 and is refreshed. An expiry that is missing or
    // unreadable gives false without a request, even with a refresh token stored.
    const Case cases[] = {
        {"301 s left", u"2025-01-31T12:05:01Z"_s, true, 0, true, 0},
        {"300 s left", u"2025-01-31T12:05:00Z"_s, true, 1, true, 1},
        {"expired", u"2025-01-30T12:00:00Z"_s, true, 1, true, 1},
        {"no expiry (Apple)", std::nullopt, true, 1, false, 0},
        {"unreadable expiry", u"soon"_s, true, 1, false, 0},
        {"no refresh token", u"2025-01-31T12:00:00Z"_s, false, 1, false, 0},
        {"reply without token", u"2025-01-31T12:00:00Z"_s, true, 2, false, 1},
    };
    for (const auto &c : cases) {
        server.reset();
        if (c.replies == 1)
            replyTokens(R"({"access_token":"new-at","refresh_token":"other-rt","expires_in":100})");
        else if (c.replies == 2)
            replyTokens(R"({"error":"invalid_grant"})");
        {
            std::lock_guard lock(keychain.mutex);
            // Assigning the whole map also removes what the previous case left behind.
            keychain.items = {{u"google_access_token"_s, u"old-at"_s}};
            if (c.expiry)
                keychain.items[u"google_token_expiry"_s] = *c.expiry;
            if (c.refreshToken)
                keychain.items[u"google_refresh_token"_s] = u"rt"_s;
        }
        // The answer comes back directly, without a callback. True means that the token can be
        // used, whether or not a refresh was needed.
        EXPECT_EQ(manager->refreshAccessTokenIfNeeded(), c.result) << c.name;
        const auto requests = server.requests("POST", "/token");
        ASSERT_EQ(int(requests.size()), c.requests) << c.name;
        const auto items = keychain.snapshot();
        if (c.requests == 1 && c.result) {
            EXPECT_EQ(formValue(requests[0].body, u"grant_type"_s), u"refresh_token"_s);
            EXPECT_EQ(formValue(requests[0].body, u"refresh_token"_s), u"rt"_s);
            EXPECT_EQ(items.at(u"google_access_token"_s), u"new-at"_s) << c.name;
            // The new expiry counts from now, not from the old one: 12:00:00 plus 100 seconds.
            EXPECT_EQ(items.at(u"google_token_expiry"_s), u"2025-01-31T12:01:40Z"_s) << c.name;
            // The reply also carried "other-rt", but a refresh leaves the stored refresh token as
            // it was.
            EXPECT_EQ(items.at(u"google_refresh_token"_s), u"rt"_s) << c.name;
        } else {
            // When no refresh takes place or it fails, the old access token stays in the keyring.
            EXPECT_EQ(items.at(u"google_access_token"_s), u"old-at"_s) << c.name;
        }
    }
}
