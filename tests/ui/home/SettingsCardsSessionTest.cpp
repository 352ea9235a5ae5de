// The settings cards against the session's real services: a USB microphone made the default
// source of the sound server, and sign-out against the real keyring.
#include "WindowServices.h"
#include "AudioRecorder.h"
#include "Config.h"
#include "HomeServices.h"
#include "HomeWindowController.h"
#include "KeychainHelper.h"
#include "Notifications.h"
#include "NotificationCenter.h"
#include "SettingsTab.h"
#include "QuickItems.h"
#include "TestEnvironment.h"
#include "RealSoundServer.h"

#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Blocks for at most ten seconds and returns standard output alone, without surrounding white
// space. For load-module that is the index of the new module, which TearDown needs to unload it; a
// command that fails and prints only an error gives an empty string.
QString pactl(const QStringList &arguments)
{
    QProcess process;
    process.start(u"pactl"_s, arguments);
    process.waitForFinished(10'000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// secret-tool's exit status: 0 when the item exists.
int secretLookup(const QString &account)
{
    // The question goes through a separate program, so the answer comes from the keyring and not
    // from KeychainHelper, which wrote the items.
    QProcess process;
    process.start(u"secret-tool"_s, {u"lookup"_s, u"service"_s, KeychainHelper::service, u"account"_s, account});
    process.waitForFinished(10'000);
    // A crashed process has no meaningful exit code; -1 keeps it from being read as 0, which would
    // mean the item was found.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

class SettingsCardsSessionTest : public ::testing::Test
{
protected:
    void SetUp() override { ORVELLA_REQUIRE_SESSION(); }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp failed or skipped, so the session is checked
        // again before pactl is started.
        if (!TestEnvironment::inSession())
            return;
        pactl({u"set-default-source"_s, u"orvella_mic"_s});
        // Stays empty in tests that load no module, and when loading failed.
        if (!module.isEmpty())
            pactl({u"unload-module"_s, module});
    }

    SettingsTab *page() const { return qobject_cast<SettingsTab *>(controller->model()->page()); }
    QQuickItem *find(const QString &name) const { return findItem(controller->window()->contentItem(), name); }
    QString text(const QString &name) const
    {
        // Looked up afresh at each call, with a missing item read as empty text, so a waiting
        // condition can call this before the item exists or while a section is being rebuilt.
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QString();
    }

    QString module;
    TabNavigation nav;
    // Declared after nav, whose address it is given, so it is destroyed while nav still exists.
    std::unique_ptr<HomeWindowController> controller;
};

// Follows one change through the whole chain: the sound server's default source, the recorder that
// watches it, the play_sounds setting, and finally the open page with its toast, switch and device
// row.
TEST_F(SettingsCardsSessionTest, AUsbMicrophoneTurnsSoundsOffAndNamesItself)
{
    // Sounds must start switched on, in the file as well as in memory, or turning them off would
    // be no change to observe.
    Config::shared().setPlaySounds(true);
    Config::shared().saveInBackground();
    Config::shared().flush();
    AudioRecorder recorder({.devices = SoundServer::backend()->inputDevices()});
    recorder.prepareEngine();
    recorder.startDeviceMonitoring();
    // The default source may change only after the recorder has begun to follow it; an earlier
    // change could pass unnoticed.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return recorder.followsDeviceChanges(); }));

    controller = std::make_unique<HomeWindowController>(WindowServices::home(), &nav);
    controller->show(HomeTab::Settings);
    ASSERT_TRUE(page());
    page()->setSection(SettingsSection::General);

    // The daemon's null source takes no properties; a remap of it does.
    module = pactl({u"load-module"_s, u"module-remap-source"_s, u"source_name=usb_mic"_s, u"master=orvella_source"_s,
                    u"source_properties=\"device.bus=usb device.description=USB_Mic\""_s});
    // Without the remapped source the next command would name a source that does not exist, and
    // the wait below would merely time out.
    ASSERT_FALSE(module.isEmpty());
    pactl({u"set-default-source"_s, u"usb_mic"_s});

    ASSERT_TRUE(TestEnvironment::waitFor([&] { return page()->toastMessage() == u"Sounds off"_s; }))
        << qPrintable(page()->toastMessage());
    Config::shared().flush(); // the write is on its way when the toast shows
    EXPECT_TRUE(QString::fromUtf8(TestEnvironment::readFile(Config::shared().path())).contains(u"\"play_sounds\": false"_s));
    EXPECT_FALSE(find(u"playSoundsRow"_s)->property("isOn").toBool());

    page()->setSection(SettingsSection::Voice);
    // The row shows the description given to the remap, USB_Mic, and not its source name, usb_mic.
    EXPECT_EQ(text(u"deviceName"_s), u"USB_Mic"_s);
    EXPECT_TRUE(text(u"deviceNote"_s).startsWith(u"External input detected"_s)) << qPrintable(text(u"deviceNote"_s));

    // The row reads the recorder's facts: showing it again, or the notice again, asks the
    // sound server nothing.
    const quint64 queries = AudioRecorder::defaultInputQueries();
    for (int i = 0; i < 3; ++i) {
        page()->setSection(SettingsSection::General);
        page()->setSection(SettingsSection::Voice);
        NotificationCenter::shared().post(Notifications::inputDeviceChanged);
        EXPECT_EQ(text(u"deviceName"_s), u"USB_Mic"_s);
    }
    // Exact equality over three rounds: a single query per round would already leave the counter
    // three higher.
    EXPECT_EQ(AudioRecorder::defaultInputQueries(), queries);

    // Back to the built-in source while the Voice section is shown: the row follows.
    pactl({u"set-default-source"_s, u"orvella_source"_s});
    // Waits for the old name to go, since the change arrives from the sound server some time after
    // pactl has returned.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return text(u"deviceName"_s) != u"USB_Mic"_s; }));
    EXPECT_EQ(text(u"deviceNote"_s), u"Using your computer's built-in microphone."_s);
}

// The monitor of the speakers as the default source is no microphone, let alone a built-in one.
TEST_F(SettingsCardsSessionTest, TheSpeakersMonitorIsNoMicrophone)
{
    AudioRecorder recorder({.devices = SoundServer::backend()->inputDevices()});
    recorder.startDeviceMonitoring();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return recorder.followsDeviceChanges(); }));
    controller = std::make_unique<HomeWindowController>(WindowServices::home(), &nav);
    controller->show(HomeTab::Settings);
    ASSERT_TRUE(page());
    page()->setSection(SettingsSection::Voice);
    // A real microphone has to be shown first. Otherwise the text awaited below could be the row's
    // state before any device was read, and not the result of switching to the monitor.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return text(u"deviceName"_s) == u"Orvella-test-microphone"_s; }))
        << qPrintable(text(u"deviceName"_s));

    pactl({u"set-default-source"_s, u"orvella_sink.monitor"_s});
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return text(u"deviceName"_s) == u"No microphone detected"_s; }))
        << qPrintable(text(u"deviceName"_s));
    EXPECT_EQ(text(u"deviceNote"_s), QString());
}

TEST_F(SettingsCardsSessionTest, SignOutEmptiesTheKeyringOfTheAccountOnly)
{
    // The five items that sign-out removes. The backend token and the provider saved below belong
    // to the set that has to survive it.
    const QStringList google = {u"google_access_token"_s, u"google_refresh_token"_s, u"google_token_expiry"_s,
                                u"google_user_email"_s, u"google_user_name"_s};
    for (const QString &item : google)
        KeychainHelper::save(item, item == u"google_user_name" ? u"Ada"_s : u"value"_s);
    KeychainHelper::save(u"backend_token"_s, u"b"_s);
    KeychainHelper::save(u"auth_provider"_s, u"google"_s);
    // Shows that secret-tool finds what KeychainHelper saved; without this, the non-zero results
    // expected after sign-out would prove nothing.
    ASSERT_EQ(secretLookup(u"google_refresh_token"_s), 0);

    controller = std::make_unique<HomeWindowController>(WindowServices::home(), &nav);
    // What the application delegate does on the notice: the window closes.
    QObject context;
    // Filled inside the notice, so an item deleted only after the observers had run would be
    // listed here even if it were gone by the end of the test.
    QStringList leftAtNotice;
    NotificationCenter::shared().addObserver(Notifications::userDidSignOut, &context, [&](const QVariant &) {
        for (const QString &item : google)
            if (secretLookup(item) == 0)
                leftAtNotice.append(item);
        controller->close();
    });
    controller->show(HomeTab::Settings);
    page()->setSection(SettingsSection::Account);
    EXPECT_EQ(text(u"accountCardName"_s), u"Ada"_s);
    QQuickItem *signOut = find(u"signOut"_s);
    ASSERT_TRUE(signOut);
    // The checks follow with no wait, so the deletions, the notice and the closing of the window
    // all have to be done by the time this call returns.
    QMetaObject::invokeMethod(signOut, "clicked");

    EXPECT_TRUE(leftAtNotice.isEmpty()) << qPrintable(leftAtNotice.join(u", "_s));
    for (const QString &item : google)
        EXPECT_NE(secretLookup(item), 0) << qPrintable(item);
    EXPECT_EQ(secretLookup(u"backend_token"_s), 0);
    EXPECT_EQ(secretLookup(u"auth_provider"_s), 0);
    // Either outcome of close() will do: no window left, or one that is hidden.
    EXPECT_FALSE(controller->window() && controller->window()->isVisible());
}

} // namespace
