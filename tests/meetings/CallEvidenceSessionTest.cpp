// The call detector's evidence from a real desktop: a helper window on the session's X server
// named as a browser's, its title read when the browser records, and the detector naming the
// call from it.
#include "AtspiWindowTitles.h"
#include "CallDetector.h"
#include "SystemCallEvidence.h"
#include "TestEnvironment.h"
#include "TestWindow.h"
#include "X11ClientList.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(CallEvidenceSession, BrowserWindowTitleNamesAMeetCall)
{
    ORVELLA_REQUIRE_SESSION();
    // The helper window stands for Firefox: a desktop entry claims its window class (before
    // the first look-up builds the index of entries).
    TestEnvironment::writeFile(QDir::homePath() + u"/.local/share/applications/firefox-esr.desktop"_s,
                               "[Desktop Entry]\nType=Application\nName=Firefox ESR\nExec=firefox-esr %u\n"
                               "StartupWMClass=orvella-meet-helper\n");
    TestWindow browser({.title = u"Meet - x"_s, .wmClass = u"orvella-meet-helper"_s});
    ASSERT_TRUE(browser.start()) << browser.error().toStdString();

    const auto clients = X11ClientList::clients();
    ASSERT_TRUE(clients.has_value());
    const auto client = std::find_if(clients->begin(), clients->end(),
                                     [&](const auto &c) { return c.pid == browser.pid(); });
    ASSERT_NE(client, clients->end());
    EXPECT_EQ(client->title, u"Meet - x"_s);
    EXPECT_EQ(QString::number(client->window), browser.windowId());

    std::vector<AudioProcessSnapshot> audio;
    SystemCallEvidence source({.windows = [] { return SystemCallEvidence::x11Windows(); },
                               .audioProcesses = [&] { return audio; },
                               .accessibleTitles = &AtspiWindowTitles::forProcesses});
    CallEvidence evidence = source.gather();
    EXPECT_TRUE(evidence.runningAppIDs.contains(u"firefox-esr"_s));
    EXPECT_TRUE(CallDetector::runningAppBundleIDs().contains(u"firefox-esr"_s));
    EXPECT_TRUE(evidence.titles.isEmpty()) << "no browser records: titles not read";

    audio = {{u"firefox-esr"_s, true, false}};
    evidence = source.gather();
    EXPECT_TRUE(evidence.titles.contains(u"Meet - x"_s)) << evidence.titles.join(u", "_s).toStdString();
    const auto app = CallDetector::detectLiveApp(evidence.snapshots, evidence.titles, evidence.runningAppIDs);
    ASSERT_TRUE(app.has_value());
    EXPECT_EQ(*app, CallApp::meet);

    ASSERT_TRUE(browser.setTitle(u"Meeting - notes"_s));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return source.gather().titles.contains(u"Meeting - notes"_s); }));
    EXPECT_FALSE(CallDetector::detectLiveApp(audio, source.gather().titles, {}).has_value());
}

// Titles from the accessibility bus, for browsers whose windows carry no X11 title; a hung
// browser costs a bounded wait and gives none.
TEST(CallEvidenceSession, AccessibleTitlesAndAHungBrowser)
{
    ORVELLA_REQUIRE_SESSION();
    QDBusMessage enable = QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s,
                                                         u"org.freedesktop.DBus.Properties"_s, u"Set"_s);
    enable << u"org.a11y.Status"_s << u"IsEnabled"_s << QVariant::fromValue(QDBusVariant(true));
    ASSERT_EQ(QDBusConnection::sessionBus().call(enable).type(), QDBusMessage::ReplyMessage);

    TestWindow browser({.title = u"Meet - via accessibility"_s, .wmClass = u"orvella-a11y-helper"_s});
    ASSERT_TRUE(browser.start()) << browser.error().toStdString();
    // Qt takes "-title" for the X11 window only; the widget (and its accessible name) gets the
    // title through the window's own command.
    ASSERT_TRUE(browser.setTitle(u"Meet - via accessibility"_s));
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        return AtspiWindowTitles::forProcesses({browser.pid()}).contains(u"Meet - via accessibility"_s);
    }, std::chrono::seconds(15)));
    EXPECT_TRUE(AtspiWindowTitles::forProcesses({browser.pid() + 100000}).isEmpty()) << "other processes only";

    ASSERT_TRUE(browser.stall());
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(AtspiWindowTitles::forProcesses({browser.pid()}).isEmpty());
    // Each call gives up after 300 ms; the bound is one that a busy machine's delays do not
    // reach and a call left to D-Bus's 25 s does.
    EXPECT_LT(timer.elapsed(), 10'000) << "each call gives up after 300 ms";
}
