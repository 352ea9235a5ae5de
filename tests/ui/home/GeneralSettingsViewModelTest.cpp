// The General section: the hotkey picker's effects, switch toasts, the Meetings block writing
// straight to Config.
#include "GeneralSettingsViewModel.h"
#include "SettingsCardsFixture.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

using GeneralSettingsViewModelTest = SettingsCardsFixture;

TEST_F(GeneralSettingsViewModelTest, ChoosingAHotkeySavesAndConfirmsItAndPostsNothing)
{
    struct Case {
        int index;
        QString key;
        QString toast;
    };
    const Case cases[] = {{1, u"shift_l"_s, u"Hotkey: Left Shift"_s},
                          {2, u"cmd_l"_s, u"Hotkey: Left Super"_s},
                          {3, u"option_r"_s, u"Hotkey: Right Alt"_s},
                          {0, u"ctrl_l"_s, u"Hotkey: Left Control"_s}};
    GeneralSettingsViewModel general(ports());
    for (const Case &c : cases) {
        posts.clear();
        toasts.clear();
        const int savesBefore = model.saves;
        general.chooseHotkey(c.index);
        EXPECT_EQ(model.hotkey, c.key);
        EXPECT_EQ(model.saves, savesBefore + 1);
        // The listener follows the setting's own change (the settings model stores it in Config).
        EXPECT_TRUE(posts.empty()) << c.key.toStdString();
        EXPECT_EQ(toasts, std::vector<QString>{c.toast});
        EXPECT_EQ(general.hotkeyIndex(), c.index);
    }

    // The entry already chosen: nothing at all.
    posts.clear();
    toasts.clear();
    const int saves = model.saves;
    general.chooseHotkey(0);
    general.chooseHotkey(7);  // outside the list
    EXPECT_EQ(model.saves, saves);
    EXPECT_TRUE(posts.empty());
    EXPECT_TRUE(toasts.empty());
}

// A stored name the four keys lack shows as what it is (the tray menu names it too) until
// another key is chosen: the picker is never empty.
TEST_F(GeneralSettingsViewModelTest, AStoredKeyOutsideTheListShowsUntilAnotherIsChosen)
{
    struct Case {
        QString stored;
        QString shown;
    };
    for (const Case &c : {Case{u"fn"_s, u"Fn (works as Left Control)"_s}, Case{u"zz_unknown"_s, u"zz_unknown (not a key)"_s}}) {
        config->setHotkey(c.stored);
        GeneralSettingsViewModel general(ports());
        EXPECT_EQ(general.hotkeyLabels().size(), 5);
        EXPECT_EQ(general.hotkeyLabels().value(general.hotkeyIndex()), c.shown);
        general.chooseHotkey(0);
        EXPECT_EQ(config->hotkey(), u"ctrl_l"_s);
        EXPECT_EQ(general.hotkeyLabels().size(), 4);
        EXPECT_EQ(general.hotkeyIndex(), 0);
    }
}

// What the section shows follows the settings wherever they change (the tray, the meetings tab,
// another program), and a choice is compared with what is stored, not with what was shown.
TEST_F(GeneralSettingsViewModelTest, EveryValueShownFollowsAChangeMadeElsewhere)
{
    GeneralSettingsViewModel general(ports());
    int hotkeyChanges = 0;
    int meetingChanges = 0;
    QObject context;
    QObject::connect(&general, &GeneralSettingsViewModel::hotkeyChanged, &context, [&] { ++hotkeyChanges; });
    QObject::connect(&general, &GeneralSettingsViewModel::meetingsChanged, &context, [&] { ++meetingChanges; });

    config->setHotkey(u"shift_l"_s);
    config->setCalendarMeetingDetection(true);
    config->setCallDetection(false);
    EXPECT_EQ(hotkeyChanges, 1);
    EXPECT_EQ(meetingChanges, 2);
    EXPECT_EQ(general.hotkeyIndex(), 1);
    EXPECT_TRUE(general.calendarDetectionOn());
    EXPECT_FALSE(general.callDetectionOn());

    // Back to what the section first showed: a real change, stored and saved.
    general.chooseHotkey(0);
    general.setCallDetection(true);
    EXPECT_EQ(config->hotkey(), u"ctrl_l"_s);
    EXPECT_TRUE(config->callDetection());
    EXPECT_TRUE(config->flush());
    EXPECT_TRUE(Config(config->path()).callDetection());
}

TEST_F(GeneralSettingsViewModelTest, AMeetingsSwitchWhoseWriteFailsSaysSo)
{
    GeneralSettingsViewModel general(ports());
    // The folder becomes a plain file: config.json cannot be written any more.
    ASSERT_TRUE(QDir(dir).removeRecursively());
    TestEnvironment::writeFile(dir, "not a folder");
    general.setCallDetection(false);
    EXPECT_FALSE(config->callDetection());  // in memory at once, for the detector
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !toasts.empty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(toasts, std::vector<QString>{u"Couldn't save settings"_s});
    QFile::remove(dir);
    QDir().mkpath(dir);
}

TEST_F(GeneralSettingsViewModelTest, MeetingsBlockWritesConfigAndTellsWhoFollows)
{
    // The call detector follows the setting's own change.
    int refreshes = 0;
    QObject context;
    QObject::connect(config.get(), &Config::callDetectionChanged, &context, [&] { ++refreshes; });
    GeneralSettingsViewModel general(ports());
    EXPECT_TRUE(general.callDetectionOn());
    EXPECT_FALSE(general.calendarDetectionOn());

    general.setCallDetection(false);
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(config->callDetection());  // in Config before the detector looks

    int calendarChanges = 0;
    QObject::connect(config.get(), &Config::calendarMeetingDetectionChanged, &context, [&] { ++calendarChanges; });
    general.setCalendarDetection(true);
    general.setAutoStart(true);
    EXPECT_TRUE(config->flush());
    const Config reloaded(config->path());
    EXPECT_TRUE(reloaded.calendarMeetingDetection());
    EXPECT_TRUE(reloaded.autoStartCalendarMeetings());
    // The calendar watcher follows the setting's own change; the card posts nothing.
    EXPECT_EQ(calendarChanges, 1);
    EXPECT_TRUE(posts.empty());
    EXPECT_TRUE(toasts.empty());  // the block confirms nothing unless a write failed

    // Turning detection off keeps the automatic start for later.
    general.setCalendarDetection(false);
    EXPECT_TRUE(config->flush());
    EXPECT_TRUE(Config(config->path()).autoStartCalendarMeetings());
    EXPECT_TRUE(general.autoStartOn());
}

TEST_F(GeneralSettingsViewModelTest, CalendarsFolderIsMadeAndOpened)
{
    GeneralSettingsViewModel general(ports());
    EXPECT_EQ(general.calendarHint(), u"Reads .ics files in ~/.murmo/calendars and your desktop's local calendars."_s);
    EXPECT_TRUE(general.callRowSubtitle().contains(u"Zoom, Meet, Teams, Webex or Slack"_s));
    general.openCalendarsFolder();
    const QFileInfo folder(dir + u"/calendars"_s);
    EXPECT_TRUE(folder.isDir());
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFileDevice::Permissions());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(dir + u"/calendars"_s));
}

} // namespace
