// The Account section: the signed-in test, sign-out's order, links and the update check.
#include "WindowServices.h"
#include "AccountSettingsViewModel.h"
#include "NotificationCenter.h"
#include "Notifications.h"
#include "SettingsCardsFixture.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QClipboard>

using namespace Qt::StringLiterals;

namespace {

using AccountSettingsViewModelTest = SettingsCardsFixture;

TEST_F(AccountSettingsViewModelTest, SignedInLines)
{
    struct Case {
        const char *name;
        QMap<QString, QString> items;
        bool signedIn;
        QString nameLine;
        QString emailLine;
    };
    // Being signed in rests on the refresh token's key being present, not on its value: an empty
    // token still counts. The name line likewise tells absent from empty. With no stored name it
    // falls back to "Signed in", while a stored empty name stays empty.
    const Case cases[] = {
        {"none", {}, false, {}, {}},
        {"empty token counts", {{u"google_refresh_token"_s, {}}}, true, u"Signed in"_s, {}},
        {"empty name stays empty", {{u"google_refresh_token"_s, u"t"_s}, {u"google_user_name"_s, {}}}, true, {}, {}},
        {"name and e-mail",
         {{u"google_refresh_token"_s, u"t"_s}, {u"google_user_name"_s, u"Ada"_s}, {u"google_user_email"_s, u"ada@example.com"_s}},
         true, u"Ada"_s, u"ada@example.com"_s},
    };
    for (const Case &c : cases) {
        secrets = c.items;
        AccountSettingsViewModel account(ports());
        EXPECT_EQ(account.signedIn(), c.signedIn) << c.name;
        EXPECT_EQ(account.nameLine(), c.nameLine) << c.name;
        EXPECT_EQ(account.emailLine(), c.emailLine) << c.name;
    }
}

TEST_F(AccountSettingsViewModelTest, ASignInElsewhereShowsAtOnce)
{
    AccountSettingsViewModel account(ports());
    EXPECT_FALSE(account.signedIn());
    // Asking to sign in posts a request and changes nothing in the view model itself; the account
    // lines follow later, through accountChanged.
    account.requestSignIn();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].name, Notifications::signInRequested);

    // The store is filled before the notification goes out, because the view model reads it again
    // in response. The same instance must change, without being rebuilt.
    secrets = {{u"google_refresh_token"_s, u"t"_s}, {u"google_user_name"_s, u"Ada"_s}};
    notifications.post(Notifications::accountChanged);
    EXPECT_TRUE(account.signedIn());
    EXPECT_EQ(account.nameLine(), u"Ada"_s);
}

TEST_F(AccountSettingsViewModelTest, SignOutDeletesInOrderThenPosts)
{
    secrets = {{u"google_access_token"_s, u"a"_s}, {u"google_refresh_token"_s, u"r"_s}, {u"google_token_expiry"_s, u"e"_s},
               {u"google_user_email"_s, u"m"_s}, {u"google_user_name"_s, u"n"_s}, {u"backend_token"_s, u"b"_s},
               {u"auth_provider"_s, u"google"_s}};
    SettingsCardPorts p = ports();
    QMap<QString, QString> atPost;
    // This port still records the post, so the counts below hold, and also copies the store at
    // that moment. The copy proves that the deletions came before the notification: a listener
    // reacting to it must no longer find the Google items.
    p.post = [&](const QString &name, const QVariant &object) {
        posts.push_back({name, object});
        atPost = secrets;
    };
    AccountSettingsViewModel account(p);
    account.signOut();
    EXPECT_EQ(removed, (std::vector<QString>{u"google_access_token"_s, u"google_refresh_token"_s, u"google_token_expiry"_s,
                                             u"google_user_email"_s, u"google_user_name"_s}));
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].name, Notifications::userDidSignOut);
    // QMap returns its keys sorted, so this list is alphabetical. The backend token and the
    // provider must survive a sign-out.
    EXPECT_EQ(atPost.keys(), (QStringList{u"auth_provider"_s, u"backend_token"_s}));

    // Already signed out: the notification still goes.
    account.signOut();
    EXPECT_EQ(posts.size(), 2u);
}

TEST_F(AccountSettingsViewModelTest, HelpLinksVersionAndUpdates)
{
    int checks = 0;
    SettingsCardPorts p = ports();
    p.checkForUpdates = [&] { ++checks; };
    p.applicationVersion = u"2.1.0"_s;
    AccountSettingsViewModel account(p);
    account.openSupportMail();
    account.openWebsite();
    account.checkForUpdates();
    // Two calls must give two checks: requests are passed on as they come, not merged.
    account.checkForUpdates();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].scheme(), u"mailto"_s);
    // A mailto URL has no host, so the address is found in its path.
    EXPECT_EQ(opened[0].path(), account.supportAddress());
    EXPECT_EQ(opened[1].host(), account.websiteHost());
    EXPECT_EQ(opened[1].scheme(), u"https"_s);
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(account.versionLine(), u"Orvella v2.1.0"_s);
    EXPECT_EQ(AccountSettingsViewModel(ports()).versionLine(), u"Orvella v?"_s);
}

// Catches the links the desktop would open (QDesktopServices' handler for a scheme).
class LinkSpy : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls the handler by its name through the meta-object system. It therefore
    // has to be a slot of a Q_OBJECT class, and the moc output is included at the end of the file.
    void open(const QUrl &url) { opened.append(url); }
};

TEST_F(AccountSettingsViewModelTest, EmailGoesToTheDesktopAsAMailtoLink)
{
    LinkSpy spy;
    QDesktopServices::setUrlHandler(u"mailto"_s, &spy, "open");
    QDesktopServices::setUrlHandler(u"https"_s, &spy, "open");
    // A known clipboard text shows afterwards that opening the support mail does not copy the
    // address instead.
    QGuiApplication::clipboard()->setText(u"kept"_s);
    SettingsCardPorts p = ports();
    p.openUrl = WindowServices::home().openUrl;  // the program's: QDesktopServices
    AccountSettingsViewModel account(p);
    account.openSupportMail();
    account.openWebsite();
    // The handlers are process-wide. They are removed before the ASSERT below, which leaves the
    // function at once when it fails.
    QDesktopServices::unsetUrlHandler(u"mailto"_s);
    QDesktopServices::unsetUrlHandler(u"https"_s);
    ASSERT_EQ(spy.opened.size(), 2);
    EXPECT_EQ(spy.opened[0], QUrl(u"mailto:support@orvella.app"_s));
    EXPECT_EQ(spy.opened[1], QUrl(u"https://orvella.app"_s));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"kept"_s);
}

} // namespace

#include "AccountSettingsViewModelTest.moc"
