#include "EngineServices.h"

#include "AtspiWindowTitles.h"
#include "AudioRecorder.h"
#include "BackendClient.h"
#include "Config.h"
#include "DataFolder.h"
#include "DesktopMeetingNotifier.h"
#include "DesktopNotifications.h"
#include "HomeNotices.h"
#include "KeychainHelper.h"
#include "LaunchAtLogin.h"
#include "LeftRecordings.h"
#include "LearnedTerms.h"
#include "MadeForMain.h"
#include "MainThreadQueue.h"
#include "MeetingAutoSend.h"
#include "MeetingEmail.h"
#include "MeetingFile.h"
#include "MeetingModeControllerAdapters.h"
#include "MeetingNotes.h"
#include "ScreenTerms.h"
#include "SetAsideNotifier.h"
#include "SnippetStore.h"
#include "Stats.h"
#include "SystemPermissions.h"
#include "Tasks.h"
#include "VocabularyStore.h"
#include "XInputKeyListener.h"

#include <QDir>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <memory>
#include <span>

using namespace Qt::StringLiterals;

namespace {

// The settings panels of the desktops that have one for each permission.
bool launchSettingsPanel(RegrantView::Permission permission)
{
    const bool ax = permission == RegrantView::Permission::Accessibility;
    struct Panel { QString program; QStringList arguments; };
    const QList<Panel> panels = {
        {u"gnome-control-center"_s, {ax ? u"universal-access"_s : u"sound"_s}},
        {u"systemsettings"_s, {ax ? u"kcm_access"_s : u"kcm_pulseaudio"_s}},
        {u"pavucontrol"_s, {u"--tab=4"_s}},
    };
    for (const Panel &panel : panels) {
        if (ax && panel.program == u"pavucontrol"_s)
            continue;
        const QString path = QStandardPaths::findExecutable(panel.program);
        if (!path.isEmpty() && QProcess::startDetached(path, panel.arguments))
            return true;
    }
    return false;
}

// The user's own addresses in the keyring: the signed-in account's and the contact e-mail.
QStringList keyringEmails()
{
    QStringList emails;
    for (const QString &key : {u"google_user_email"_s, u"contact_email"_s}) {
        if (const auto value = KeychainHelper::load(key); value && !value->trimmed().isEmpty())
            emails << value->trimmed();
    }
    return emails;
}

} // namespace

namespace EngineServices {

// --- The program's instances ------------------------------------------------------------------

MeetingModeController &meetingController()
{
    static MeetingModeController *instance = madeForMain(new MeetingModeController(meetingPorts()));
    return *instance;
}

MeetingAutoSend &meetingAutoSend()
{
    static MeetingAutoSend *instance = [] {
        MeetingAutoSend::Params params;
        params.currentMail = [] {
            const MeetingModeController &controller = meetingController();
            return MeetingAutoSend::mailOf(controller.record(), controller.additionalRecipients());
        };
        params.hasAccount = [] {
            const std::optional<QString> email = KeychainHelper::load(u"google_user_email"_s);
            return email && !email->isEmpty();
        };
        params.send = [](const MeetingAutoSend::Mail &mail) {
            return MeetingEmail(meetingEmail())
                .sendEnhancedNotesEmail(mail.notes, mail.subject, mail.meetingDate, mail.duration, mail.userNotes,
                                        mail.recipients);
        };
        return new MeetingAutoSend(std::move(params)); // never released
    }();
    return *instance;
}

CalendarMeetingWatcher &calendarWatcher()
{
    static CalendarMeetingWatcher *instance =
        madeForMain(new CalendarMeetingWatcher(calendarWatcherEnvironment(&callDetector().promptGate())));
    return *instance;
}

CallDetector &callDetector()
{
    static CallDetector *instance = madeForMain(new CallDetector(callDetectorEnvironment()));
    return *instance;
}

void tell(const QString &summary, const QString &body)
{
    // Made on first use on the main thread; lives until the process ends.
    static DesktopNotifications *notifications = new DesktopNotifications;
    DesktopNotifications::Request request;
    request.appIcon = u"orvella"_s;
    request.summary = summary;
    request.body = body;
    request.hints.insert(u"desktop-entry"_s, u"orvella"_s);
    // Without a notification server the main window shows it.
    notifications->notify(request, [summary, body](uint id) {
        if (id == 0)
            SetAsideNotifier::unheard().post({.summary = summary, .body = body});
    });
}

// --- What each is made of ---------------------------------------------------------------------

DictationController::Environment dictationEnvironment(std::function<bool()> meetingActive)
{
    // The stores grow with the user's words: naming them here reads nothing, each reads its file
    // on a task of its own (a dictation that comes first waits for it on its task). The
    // vocabulary's match index is built on a task too, so that the first dictation does not.
    runTracedTask([] { VocabularyStore::shared().prepareIndex(); });
    DictationController::Environment env;
    env.meetingActive = std::move(meetingActive);
    env.sendEvent = [](const QString &name) { BackendClient::shared().sendEvent(name); };
    env.syncStats = [] { BackendClient::shared().syncStats(); };
    env.englishWords = [] { return ScreenTerms::englishEmbedding(); };
    env.tell = &tell;
    env.failedRecordingsFolder = DataFolder::filePath(u"failed_recordings"_s);
    env.vocabulary = &VocabularyStore::shared();
    env.snippets = &SnippetStore::shared();
    env.learnedTerms = &LearnedTerms::shared();
    env.readKeysSoFar = [] { XInputKeyListener::readRunningSoFar(); }; // the hotkey listener's
    // Tests on a busy machine, where a dictation takes longer than a user's, set a longer window.
    bool ok = false;
    if (const int window = qEnvironmentVariableIntValue("ORVELLA_CORRECTION_WINDOW_MS", &ok); ok && window > 0)
        env.correctionWindow = std::chrono::milliseconds(window);
    return env;
}

MeetingModeController::Ports meetingPorts()
{
    MeetingModeController::Ports ports;
    ports.clock = std::make_shared<QtMeetingClock>();
    // A meeting's chunks and their upload copies have a folder of their own, where a program
    // that ended leaves them for the next start to keep with their meetings.
    const QString chunks = LeftRecordings::meetingChunkFolder(DataFolder::privateTempDir());
    ports.transcriber = std::make_shared<SharedChunkTranscriber>(chunks);
    ports.statistics = std::make_shared<StatsMeetingStatistics>();
    ports.callAudio = std::make_shared<PulseCallAudioSystem>();
    ports.segmentFeatures = voiceProfileFeatures();
    ports.notifier.refreshCallDetection = [] { callDetector().refresh(); };
    ports.notifier.liveCall = [] { return callDetector().liveCall(); };
    ports.notifier.writeNotes = [](const MeetingRecord &record,
                                   std::function<void(std::optional<EnhancedMeetingNotes>)> done) {
        MeetingNotes::requestForFinishedMeeting(record, &meetingController(), std::move(done));
    };
    ports.notifier.refineNotes = [](const QString &instruction, const EnhancedMeetingNotes &notes,
                                    const QString &transcript, const QString &subject,
                                    std::function<void(std::optional<EnhancedMeetingNotes>)> done) {
        runTask([instruction, notes, transcript, subject] {
                    return MeetingNotes::Writer().refine(instruction, notes, transcript, subject);
                },
                &meetingController(), std::move(done));
    };
    ports.notifier.startAutoSend = [] { meetingAutoSend().start(); };
    ports.notifier.cancelAutoSend = [] { meetingAutoSend().cancel(); };
    ports.notifier.clearAutoSend = [] { meetingAutoSend().clearForNewMeeting(); };
    ports.notifier.tell = &tell;
    ports.meetingsDirectory = MeetingFile::meetingsDirectory();
    ports.chunkDirectory = chunks;
    ports.leftChunks = &LeftRecordings::takeMeetingChunks;
    ports.writeWAV = [](std::span<const float> samples, const QString &path, double sampleRate) {
        // The private temporary folder may have been emptied since (a tmp cleaner).
        return DataFolder::ensureFolderFor(path) && AudioRecorder::writeWAV(samples, path, sampleRate);
    };
    ports.resample = &AudioRecorder::resample;
    ports.loadMeetingSource = [] { return Config::shared().meetingSource(); };
    ports.saveMeetingSource = [](const QString &source, std::function<void(bool)> saved) {
        Config::shared().setMeetingSource(source);
        Config::shared().saveInBackground(std::move(saved));
    };
    ports.meetingEmailRecipients = [] { return Config::shared().meetingEmailRecipients(); };
    return ports;
}

CalendarMeetingWatcher::Environment calendarWatcherEnvironment(MeetingPromptGate *promptGate)
{
    CalendarMeetingWatcher::Environment env;
    env.store = std::make_shared<IcsEventStore>(calendarStore());
    env.notifier = std::make_shared<DesktopMeetingNotifier>();
    env.promptGate = promptGate;
    env.detectionEnabled = [] { return Config::shared().calendarMeetingDetection(); };
    env.autoStart = [] { return Config::shared().autoStartCalendarMeetings(); };
    return env;
}

IcsEventStore::Environment calendarStore()
{
    IcsEventStore::Environment env;
    env.folders = {QDir::homePath() + u"/.murmo/calendars"_s,
                   QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/evolution/calendar"_s};
    env.userEmails = keyringEmails;
    return env;
}

CallDetector::Environment callDetectorEnvironment()
{
    CallDetector::Environment env;
    env.evidence = std::make_shared<SystemCallEvidence>(callEvidence());
    env.activity = std::make_shared<SoundServerCallActivity>();
    env.callDetectionEnabled = [] { return Config::shared().callDetection(); };
    return env;
}

SystemCallEvidence::Environment callEvidence()
{
    // A program's identity does not change while it runs: it is looked up once per process and
    // window class (the look-up reads /proc and costs more than the X reads). gather() never
    // runs twice at once, so the cache needs no lock.
    auto known = std::make_shared<QHash<QString, QString>>();
    SystemCallEvidence::Environment env;
    env.windows = [known] { return SystemCallEvidence::x11Windows(known.get()); };
    env.audioProcesses = &SystemCallEvidence::soundServerProcesses;
    env.accessibleTitles = &AtspiWindowTitles::forProcesses;
    return env;
}

RegrantView::Environment regrant(std::function<void(std::function<void()>)> whenNoCard)
{
    RegrantView::Environment env;
    env.accessibilityTrusted = [] { return SystemPermissions::accessibilityTrusted(); };
    env.microphoneGranted = [] { return SystemPermissions::microphoneGranted(); };
    // Desktop entries survive a rename, and one the user switched off stays off: the entry is
    // only written where it is missing.
    env.reregisterLaunchAtLogin = [] { LaunchAtLogin::registerIfMissing(LaunchAtLogin::entryProgram()); };
    env.openSettings = launchSettingsPanel;
    env.whenNoCard = std::move(whenNoCard);
    return env;
}

MeetingEmail::Params meetingEmail()
{
    return {
        .accountEmail = [] { return KeychainHelper::load(u"google_user_email"_s); },
        .backendToken = [] { return KeychainHelper::load(u"backend_token"_s); },
        .post =
            [](const QString &path, const nlohmann::json &body, const QString &token) {
                return BackendClient::shared().request(u"POST"_s, path, body, token);
            },
        .model = MeetingNotesModelClient(),
    };
}

WelcomeBack::Sources welcomeBack()
{
    WelcomeBack::Sources sources;
    sources.keychainLoad = [](const QString &key) { return KeychainHelper::load(key); };
    sources.week = [](const QDateTime &now) {
        const std::vector<Stats::Day> days = Stats::days(now);
        WelcomeBack::Week week;
        for (const Stats::Day &day : days)
            week.words += day.words;
        week.minutesSaved = qint64(std::round(Stats::minutesSaved(days)));
        week.streak = Stats::streak(now);
        return week;
    };
    return sources;
}

} // namespace EngineServices
