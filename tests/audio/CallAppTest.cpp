/*
 * Checks how call applications are named, recognised from process identifiers and found on the
 * desktop, and how a meeting source is stored as text. The first tests pass in identifiers and the
 * set of running applications directly. The fixture tests build desktop entries in a temporary
 * folder, with the XDG variables pointed at it before each test and restored afterwards, so
 * programs installed on the machine do not affect the results.
 */
#include "CallApp.h"

#include "TestEnvironment.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unordered_set>

using namespace Qt::StringLiterals;

namespace {

TEST(CallApp, RawValuesNamesAndOrder)
{
    // Listed in the order of allCases, because the loop pairs the two by index; reordering one
    // means reordering the other.
    const QStringList raws = {u"zoom"_s, u"meet"_s, u"teams"_s, u"webex"_s, u"slack"_s, u"facetime"_s};
    for (int i = 0; i < 6; ++i) {
        const CallApp app = CallApps::allCases[size_t(i)];
        EXPECT_EQ(CallApps::rawValue(app), raws[i]);
        EXPECT_EQ(CallApps::id(app), raws[i]);
        EXPECT_EQ(CallApps::fromRawValue(raws[i]), app);
    }
    EXPECT_EQ(CallApps::fromRawValue(u"Zoom"_s), std::nullopt);
    EXPECT_EQ(CallApps::fromRawValue(u""_s), std::nullopt);
    EXPECT_EQ(CallApps::displayName(CallApp::teams), u"Microsoft Teams"_s);
    EXPECT_EQ(CallApps::shortName(CallApp::teams), u"Teams"_s);
    EXPECT_EQ(CallApps::displayName(CallApp::meet), u"Google Meet"_s);
    EXPECT_EQ(CallApps::shortName(CallApp::meet), u"Google Meet"_s);
    EXPECT_EQ(CallApps::shortName(CallApp::facetime), u"FaceTime"_s);
}

TEST(CallApp, ProcessMatchingTable)
{
    struct Case {
        const char *name;
        CallApp app;
        QString process;
        bool matches;
    };
    // With no running applications the conference daemon row below must come out false; the next
    // test covers the set that makes it true.
    const QSet<QString> none;
    // An identifier matches an entry when it equals it or continues it after a dot: us.zoom.xos
    // continues us.zoom, but us.zoomer does not. That is why teams2 needs an entry of its own.
    // Browser processes count as Meet, and one application's alias must not match another.
    const Case cases[] = {
        {"zoom's own process", CallApp::zoom, u"us.zoom.xos"_s, true},
        {"letter case is ignored", CallApp::zoom, u"US.ZOOM.XOS"_s, true},
        {"continued without a dot", CallApp::zoom, u"us.zoomer"_s, false},
        {"entry itself", CallApp::zoom, u"us.zoom"_s, true},
        {"empty identifier", CallApp::zoom, u""_s, false},
        {"slack plus .x", CallApp::slack, u"com.tinyspeck.slackmacgap.x"_s, true},
        {"slack plus x without the dot", CallApp::slack, u"com.tinyspeck.slackmacgapx"_s, false},
        {"teams2 through its own entry", CallApp::teams, u"com.microsoft.teams2"_s, true},
        {"teams3 matches no entry", CallApp::teams, u"com.microsoft.teams3"_s, false},
        {"webex meeting manager", CallApp::webex, u"com.webex.meetingmanager"_s, true},
        {"webkit helper is a browser", CallApp::meet, u"com.apple.WebKit.GPU"_s, true},
        {"firefox content process", CallApp::meet, u"org.mozilla.plugincontainer.x"_s, true},
        {"webkit without the dot", CallApp::meet, u"com.apple.WebKitX"_s, false},
        {"zoom is not meet", CallApp::meet, u"us.zoom.xos"_s, false},
        {"a browser is not zoom", CallApp::zoom, u"com.google.Chrome"_s, false},
        {"facetime app", CallApp::facetime, u"com.apple.FaceTime"_s, true},
        {"daemon without facetime", CallApp::facetime, u"com.apple.avconferenced"_s, false},
        // Linux aliases: desktop-file ids and executables.
        {"zoom executable", CallApp::zoom, u"zoom"_s, true},
        {"zoom desktop id", CallApp::zoom, u"Zoom"_s, true},
        {"zoom flatpak", CallApp::zoom, u"us.zoom.Zoom"_s, true},
        {"chrome desktop id", CallApp::meet, u"google-chrome"_s, true},
        {"chrome executable", CallApp::meet, u"chrome"_s, true},
        {"chromium", CallApp::meet, u"chromium"_s, true},
        {"firefox esr", CallApp::meet, u"firefox-esr"_s, true},
        {"firefox flatpak", CallApp::meet, u"org.mozilla.firefox"_s, true},
        {"brave", CallApp::meet, u"brave-browser"_s, true},
        {"edge executable", CallApp::meet, u"msedge"_s, true},
        {"vivaldi", CallApp::meet, u"vivaldi-stable"_s, true},
        {"opera", CallApp::meet, u"opera"_s, true},
        {"a text editor is no browser", CallApp::meet, u"gedit"_s, false},
        {"teams", CallApp::teams, u"teams"_s, true},
        {"teams for linux", CallApp::teams, u"teams-for-linux"_s, true},
        {"slack executable", CallApp::slack, u"slack"_s, true},
        {"slack flatpak", CallApp::slack, u"com.slack.Slack"_s, true},
        {"webex", CallApp::webex, u"webex"_s, true},
        {"webex host process", CallApp::webex, u"CiscoCollabHost"_s, true},
        {"slack alias is not teams", CallApp::teams, u"slack"_s, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CallApps::matchesBundleID(c.app, c.process, none), c.matches) << c.name;
}

// The same daemon identifier gives both answers here; the running set passed as the third argument
// decides.
TEST(CallApp, ConferenceDaemonCountsOnlyWhileFaceTimeRuns)
{
    const QString daemon = u"com.apple.avconferenced"_s;
    const QSet<QString> withFaceTime = {u"org.gnome.Nautilus"_s, u"COM.APPLE.FACETIME"_s};
    const QSet<QString> without = {u"org.gnome.Nautilus"_s};
    EXPECT_TRUE(CallApps::isFaceTimeRunning(withFaceTime));
    EXPECT_FALSE(CallApps::isFaceTimeRunning(without));
    EXPECT_TRUE(CallApps::matchesBundleID(CallApp::facetime, daemon, withFaceTime));
    EXPECT_FALSE(CallApps::matchesBundleID(CallApp::facetime, daemon, without));
    // The daemon is tried against no other application.
    for (CallApp app : CallApps::allCases) {
        // FaceTime is in the running set here, so a false result comes from the application asked
        // about, not from FaceTime being absent.
        if (app != CallApp::facetime) {
            EXPECT_FALSE(CallApps::matchesBundleID(app, daemon, withFaceTime)) << CallApps::rawValue(app).toStdString();
        }
    }
}

TEST(CallApp, MeetingSourceStringForms)
{
    std::vector<MeetingSource> all = {MeetingSource::automatic(), MeetingSource::inPerson()};
    for (CallApp app : CallApps::allCases)
        all.push_back(MeetingSource::app(app));
    // Two sources that hash and compare alike would shrink the set below 2 + 6 = 8. Another call
    // application raises this number.
    std::unordered_set<MeetingSource> distinct(all.begin(), all.end());
    EXPECT_EQ(distinct.size(), 8u);
    for (const MeetingSource &source : all)
        EXPECT_EQ(MeetingSource::fromRawValue(source.rawValue()), source) << source.rawValue().toStdString();
    EXPECT_EQ(MeetingSource::automatic().rawValue(), u"auto"_s);
    EXPECT_EQ(MeetingSource::app(CallApp::teams).rawValue(), u"teams"_s);
    EXPECT_EQ(MeetingSource::app(CallApp::teams).callApp(), CallApp::teams);
    EXPECT_EQ(MeetingSource::inPerson().callApp(), std::nullopt);
    EXPECT_FALSE(MeetingSource::app(CallApp::zoom) == MeetingSource::automatic());
    // Parsing is exact: different letter case, an empty string or the bare word "app" gives no
    // source rather than falling back to automatic.
    for (const QString &bad : {u"Zoom"_s, u"Auto"_s, u"inperson"_s, u""_s, u"app"_s})
        EXPECT_EQ(MeetingSource::fromRawValue(bad), std::nullopt) << bad.toStdString();
}

// Installed applications and icons come from desktop entries below private XDG folders.
class CallAppDesktopTest : public ::testing::Test
{
protected:
    // The old values are saved before the first qputenv replaces them. If the temporary folder is
    // invalid, the assertion returns with saved_ still empty, so TearDown then changes nothing.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        for (const char *name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP"})
            saved_.emplace_back(name, qgetenv(name));
        qputenv("XDG_DATA_HOME", (dir_.path() + u"/home"_s).toUtf8());
        qputenv("XDG_DATA_DIRS", (dir_.path() + u"/system"_s).toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir_.path() + u"/config"_s).toUtf8());
        qputenv("XDG_CONFIG_DIRS", (dir_.path() + u"/etcxdg"_s).toUtf8());
        // The mime-apps standard lets the desktop's name select extra list files, so it is cleared
        // to keep the session's desktop out of the result.
        qunsetenv("XDG_CURRENT_DESKTOP");
    }
    void TearDown() override
    {
        for (const auto &[name, value] : saved_) {
            // qgetenv gives a null array for a variable that was not set and an empty one for a
            // variable set to nothing, so only the former is unset again.
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    // Takes a path relative to the temporary folder. A failed assertion returns from this helper
    // only; the calling test goes on after it.
    void write(const QString &relative, const QString &text)
    {
        const QString path = dir_.path() + u'/' + relative;
        TestEnvironment::writeFile(path, text.toUtf8());
        ASSERT_TRUE(QFileInfo::exists(path));
    }
    // Writes an entry with two decoys: a translated Icon[de] before the real key and another Icon
    // in an action group after it. The tests expect the plain Icon of the main group. Hidden goes
    // in before the action group, because it has to belong to the main one.
    void entry(const QString &folder, const QString &id, const QString &icon, bool hidden = false)
    {
        write(folder + u"/applications/"_s + id + u".desktop"_s,
              u"[Desktop Entry]\nType=Application\nName=X\nIcon[de]=wrong\nIcon="_s + icon
                  + (hidden ? u"\nHidden=true"_s : u""_s) + u"\n[Desktop Action new]\nIcon=action\n"_s);
    }

    QTemporaryDir dir_;
    std::vector<std::pair<const char *, QByteArray>> saved_;
};

TEST_F(CallAppDesktopTest, NothingInstalledLeavesMeetAlone)
{
    // Meet counts as installed without any desktop entry, but its icon still needs a default
    // browser.
    EXPECT_EQ(CallApps::installedApps(), QList<CallApp>{CallApp::meet});
    EXPECT_EQ(CallApps::icon(CallApp::zoom), std::nullopt);
    EXPECT_EQ(CallApps::icon(CallApp::meet), std::nullopt); // no https handler
}

TEST_F(CallAppDesktopTest, InstalledAppsAndIconsFromDesktopEntries)
{
    entry(u"system"_s, u"Zoom"_s, u"Zoom"_s);
    entry(u"home"_s, u"com.slack.Slack"_s, u"/opt/slack/slack.png"_s);
    entry(u"system"_s, u"teams-for-linux"_s, u"teams"_s);
    // A user's Hidden entry deletes the system's entry of the same id.
    entry(u"system"_s, u"webex"_s, u"webex"_s);
    entry(u"home"_s, u"webex"_s, u"webex"_s, true);
    // An entry in a subfolder has the folder in its id: "kde-slack" is not Slack's.
    write(u"system/applications/kde/slack.desktop"_s, u"[Desktop Entry]\nIcon=kde\n"_s);

    // The result follows the order of allCases, not of writing: Teams comes before Slack although
    // Slack's entry was written first.
    EXPECT_EQ(CallApps::installedApps(),
              (QList<CallApp>{CallApp::zoom, CallApp::meet, CallApp::teams, CallApp::slack}));
    EXPECT_EQ(CallApps::icon(CallApp::zoom), u"Zoom"_s);
    EXPECT_EQ(CallApps::icon(CallApp::slack), u"/opt/slack/slack.png"_s);
    EXPECT_EQ(CallApps::icon(CallApp::webex), std::nullopt);
    EXPECT_EQ(CallApps::icon(CallApp::facetime), std::nullopt);
}

TEST_F(CallAppDesktopTest, MeetIconIsTheDefaultBrowsers)
{
    // Both browsers are installed and each icon is named like its entry, so the icon returned
    // shows which entry the default lists selected.
    entry(u"system"_s, u"firefox-esr"_s, u"firefox-esr"_s);
    entry(u"system"_s, u"chromium"_s, u"chromium"_s);
    // The system default, overridden by the user's list, whose first handler is not installed.
    write(u"system/applications/defaults.list"_s, u"[Default Applications]\nx-scheme-handler/https=firefox-esr.desktop\n"_s);
    EXPECT_EQ(CallApps::icon(CallApp::meet), u"firefox-esr"_s);
    // Added Associations merely offers a handler and must not be taken for the default, so
    // firefox-esr there is a decoy. In the default list gone.desktop has no entry, so the next
    // name, chromium, is used.
    write(u"config/mimeapps.list"_s,
          u"[Added Associations]\nx-scheme-handler/https=firefox-esr.desktop;\n"
          "[Default Applications]\nx-scheme-handler/https=gone.desktop;chromium.desktop;\n"_s);
    // Same question in the same process: an answer kept from the first call would fail here.
    EXPECT_EQ(CallApps::icon(CallApp::meet), u"chromium"_s);
}

} // namespace
