// Both sign-in flows end to end against the test session's real keyring, read back by another
// program (secret-tool).
#include "AccountsTestSupport.h"
#include "AppleAuthManager.h"
#include "FakeHttpServer.h"
#include "GoogleAuthManager.h"
#include "KeychainHelper.h"
#include "OnboardingMarkers.h"
#include "Tasks.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Reads through a separate process, so a match shows that the value reached the keyring and not
// just the manager's memory. An item that does not exist gives an empty string, and so does a tool
// that fails to start.
QString secretToolLookup(const QString &account)
{
    QProcess p;
    p.start(u"secret-tool"_s, {u"lookup"_s, u"service"_s, KeychainHelper::service, u"account"_s, account});
    p.waitForFinished(10'000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Takes the browser's place for https addresses (QDesktopServices hands them here).
class BrowserStandIn : public QObject
{
    Q_OBJECT
public:
    std::vector<QUrl> opened;
public slots:
    // Has to be a slot: QDesktopServices finds it by the name "open" through the meta-object.
    void open(const QUrl &url) { opened.push_back(url); }
};

} // namespace

// Start-up's token refresh asks for the shared manager first, on a task thread. The sign-in
// started later from a window must still hear the browser's redirect, exchange the code and
// end: the manager, its listener and its timer belong to the main thread.
TEST(AccountsKeyringTest, SharedGoogleManagerFirstAskedOnATaskStillSignsIn)
{
    ORVELLA_REQUIRE_SESSION();
    FakeHttpServer server;
    server.reply("POST", "/token", {.body = R"({"access_token":"at-s","refresh_token":"rt-s","expires_in":3600})"});
    server.reply("GET", "/oauth2/v2/userinfo", {.body = R"({"email":"sam@example.com","name":"Sam"})"});
    // shared() takes no configuration, so the environment carries it, and it is set before the
    // first shared() call below.
    qputenv("ORVELLA_GOOGLE_CLIENT_ID", "id");
    qputenv("ORVELLA_GOOGLE_CLIENT_SECRET", "secret");
    // Just the origin here, unlike the full addresses in the next test; the requests are still
    // expected at the paths answered above.
    qputenv("ORVELLA_GOOGLE_TOKEN_URL", QByteArray::fromStdString(server.origin()));
    qputenv("ORVELLA_GOOGLE_USERINFO_URL", QByteArray::fromStdString(server.origin()));
    BrowserStandIn browser;
    QDesktopServices::setUrlHandler(u"https"_s, &browser, "open");

    bool refreshed = false;
    // The outcome is ignored: what counts is that the first shared() call of this test comes from
    // a task thread and has ended before the sign-in starts.
    runTask([] { return GoogleAuthManager::shared().refreshAccessTokenIfNeeded(); }, &browser,
            [&](bool) { refreshed = true; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return refreshed; }));
    GoogleAuthManager &google = GoogleAuthManager::shared();
    // A QObject gets its events in the thread it belongs to. Left on the task's thread, the
    // manager would not hear the redirect while the main thread waits for it.
    EXPECT_EQ(google.thread(), QCoreApplication::instance()->thread());

    std::optional<GoogleAuthManager::Result> result;
    google.signIn([&](const GoogleAuthManager::Result &r) { result = r; });
    // No event loop runs between signIn() and this check, so the address must have been handed
    // over before signIn() returned.
    ASSERT_EQ(browser.opened.size(), 1u);
    // The redirect has to bring back the state of this very sign-in, so it is taken from the
    // opened address.
    const QString state = queryValue(browser.opened[0], u"state"_s);
    browse(google.listenerPort(), getRequest("/?code=c2&state=" + state.toUtf8()));
    // The browser's connection may close before the code is exchanged and the account saved, so
    // the result is awaited separately.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return result.has_value(); }, std::chrono::seconds(20)))
        << "the redirect was never answered";
    ASSERT_TRUE(result->ok()) << qPrintable(GoogleAuthManager::errorDescription(result->error));
    // Counts the whole test: the refresh on the task sent no token request, and the code was
    // exchanged once.
    EXPECT_EQ(server.requests("POST", "/token").size(), 1u);
    EXPECT_EQ(secretToolLookup(u"google_refresh_token"_s), u"rt-s"_s);
    // The handler is registered for the whole process and points to a local object.
    QDesktopServices::unsetUrlHandler(u"https"_s);
    // The session's keyring outlives the test; signing out keeps this account from later ones.
    google.signOut();
}

TEST(AccountsKeyringTest, GoogleThenAppleSignInLeaveTheAccountInTheKeyring)
{
    ORVELLA_REQUIRE_SESSION();
    FakeHttpServer server;
    server.reply("POST", "/token", {.body = R"({"access_token":"at-k","refresh_token":"rt-k","expires_in":3600})"});
    server.reply("GET", "/oauth2/v2/userinfo", {.body = R"({"email":"kim@example.com","name":"Kim"})"});
    std::vector<QUrl> opened;
    // A manager of its own, with its endpoints passed in. The authURI host is never contacted,
    // because openUrl merely records the address and reports success.
    GoogleAuthManager google({
        .clientId = u"id"_s,
        .clientSecret = u"secret"_s,
        .authURI = u"https://accounts.example/o/oauth2/auth"_s,
        .tokenURI = QString::fromStdString(server.origin()) + u"/token"_s,
        .userInfoURI = QString::fromStdString(server.origin()) + u"/oauth2/v2/userinfo"_s,
        .openUrl = [&](const QUrl &url) { opened.push_back(url); return true; },
    });
    std::optional<GoogleAuthManager::Result> result;
    google.signIn([&](const GoogleAuthManager::Result &r) { result = r; });
    ASSERT_EQ(opened.size(), 1u);
    const QString state = queryValue(opened[0], u"state"_s);
    browse(google.listenerPort(), getRequest("/?code=c1&state=" + state.toUtf8()));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return result.has_value(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(result->ok()) << qPrintable(GoogleAuthManager::errorDescription(result->error));

    EXPECT_EQ(secretToolLookup(u"google_refresh_token"_s), u"rt-k"_s);
    EXPECT_EQ(secretToolLookup(u"google_access_token"_s), u"at-k"_s);
    EXPECT_EQ(secretToolLookup(u"google_user_email"_s), u"kim@example.com"_s);
    EXPECT_EQ(secretToolLookup(u"google_user_name"_s), u"Kim"_s);
    // The expiry depends on the clock, so only the UTC suffix is checked.
    EXPECT_TRUE(secretToolLookup(u"google_token_expiry"_s).endsWith(u'Z'));
    EXPECT_TRUE(google.isSignedIn());
    EXPECT_EQ(google.userEmail(), u"kim@example.com"_s);
    EXPECT_TRUE(QFileInfo::exists(onboardedFlagPath()));

    // The reply has a name but no email, which decides what the checks after the Apple sign-in
    // expect.
    server.reply("GET", "/api/v1/auth/apple/status", {.body = R"({"status":"ok","name":"Kim A"})"});
    // This flow needs no redirect: it polls the status address, which already answers "ok", so
    // nothing has to be opened and 5 ms keeps the wait short.
    AppleAuthManager apple({.backendOrigin = QString::fromStdString(server.origin()),
                            .openUrl = [](const QUrl &) { return true; },
                            .pollIntervalMs = 5});
    std::optional<AppleAuthManager::Result> appleResult;
    apple.signIn([&](const AppleAuthManager::Result &r) { appleResult = r; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return appleResult.has_value(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(appleResult->ok()) << qPrintable(appleResult->errorDescription());
    // Apple's sign-in writes to the same google_ items: "rt-k" gives way to a value starting with
    // "apple_", and "Kim" to "Kim A".
    EXPECT_TRUE(secretToolLookup(u"google_refresh_token"_s).startsWith(u"apple_"_s));
    EXPECT_EQ(secretToolLookup(u"auth_provider"_s), u"apple"_s);
    EXPECT_EQ(secretToolLookup(u"google_user_name"_s), u"Kim A"_s);
    EXPECT_EQ(secretToolLookup(u"google_user_email"_s), u"kim@example.com"_s);  // kept: Apple sent none

    google.signOut();
    EXPECT_FALSE(google.isSignedIn());
    // A removed item prints nothing, and Qt treats an empty and a null QString as equal.
    EXPECT_EQ(secretToolLookup(u"google_user_email"_s), QString());
    EXPECT_EQ(secretToolLookup(u"auth_provider"_s), u"apple"_s);  // sign-out leaves it
    // Removed by hand, since the sign-out above does not do it and the item would stay in the
    // keyring for later tests.
    KeychainHelper::remove(u"auth_provider"_s);
}

#include "AccountsKeyringTest.moc"
