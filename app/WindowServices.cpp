/*
 * Builds the bundles of callbacks, pointers and plain values through which the windows reach the
 * program's shared objects, so that window code need not name those objects itself. Most entries
 * are closures that look up the shared object when they are called and therefore report its state
 * at that moment; a few are values read once, while the bundle is built. The home bundle is the
 * widest: it takes in the dashboard, history and meeting tab bundles, and a factory that makes a
 * meeting engine from the parts assembled at the end. The on-device model set-up is the one
 * function here that waits for work to finish.
 */
#include "WindowServices.h"

#include "AudioRecorder.h"
#include "BackendClient.h"
#include "CalendarMeetingWatcher.h"
#include "CallDetector.h"
#include "Config.h"
#include "ControllerMeetingEngine.h"
#include "DataFolder.h"
#include "DictionaryDialogs.h"
#include "EngineServices.h"
#include "KeychainHelper.h"
#include "LearnedTerms.h"
#include "LocalTranscriber.h"
#include "MeetingTabPage.h"
#include "MeetingModeController.h"
#include "NotificationCenter.h"
#include "Notifications.h"
#include "OnboardingStepAdapters.h"
#include "SetAsideNotifier.h"
#include "SignInProviders.h"
#include "SnippetStore.h"
#include "Stats.h"
#include "SyncProfileTask.h"
#include "Tasks.h"
#include "VocabularyStore.h"
#include "VoiceProfile.h"
#include "WhisperPipeline.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>
#include <QStandardPaths>

#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// As many terms as the Home page shows.
constexpr qint64 kLearnedChips = 10;

// The caller passes the time to the day and streak queries, so one `now` given to both keeps them
// on the same day even around midnight.
DashboardEnvironment dashboard()
{
    DashboardEnvironment env;
    env.localToday = [] { return Stats::today(); };
    env.serverToday = [] { return Stats::serverToday(); };
    env.days = [](const QDateTime &now) { return Stats::days(now); };
    env.streak = [](const QDateTime &now) { return Stats::streak(now); };
    env.newestHistory = [](size_t limit) { return Stats::history(limit); };
    env.learnedTerms = [] { return LearnedTerms::shared().topTerms(kLearnedChips); };
    env.syncStats = [] { BackendClient::shared().syncStats(); };
    return env;
}

HistoryEnvironment history()
{
    HistoryEnvironment env;
    env.history = [](size_t limit) { return Stats::history(limit); };
    env.copyToClipboard = [](const QString &text) { QGuiApplication::clipboard()->setText(text); };
    return env;
}

} // namespace

namespace WindowServices {

// Blocks the calling thread for the whole set-up, a download included, so a call on the main
// thread would freeze the windows. True means that a pipeline exists at the end, whichever
// caller's set-up made it.
bool setUpOnDeviceModelWith(LocalTranscriber &transcriber)
{
    // A set-up started elsewhere (the warm-up at start, another window) makes setup() return
    // at once; this one then waits for that set-up as long as it runs: its download is bounded
    // by the HTTP client's own timeouts.
    try {
        transcriber.setup();
    } catch (...) {
        return false; // logged by the transcriber
    }
    // Both conditions are needed: the first ends the wait once a pipeline is there, the second
    // ends it when the other set-up stops without one. If that set-up fails after 30 s, the loop
    // leaves within about 100 ms and the result is false.
    while (!transcriber.pipeline() && transcriber.isSettingUp())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return transcriber.pipeline() != nullptr;
}

// Config, the notification center and the notices go in as bare pointers, so these objects must
// outlive the window that uses the bundle.
HomeServices home()
{
    HomeServices services;
    services.config = &Config::shared();
    services.notifications = &NotificationCenter::shared();
    services.notices = &SetAsideNotifier::unheard();
    services.keychainLoad = [](const QString &key) { return KeychainHelper::load(key); };
    services.keychainRemove = [](const QString &key) { KeychainHelper::remove(key); };
    // The return type is spelled out because a lambda without one would deduce a plain
    // VocabularyStore and return by value instead of handing out the shared store. The snippets
    // entry needs it for the same reason.
    services.vocabulary = []() -> VocabularyStore & { return VocabularyStore::shared(); };
    services.setUpOnDeviceModel = [] { return setUpOnDeviceModelWith(LocalTranscriber::shared()); };
    services.snippets = []() -> SnippetStore & { return SnippetStore::shared(); };
    services.chooseGlossaryFile = DictionaryDialogs::chooseGlossaryFile;
    services.showInformation = DictionaryDialogs::showInformation;
    services.setOnDeviceProgress = [](std::function<void(const QString &, double)> receiver) {
        LocalTranscriber::setOnProgress(std::move(receiver));
    };
    services.isOnDeviceModelDownloaded = [] { return LocalTranscriber::isModelDownloaded(); };
    services.onDeviceModelSupported = [] { return WhisperPipeline::processorSupported(); };
    // The page gets a factory, not an engine: the engine and its parts are made only when the
    // factory is called, and each call makes a new one. No pointer to it is kept here.
    services.meetingPage = meetingTabPage(
        []() -> MeetingEngine * {
            return new ControllerMeetingEngine(meetingEngineParts(Config::shared(), NotificationCenter::shared()));
        },
        meetingTab());
    services.dashboard = dashboard();
    services.history = history();
    // The recorder's own facts, kept as the default source changes: no sound-server call per read.
    services.defaultInputDeviceName = [] { return AudioRecorder::defaultInputFacts().name; };
    services.isExternalInputDevice = [] { return AudioRecorder::defaultInputFacts().external; };
    services.soundServerSilent = [] {
        return AudioRecorder::defaultInputFacts().presence == MicrophonePresence::ServerSilent;
    };
    // The snapshot is taken at each call, so a sync sends the settings as they are then, not as
    // they were when the window was built.
    services.syncProfile = [] { syncProfileTask(BackendClient::shared(), Config::shared().snapshot()); };
    services.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    // From here to the end the values are read once, now. The application version must therefore
    // be set before this runs, and a later change of it does not reach the bundle.
    services.voiceProfilePath = VoiceProfile::profileURL();
    services.calendarsFolder = DataFolder::filePath(u"calendars"_s);
    services.applicationVersion = QCoreApplication::applicationVersion();
    // Only the exact value "1" turns this on; "true", "yes" or an unset variable leaves it off.
    services.developerOptions = qgetenv("ORVELLA_DEVELOPER_OPTIONS") == "1";
    return services;
}

// The designated initializers must stay in the order in which OnboardingServices declares its
// fields, or this does not compile. The sign-in providers and the step ports are obtained now,
// while config and backend are looked up at each use.
OnboardingServices onboarding()
{
    return {
        .config = []() -> Config & { return Config::shared(); },
        .keychainLoad = [](const QString &key) { return KeychainHelper::load(key); },
        .keychainSave = [](const QString &key, const QString &value) { KeychainHelper::save(key, value); },
        .backend = []() -> BackendClient & { return BackendClient::shared(); },
        .runInBackground = [](std::function<void()> work) { runTask(std::move(work)); },
        .signIn = SignInProviders::shared(),
        .setPreference = [](const QString &key, bool value) { QSettings().setValue(key, value); },
        .post = [](const QString &name) { NotificationCenter::shared().post(name); },
        .tell = &EngineServices::tell,
        .steps = makeOnboardingStepPorts(),
    };
}

MeetingTabServices meetingTab()
{
    MeetingTabServices services;
    services.accountEmail = [] { return KeychainHelper::load(u"google_user_email"_s); };
    services.setClipboardText = [](const QString &text) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(text);
    };
    // True reads the PRIMARY selection (text merely selected with the mouse), false the ordinary
    // clipboard.
    services.clipboardText = [](bool selection) {
        return QGuiApplication::clipboard()->text(selection ? QClipboard::Selection : QClipboard::Clipboard);
    };
    services.requestSignIn = [] { NotificationCenter::shared().post(Notifications::signInRequested); };
    services.chooseExportFile = [](const QString &defaultName, std::function<void(const QString &)> done) {
        // The review's and a saved meeting's Export alike. It opens in the documents folder, or
        // the home folder where there is none; the proposed name is a name in it, whatever it
        // holds ("#", "?", spaces). Modeless: the tab stays usable; the dialog deletes itself
        // once answered.
        QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // The platform can name a documents folder that does not exist on disk, hence the check
        // for a real directory as well as for an empty path.
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            folder = QDir::homePath();
        auto *dialog = new QFileDialog(nullptr, u"Export"_s, folder, u"Markdown (*.md);;Text (*.txt)"_s);
        dialog->selectFile(defaultName);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // `done` receives the chosen path, or an empty string when the user cancels, so the caller
        // must take empty as "write nothing". The paths are read here, while the dialog still
        // exists.
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
            const QStringList files = dialog->selectedFiles();
            done(result == QDialog::Accepted && !files.isEmpty() ? files.first() : QString());
        });
        // Returns at once: `done` runs later, from the event loop, so whatever it captures must
        // still be valid then.
        dialog->open();
    };
    services.post = [](const QString &name) { NotificationCenter::shared().post(name); };
    return services;
}

// The closures hold a pointer to `settings`, which must outlive the parts and the engine made from
// them.
ControllerMeetingEngine::Parts meetingEngineParts(Config &settings, NotificationCenter &center)
{
    Config *config = &settings;
    ControllerMeetingEngine::Parts parts;
    parts.controller = &EngineServices::meetingController();
    parts.calendar = &EngineServices::calendarWatcher();
    parts.calls = &EngineServices::callDetector();
    parts.calendarDetection = [config] { return config->calendarMeetingDetection(); };
    // The setting changes in memory first because the save writes what memory holds. If the write
    // fails, `wrote` is false, the setting goes back to false, and only then does `saved` hear
    // false, so a page that reads the setting in its callback sees the final state.
    parts.enableCalendarDetection = [config](std::function<void(bool)> saved) {
        config->setCalendarMeetingDetection(true);
        // A choice the file did not take is taken back, as the page shows it: kept in memory it
        // would be written by the next save of another setting, and act only from the next start.
        config->saveInBackground([config, saved = std::move(saved)](bool wrote) {
            if (!wrote)
                config->setCalendarMeetingDetection(false);
            // An empty std::function throws when called, so a caller that passes no callback is
            // allowed for here.
            if (saved)
                saved(wrote);
        });
    };
    parts.emailRecipients = [config] { return config->meetingEmailRecipients(); };
    parts.setEmailRecipients = [config](const QStringList &recipients, std::function<void(bool)> saved) {
        config->setMeetingEmailRecipients(recipients);
        config->saveInBackground(std::move(saved));
    };
    return parts;
}

} // namespace WindowServices
