// The call detector's evidence from a real desktop: a helper window on the session's X server
// named as a browser's, its title read when the browser records, and the detector naming the
// call from it.
#include "CallDetector.h"
#include "SystemCallEvidence.h"
#include "TestEnvironment.h"
#include "TestWindow.h"
#include "X11ClientList.h"

#include <QDir>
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
    SystemCallEvidence source({.audioProcesses = [&] { return audio; }});
    CallEvidence evidence = source.gather();
    EXPECT_TRUE(evidence.runningAppIDs.contains(u"firefox-esr"_s));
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
