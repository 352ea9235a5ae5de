// orvella-settings-demo: the settings page's General, Writing, Voice and Account sections in
// each of their states, over stand-ins for the microphone, the on-device set-up and the keyring,
// in a temporary home folder (nothing of the user's is read or written).
//   orvella-settings-demo [--state NAME] [--scroll PIXELS] [--screenshot FILE] [--settle-ms N]
// An unknown NAME lists the states. Adding a state: one line in states() below.
#include "SoundServerChoice.h"
#include "WindowServices.h"
#include "Config.h"
#include "DemoMain.h"
#include "HomeServices.h"
#include "HomeViewModel.h"
#include "HomeWindowController.h"
#include "HomeWindowViewModel.h"
#include "SettingsTab.h"
#include "VoiceProfile.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct Demo
{
    SettingsSection section = SettingsSection::General;
    QHash<QString, QString> keychain;
    QString microphone = u"Built-in Audio Analog Stereo"_s;
    bool externalMicrophone = false;
    bool offlineSupported = true;
    HomeWindowController *controller = nullptr;

    // Gives null when the current page is not a SettingsTab; main tests for that before it uses
    // the page.
    SettingsTab *page() const { return qobject_cast<SettingsTab *>(controller->model()->page()); }
    HomeViewModel *vm() const { return controller->model()->settings(); }
};

// Called from a prepare step, so it runs after main has pointed HOME at the temporary folder and
// before the window is built.
void writeProfile()
{
    VoiceProfileData profile;
    profile.gender = u"female"_s;
    profile.pitchMedian = 182.7;
    profile.accent = u"American English"_s;
    VoiceProfile::save(profile);
}

// One row of the table. prepare runs before the services and the window exist and sets what they
// will find; shown runs once the page is up on its section, for what needs a live view model. Most
// rows leave shown empty, so main tests it before the call.
struct DemoState
{
    QString name;
    std::function<void(Demo &)> prepare;
    std::function<void(Demo &)> shown = {};
};

const std::vector<DemoState> &states()
{
    using enum SettingsSection;
    // Static because main keeps a pointer to the chosen entry, which has to stay valid after this
    // function returns.
    static const std::vector<DemoState> table{
        {u"general"_s, [](Demo &d) { d.section = General; }},
        {u"general-calendar"_s, [](Demo &d) {
             d.section = General;
             // Set in prepare, so the configuration already holds the value when the controller is
             // built.
             Config::shared().setCalendarMeetingDetection(true);
             Config::shared().saveInBackground();
         }},
        {u"general-toast"_s, [](Demo &d) { d.section = General; },
         [](Demo &d) { d.vm()->setPlaySounds(false); }},
        {u"writing"_s, [](Demo &d) { d.section = Writing; }},
        {u"writing-offline-setting-up"_s, [](Demo &d) { d.section = Writing; },
         [](Demo &d) { d.vm()->setupOffline(); }},
        {u"writing-offline-on"_s, [](Demo &d) {
             d.section = Writing;
             Config::shared().setOfflineMode(true);
             Config::shared().setLanguage(u"en"_s);
             Config::shared().saveInBackground();
         }},
        {u"writing-no-avx2"_s, [](Demo &d) {
             d.section = Writing;
             d.offlineSupported = false;
         }},
        {u"voice"_s, [](Demo &d) { d.section = Voice; }},
        {u"voice-external-profile"_s, [](Demo &d) {
             d.section = Voice;
             d.microphone = u"USB_Mic"_s;
             d.externalMicrophone = true;
             writeProfile();
             Config::shared().setVoiceIsolation(true);
             Config::shared().saveInBackground();
         }},
        {u"voice-no-microphone"_s, [](Demo &d) {
             d.section = Voice;
             d.microphone.clear();
         }},
        {u"account-signed-out"_s, [](Demo &d) { d.section = Account; }},
        {u"account-signed-in"_s, [](Demo &d) {
             d.section = Account;
             d.keychain[u"google_refresh_token"_s] = u"demo"_s;
             d.keychain[u"google_user_name"_s] = u"Ada Lovelace"_s;
             d.keychain[u"google_user_email"_s] = u"ada.lovelace@analytical-engine.example"_s;
         }},
    };
    return table;
}

} // namespace

int main(int argc, char **argv)
{
    // Declared first in main and so destroyed last: the folder is removed only after the
    // controller and the application are gone.
    QTemporaryDir home(QDir::tempPath() + u"/orvella-settings-demo-XXXXXX"_s);
    if (!home.isValid()) {
        std::fprintf(stderr, "orvella-settings-demo: no temporary folder\n");
        return 1;
    }
    // The three variables are set before the application object and before main first uses Config,
    // so that paths looked up from here on lie in the temporary folder.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home.path() + u"/.local/state"_s));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + u"/.config"_s));

    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"orvella-settings-demo"_s);
    QCoreApplication::setApplicationVersion(u"1.0.0"_s);
    app.setQuitOnLastWindowClosed(true);

    const DemoMain demo(app, {.description = u"The Orvella settings sections in each state."_s,
                              .defaultSettleMs = 1200,
                              .options = {{u"state"_s, u"The section and state to show."_s, u"name"_s, u"general"_s},
                                          {u"scroll"_s, u"Scroll the page down by this many pixels."_s, u"pixels"_s, u"0"_s}}});
    const QString name = demo.value(u"state"_s);
    const DemoState *state = nullptr;
    for (const DemoState &entry : states()) {
        if (entry.name == name)
            state = &entry;
    }
    // An unknown name ends with status 2, apart from the 1 used when the folder or the window
    // fails.
    if (!state) {
        std::fprintf(stderr, "orvella-settings-demo: unknown state \"%s\"; one of:", qPrintable(name));
        for (const DemoState &entry : states())
            std::fprintf(stderr, " %s", qPrintable(entry.name));
        std::fprintf(stderr, "\n");
        return 2;
    }

    Config::shared().setProfession(u"developer"_s);
    Config::shared().saveInBackground();

    // Declared before the services and the controller, so it outlives the lambdas that hold it by
    // reference.
    Demo d;
    state->prepare(d);
    SoundServerChoice::install(); // the microphone as the program sees it
    HomeServices services = WindowServices::home();
    // A missing key gives nullopt and not an empty string, so the caller can tell "not stored"
    // from "stored but empty".
    services.keychainLoad = [&d](const QString &key) -> std::optional<QString> {
        auto it = d.keychain.constFind(key);
        return it == d.keychain.constEnd() ? std::nullopt : std::optional<QString>(*it);
    };
    services.keychainRemove = [&d](const QString &key) { d.keychain.remove(key); };
    services.defaultInputDeviceName = [&d] { return d.microphone; };
    services.isExternalInputDevice = [&d] { return d.externalMicrophone; };
    services.onDeviceModelSupported = [&d] { return d.offlineSupported; };
    services.isOnDeviceModelDownloaded = [] { return false; };
    // The set-up reports one step and then waits until the program ends.
    static std::mutex mutex;
    // Static, so the lambdas below can use the lock, the condition and the flag without capturing
    // them.
    static std::condition_variable ended;
    static bool quitting = false;
    services.setOnDeviceProgress = [](std::function<void(const QString &, double)> receiver) {
        static std::function<void(const QString &, double)> kept;
        kept = std::move(receiver);
    };
    // Blocks its caller until the program quits, so it must run off the main thread, whose event
    // loop has to stay free to get there. The predicate covers a false wake-up and a quit that
    // came before the wait.
    services.setUpOnDeviceModel = [] {
        std::unique_lock lock(mutex);
        ended.wait(lock, [] { return quitting; });
        return false;
    };
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] {
        std::lock_guard lock(mutex);
        // Set under the lock, so a waiter cannot test the flag, miss the notification and then
        // sleep for good.
        quitting = true;
        ended.notify_all();
    });

    HomeWindowController controller(services);
    d.controller = &controller;
    controller.show(HomeTab::Settings);
    if (!controller.window() || !d.page())
        return 1;
    // The section is chosen before the shown step, so a toast or a set-up starts with its own
    // section on screen.
    d.page()->setSection(d.section);
    if (state->shown)
        state->shown(d);
    // Text that is not a number converts to 0 and means no scrolling. The 300 ms delay gives the
    // page time to be laid out and is shorter than the default settling time of 1200 ms. With the
    // window as context, the timer does nothing if the window goes first.
    if (const int scroll = demo.value(u"scroll"_s).toInt(); scroll > 0) {
        QTimer::singleShot(300, controller.window(), [&controller, scroll] {
            if (auto *view = controller.window()->findChild<QQuickItem *>(u"settingsScroll"_s)) {
                if (auto *flickable = view->property("contentItem").value<QQuickItem *>())
                    flickable->setProperty("contentY", scroll);
            }
        });
    }

    if (demo.screenshot())
        demo.grabAfterSettle(controller.window());
    const int status = app.exec();
    {
        // Releases a waiting set-up again before the controller is destroyed at the end of main;
        // if aboutToQuit has already done so, this changes nothing. The inner block drops the lock
        // before the return, since a woken waiter needs it to finish.
        std::lock_guard lock(mutex);
        quitting = true;
        ended.notify_all();
    }
    return status;
}
