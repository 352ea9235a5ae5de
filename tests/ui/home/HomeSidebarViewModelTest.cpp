// The sidebar's account footer over a keyring held in a map: signed in or not, the avatar's
// initial, the reads, "Sign in", and the quit it offers where the desktop has no tray.
#include "HomeSidebarViewModel.h"
#include "HomeTestServices.h"
#include "Notifications.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(HomeSidebarViewModelTest, AvatarInitial)
{
    struct Case
    {
        const char *name;
        QString userName;
        QString email;
        QString initial;
    } const cases[] = {
        {"a lower-case a", u"ada lovelace"_s, u"x@example.com"_s, u"A"_s},
        {"no name: the e-mail's first letter", QString(), u"bob@example.com"_s, u"B"_s},
        {"neither", QString(), QString(), u"?"_s},
        {"sharp s upper-cases to two letters", u"ßarah"_s, QString(), u"SS"_s},
        {"a letter with its combining mark stays whole", u"e\u0301mile"_s, QString(), u"E\u0301"_s},
        {"an emoji with a modifier", u"👋🏽 hi"_s, QString(), u"👋🏽"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HomeSidebarViewModel::avatarInitial(c.userName, c.email), c.initial) << c.name;
}

TEST(HomeSidebarViewModelTest, FooterFollowsTheKeyringOnlyOnAccountChanged)
{
    HomeTestServices fake;
    HomeSidebarViewModel sidebar(fake.services());
    EXPECT_FALSE(sidebar.signedIn());
    const int readsAtStart = fake.keychainReads;

    // A sign-in elsewhere stores the items; the footer follows at the notice, not before.
    fake.keychain[u"google_refresh_token"_s] = QString(); // empty still counts
    fake.keychain[u"google_user_email"_s] = u"bob@example.com"_s;
    EXPECT_FALSE(sidebar.signedIn());
    QSignalSpy changed(&sidebar, &HomeSidebarViewModel::accountChanged);
    fake.notifications.post(Notifications::accountChanged);
    EXPECT_TRUE(sidebar.signedIn());
    EXPECT_EQ(sidebar.displayName(), u"Signed in"_s);
    EXPECT_EQ(sidebar.email(), u"bob@example.com"_s);
    EXPECT_EQ(sidebar.initial(), u"B"_s);
    EXPECT_EQ(changed.count(), 1);
    // Three reads per refresh, none when the properties are read.
    EXPECT_EQ(fake.keychainReads - readsAtStart, 3);
}

TEST(HomeSidebarViewModelTest, SignInPostsOneRequest)
{
    HomeTestServices fake;
    HomeSidebarViewModel sidebar(fake.services());
    int requests = 0;
    QObject context;
    fake.notifications.addObserver(Notifications::signInRequested, &context, [&](const QVariant &) { ++requests; });
    sidebar.requestSignIn();
    EXPECT_EQ(requests, 1);
}

// The tray menu's quit is out of reach without a tray: only then does the sidebar offer it.
TEST(HomeSidebarViewModelTest, QuitIsOfferedOnlyWithoutATray)
{
    struct Case
    {
        const char *name;
        bool quitSet;
        std::optional<bool> trayShown; // none: the member is left empty
        bool offered;
    } const cases[] = {
        {"no tray", true, false, true},
        {"a tray shows", true, true, false},
        {"tray unknown counts as shown", true, std::nullopt, false},
        {"nothing to quit with", false, false, false},
    };
    for (const Case &c : cases) {
        HomeTestServices fake;
        HomeServices services = fake.services();
        int quits = 0;
        int trayReads = 0;
        if (c.quitSet)
            services.quit = [&] { ++quits; };
        if (c.trayShown)
            services.trayShown = [&, shown = *c.trayShown] { ++trayReads; return shown; };
        HomeSidebarViewModel sidebar(services);
        EXPECT_EQ(sidebar.quitOffered(), c.offered) << c.name;
        sidebar.quit();
        EXPECT_EQ(quits, c.offered ? 1 : 0) << c.name;
        // Decided once, when the window is built.
        EXPECT_LE(trayReads, 1) << c.name;
    }
}

} // namespace
