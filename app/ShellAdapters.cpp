/*
 * Wraps the program's windows, listeners and services in the Shell interfaces the delegate works
 * with, each given out by a make function. Calls go down to the wrapped object; its events come
 * back through lambdas that look up the delegate's callback when the event fires, so a callback
 * may be set late, replaced or left empty. Some adapters own what they wrap, others borrow an
 * object from EngineServices. makeDictation() and connectOutsideClicks() need the concrete objects
 * and get them by dynamic_cast, so they work only with adapters made here.
 */
#include "ShellAdapters.h"

#include "AppLog.h"
#include "AudioRecorder.h"
#include "AutoUpdater.h"
#include "CalendarMeetingWatcher.h"
#include "CallDetector.h"
#include "CallPromptWindow.h"
#include "Config.h"
#include "ContextDictationAdapter.h"
#include "DictationController.h"
#include "EngineServices.h"
#include "GoogleAuthManager.h"
#include "HomeWindowController.h"
#include "HotkeyListener.h"
#include "InsertionDictationAdapter.h"
#include "LocalTranscriber.h"
#include "MenuBarController.h"
#include "MenuDictationAdapter.h"
#include "MeetingModeController.h"
#include "MeetingModeControllerAdapters.h"
#include "OnboardingWindowController.h"
#include "OverlayDictationAdapter.h"
#include "OverlayWindow.h"
#include "RecorderDictationAdapter.h"
#include "RewriteDictationAdapter.h"
#include "SignInProviders.h"
#include "SignInWindowController.h"
#include "SmartRewrite.h"
#include "SoundServer.h"
#include "Sounds.h"
#include "SoundsDictationAdapter.h"
#include "Tasks.h"
#include "TextInsertion.h"
#include "Transcriber.h"
#include "TranscriberDictationAdapter.h"
#include "TrayHostWatch.h"
#include "UiEngine.h"
#include "WindowServices.h"
#include "XInputKeyListener.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>

#include <chrono>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

// Owns the microphone recorder. The member is public so that audioRecorder() can lend it to the
// dictation and to meeting mode, which then work on the same recorder as the delegate.
class RecorderAdapter final : public ShellRecorder
{
public:
    RecorderAdapter()
    {
        // The recorder's argument is dropped, since the delegate's callback takes none.
        recorder.setOnSilence([this](double) {
            if (onSilence)
                onSilence();
        });
    }
    bool hasEngine() const override { return recorder.hasEngine(); }
    void releaseMicrophone() override { recorder.releaseMicrophone(); }
    void prepareEngine() override { recorder.prepareEngineInBackground(); }
    void startDeviceMonitoring() override { recorder.startDeviceMonitoring(); }
    // Initialized before the constructor's body runs, so the recorder is there when the silence
    // callback is set on it.
    AudioRecorder recorder{{.devices = SoundServer::backend()->inputDevices(),
                            .idleWindowMs = idleWindowMs(),
                            .tell = &EngineServices::tell}};

private:
    // Tests that need the microphone closed again set a shorter idle window than a minute.
    static int idleWindowMs()
    {
        // A value that is unset, not a number, zero or negative falls back to the recorder's own
        // delay: "500" gives 500 ms, "0" and "abc" give idleStopDelayMs.
        bool ok = false;
        const int window = qEnvironmentVariableIntValue("ORVELLA_MICROPHONE_IDLE_MS", &ok);
        return ok && window > 0 ? window : AudioRecorder::idleStopDelayMs;
    }
};

// Owns the overlay window. overlayWindow() lends it to the dictation and to the outside-click
// connection, so both must be done with it before this adapter goes.
class OverlayAdapter final : public ShellOverlay
{
public:
    OverlayAdapter()
    {
        overlay.onCancel = [this] {
            if (onCancel)
                onCancel();
        };
        // Read from Config each time the overlay asks, so a changed setting needs no message to
        // the overlay.
        overlay.settings = [] {
            const Config &config = Config::shared();
            return OverlayWindow::Settings{config.showAppInPill(), config.offlineMode(), config.language()};
        };
    }
    void hide() override { overlay.hide(); }
    void showMeeting() override { overlay.showMeeting(); }
    void updateMeetingTime(double elapsedSeconds) override { overlay.updateMeetingTime(elapsedSeconds); }
    void updateMeetingRecording(bool recording) override { overlay.setMeetingRecording(recording); }
    void showSavingMeeting() override { overlay.showSavingMeeting(); }
    OverlayWindow overlay;
};

// Owns the key listener and hands its five events to the delegate's callbacks of the same names.
class HotkeyAdapter final : public ShellHotkeyListener
{
public:
    explicit HotkeyAdapter(const QString &keyName) : listener(keyName)
    {
        // Takes a pointer to the member, not the callback's present value: these lines run before
        // the delegate can have set anything. The returned lambda captures the pointer by copy, so
        // it stays valid after the constructor has ended, and it reads the member at each event.
        auto forward = [this](std::function<void()> ShellHotkeyListener::*callback) {
            return [this, callback] {
                if (this->*callback)
                    (this->*callback)();
            };
        };
        listener.onPress = forward(&ShellHotkeyListener::onPress);
        listener.onRelease = forward(&ShellHotkeyListener::onRelease);
        listener.onCommandActivated = forward(&ShellHotkeyListener::onCommandActivated);
        listener.onCommandRelease = forward(&ShellHotkeyListener::onCommandRelease);
        listener.onChordDetected = forward(&ShellHotkeyListener::onChordDetected);
    }
    void start() override { listener.start(); }
    void stop() override { listener.stop(); }
    // Changes the key of the existing listener in place, so its callbacks and whatever is
    // connected to it stay as they are.
    void rekey(const QString &keyName) override
    {
        listener.keyName = keyName;
        // The target is derived from the name, so the two must change together.
        listener.target = HotkeyListener::targetFor(keyName);
        // Forgets a hold of the old key, which would otherwise be taken for a hold of the new one.
        listener.pressed = false;
    }
    HotkeyListener listener;
};

// The tray icon is in a tray host: the main window then offers no quit of its own.
bool trayIconShown = false;

// How long set-up waits for a tray host before the main window stands in for the tray. At
// login: ORVELLA_TRAY_WAIT_MS, else 10 s, time for a panel that starts beside this program.
// Started by hand the desktop's panel runs already: its first answer decides, and at most a
// second goes by.
std::chrono::milliseconds trayHostWait(LaunchKind launch)
{
    if (launch == LaunchKind::ByHand)
        return std::chrono::milliseconds(1000);
    // Zero is accepted here, unlike for the microphone's idle window, and gives a bound of no
    // wait. Unset, not a number or negative gives 10,000 ms.
    bool ok = false;
    const int set = qEnvironmentVariableIntValue("ORVELLA_TRAY_WAIT_MS", &ok);
    return std::chrono::milliseconds(ok && set >= 0 ? set : 10'000);
}

// What the tray menu reads: the hotkey's label and the program's one meeting controller, the
// one the delegate starts and stops (makeMeeting()), so that a running meeting shows its line
// and "Stop Meeting Mode".
MenuBarController::Sources menuSources()
{
    // The lambdas ask the controller each time the menu reads them, so nothing here has to be
    // refreshed when a meeting starts or ends. The elapsed time is cut to whole seconds: 59.9
    // becomes 59.
    return {
        .hotkeyDisplayName = HotkeyListener::displayName,
        .meetingActive = [] { return EngineServices::meetingController().isActive(); },
        .meetingElapsedSecs = [] { return qint64(EngineServices::meetingController().elapsedTime()); },
        .meetingSegments = [] { return qint64(EngineServices::meetingController().segments().size()); },
    };
}

// Owns both the tray menu and the watch for a tray host. The menu object exists from the start and
// can be rebuilt or given an icon state before any icon is shown.
class MenuAdapter final : public ShellMenu
{
public:
    // The icon is made once a tray host is known (TrayHostWatch.h), then or later.
    MenuAdapter()
        : menu(menuSources(), /*showTray=*/false)
    {
        // Either a host is there now, or the icon waits for the watch's signal. The menu is the
        // connection's context, so the connection ends with the menu.
        if (trayHosts.present())
            showIcon();
        else
            QObject::connect(&trayHosts, &TrayHostWatch::appeared, &menu, [this] { showIcon(); });
        // The same late look-up as in HotkeyAdapter, here over the menu's callbacks.
        auto forward = [this](std::function<void()> ShellMenu::*callback) {
            return [this, callback] {
                if (this->*callback)
                    (this->*callback)();
            };
        };
        menu.onShowHistory = forward(&ShellMenu::onShowHistory);
        menu.onToggleMeeting = forward(&ShellMenu::onToggleMeeting);
        menu.onQuit = forward(&ShellMenu::onQuit);
    }
    void rebuildMenu() override { menu.rebuildMenu(); }
    // Icon states are plain numbers: 0 for idle here, 3 for a meeting below. The dictation sets
    // its own states on this same menu through MenuDictationAdapter.
    void showIdle() override { menu.updateIcon(0); }
    void showMeetingIcon() override { menu.updateIcon(3); }
    void whenTrayKnown(LaunchKind launch, std::function<void(bool)> known) override
    {
        // Started by hand, the first answer settles it, within 1,000 ms at most. At login a host
        // that is missing now may still be starting, so the whole bound is allowed for it.
        const auto settle = launch == LaunchKind::ByHand ? TrayHostWatch::Settle::AtFirstAnswer
                                                         : TrayHostWatch::Settle::AtTheBound;
        trayHosts.whenKnown(trayHostWait(launch), std::move(known), settle);
    }
    // Sets the flag along with the icon, because the main window's trayShown reads the flag.
    // Nothing resets it, so it holds for the rest of the run.
    void showIcon()
    {
        menu.showTrayIcon();
        trayIconShown = true;
    }
    // Declared before the menu, so it is built first and destroyed last. The constructor's body
    // uses both.
    TrayHostWatch trayHosts;
    MenuBarController menu;
};

// The dictation controller behind the delegate's interface, made of adapters over the
// delegate's recorder, pill and menu and over the shared services.
class ControllerDictation final : public ShellDictation
{
public:
    // Takes over the ports and the environment. Those made by makeDictation() refer to the
    // delegate's recorder, pill and menu, which must therefore outlive this object.
    ControllerDictation(DictationController::Ports ports, DictationController::Environment environment)
        : controller(std::move(ports), std::move(environment))
    {
    }
    void hotkeyPressed() override { controller.hotkeyPressed(); }
    void hotkeyReleased() override { controller.hotkeyReleased(); }
    void activateCommandMode() override { controller.activateCommandMode(); }
    void chordDetected() override { controller.chordDetected(); }
    void overlayDidCancel() override { controller.overlayDidCancel(); }
    bool isRecording() const override { return controller.isRecording(); }
    bool isProcessing() const override { return controller.isProcessing(); }
    void endSession(SessionEnd why) override { controller.endSession(why); }
    DictationController controller;
};

// The onboarding and main windows of ui/.
class OnboardingAdapter final : public ShellOnboardingWindow
{
public:
    void show(int initialStep, bool voiceProfileOnly, bool skipLogin, LoginCallback onLogin,
              std::function<void()> onFinish) override
    {
        controller.show(initialStep, voiceProfileOnly, skipLogin, std::move(onLogin), std::move(onFinish));
    }
    void raise() override { controller.raise(); }

    // Static because it runs while the controller member is being initialized, when the adapter is
    // not complete yet.
    static OnboardingWindowController::Params params()
    {
        OnboardingWindowController::Params params;
        params.services = WindowServices::onboarding();
        return params;
    }
    OnboardingWindowController controller{params()};
};

// Owns the main window's controller. Its start and stop buttons reach the delegate through
// callbacks set in the constructor; quit and voice-profile set-up go through the services instead,
// which the controller takes when it is built.
class HomeAdapter final : public ShellHomeWindow
{
public:
    // The adapter is still under construction when its pointer is passed. That works because
    // homeServices() only stores the pointer in lambdas and does not read through it.
    HomeAdapter() : controller(homeServices(this))
    {
        // The delegate sets (and may replace) this adapter's callbacks; the window's buttons
        // run them as they are when pressed. The adapter owns the controller.
        controller.onStartMeeting = [this] {
            if (onStartMeeting)
                onStartMeeting();
        };
        controller.onStopMeeting = [this] {
            if (onStopMeeting)
                onStopMeeting();
        };
    }
    void show(Tab tab, Activation activation) override
    {
        // Tab has a None that HomeTab lacks, so pages are counted from Dashboard: Dashboard gives
        // 0, the tab after it 1. The two enums must keep their pages in the same order. None
        // leaves the page empty, and the controller is told of no particular one.
        std::optional<HomeTab> page;
        if (tab != Tab::None)
            page = HomeTab(int(tab) - int(Tab::Dashboard));
        controller.show(page, activation);
    }
    void close() override { controller.close(); }

    static HomeServices homeServices(HomeAdapter *adapter)
    {
        // Starts from the common window services and fills in those that need the updater, the
        // local transcriber, the delegate or the tray.
        HomeServices services = WindowServices::home();
        services.checkForUpdates = [] { AutoUpdater::shared().checkForUpdates(); };
        services.onDeviceSetupError = [] { return LocalTranscriber::shared().lastSetupError(); };
        // The delegate's, as they are when the button is pressed.
        services.openVoiceProfileSetup = [adapter](std::function<void()> finished) {
            // The finished callback is handed to the delegate, which has to run it; with no
            // delegate callback set, the button does nothing.
            if (adapter->onOpenVoiceProfileSetup)
                adapter->onOpenVoiceProfileSetup(std::move(finished));
        };
        services.quit = [adapter] {
            if (adapter->onQuit)
                adapter->onQuit();
        };
        // Not Qt's own test, which would fix the kind of tray icon before a host is known.
        services.trayShown = [] { return trayIconShown; };
        return services;
    }

    HomeWindowController controller;
};

// The sign-in window of ui/signin: Google and Apple through the browser.
class SignInAdapter final : public ShellSignInWindow
{
public:
    // Both callbacks are moved on to the controller, so the adapter keeps no sign-in state of its
    // own.
    void show(std::function<void(const QString &, const QString &)> onLogin,
              std::function<void(bool)> onFinish) override
    {
        controller.show(std::move(onLogin), std::move(onFinish));
    }

    SignInWindowController controller{SignInProviders::shared()};
};

// Puts a meeting controller behind the delegate's interface. The controller is borrowed, not
// owned, and must outlive the adapter; what the adapter adds is the choice of microphone and the
// wantsCalls() rule.
class MeetingAdapter final : public ShellMeeting
{
public:
    MeetingAdapter(MeetingModeController &controller, ShellAdapters::MicrophoneFor microphoneFor)
        : controller(controller), microphoneFor(std::move(microphoneFor))
    {
    }
    bool isActive() const override { return controller.isActive(); }
    void start(ShellRecorder *recorder) override
    {
        // Turns the delegate's recorder into the microphone that the controller takes. This comes
        // before the start, so without a microphone the controller is left untouched and the
        // reason is logged.
        auto microphone = microphoneFor(recorder);
        if (!microphone) {
            appLog(u"[Murmo] Meeting mode needs the microphone recorder"_s);
            return;
        }
        controller.start(std::move(microphone));
    }
    void stop() override { controller.stop(); }
    void handleCallAppDetected(CallApp app) override { controller.handleCallAppDetected(app); }
    double elapsedTime() const override { return controller.elapsedTime(); }
    bool isHearing() const override { return controller.isHearing(); }
    void setPendingCallApp(std::optional<CallApp> app) override { controller.setPendingCallApp(app); }
    QString subject() const override { return controller.subject(); }
    void setSubject(const QString &subject) override { controller.setSubject(subject); }
    void clearSegments() override { controller.clearSegments(); }
    std::optional<CallApp> attachedApp() const override { return controller.attachedApp(); }
    std::optional<CallApp> wantedApp() const override { return controller.wantedApp(); }
    bool wantsCalls() const override
    {
        // Both halves are needed: without a running meeting the source does not count, and a
        // meeting recorded in person has no call to follow.
        return controller.isActive() && controller.recordFrom().kind() != MeetingSource::Kind::inPerson;
    }
    void settleBeforeExit(int waitMs) override { controller.settleBeforeExit(waitMs); }

    MeetingModeController &controller;
    ShellAdapters::MicrophoneFor microphoneFor;
};

// The program's one detector; the adapter lends it the delegate's callbacks.
class CallDetectorAdapter final : public ShellCallDetector
{
public:
    CallDetectorAdapter()
    {
        // Set on the shared detector, so these lambdas, which hold this adapter, must be taken off
        // again in the destructor.
        detector.onCallStarted = [this](CallApp app) {
            if (onCallStarted)
                onCallStarted(app);
        };
        detector.onCallEnded = [this](CallApp app) {
            if (onCallEnded)
                onCallEnded(app);
        };
    }
    ~CallDetectorAdapter() override
    {
        // The detector lives on after the adapter. A call that started or ended later would
        // otherwise run a lambda whose adapter is gone.
        detector.onCallStarted = nullptr;
        detector.onCallEnded = nullptr;
    }
    void setMeetingWantsCalls(std::function<bool()> wants) override { detector.setMeetingWantsCalls(std::move(wants)); }
    void refresh() override { detector.refresh(); }
    // Asks the detector's own gate with the present time, so the adapter keeps no record of
    // prompts itself.
    bool allowPrompt() override { return detector.promptGate().allowPrompt(QDateTime::currentDateTime()); }

    CallDetector &detector = EngineServices::callDetector();
};

// Lends the shared calendar watcher the delegate's callbacks for as long as the adapter lives, in
// the same way as CallDetectorAdapter does for calls.
class CalendarWatcherAdapter final : public ShellCalendarWatcher
{
public:
    CalendarWatcherAdapter()
    {
        // As in HotkeyAdapter, but the event's title is passed along to the callback.
        auto forward = [this](std::function<void(const QString &)> ShellCalendarWatcher::*callback) {
            return [this, callback](const QString &title) {
                if (this->*callback)
                    (this->*callback)(title);
            };
        };
        watcher.onAutoStartMeeting = forward(&ShellCalendarWatcher::onAutoStartMeeting);
        watcher.onPromptAccepted = forward(&ShellCalendarWatcher::onPromptAccepted);
        watcher.onOpenMeetingTab = forward(&ShellCalendarWatcher::onOpenMeetingTab);
    }
    ~CalendarWatcherAdapter() override
    {
        // The watcher is shared and outlives the adapter, so the lambdas that hold the adapter
        // must not stay on it.
        watcher.onAutoStartMeeting = nullptr;
        watcher.onPromptAccepted = nullptr;
        watcher.onOpenMeetingTab = nullptr;
    }
    void setMeetingActiveProbe(std::function<bool()> probe) override { watcher.setMeetingActiveProbe(std::move(probe)); }
    void start() override { watcher.start(); }

    CalendarMeetingWatcher &watcher = EngineServices::calendarWatcher();
};

// Owns the prompt window for both ends of a call. The action to run is given anew with each
// prompt, so there is no lasting callback to set.
class CallPromptAdapter final : public ShellCallPrompt
{
public:
    void showCallStarted(CallApp app, std::function<void()> onRecord) override
    {
        window.showCallStarted(app, std::move(onRecord));
    }
    void showCallEnded(CallApp app, std::function<void()> onOpen) override
    {
        window.showCallEnded(app, std::move(onOpen));
    }
    void hide() override { window.hide(); }

    CallPromptWindow window;
};

} // namespace

namespace ShellAdapters {

// Making the menu may already show the tray icon, if a host is present at that moment.
std::unique_ptr<ShellMenu> makeMenu() { return std::make_unique<MenuAdapter>(); }
std::unique_ptr<ShellRecorder> makeRecorder() { return std::make_unique<RecorderAdapter>(); }
std::unique_ptr<ShellOverlay> makeOverlay() { return std::make_unique<OverlayAdapter>(); }

std::unique_ptr<ShellHotkeyListener> makeHotkeyListener(const QString &keyName)
{
    return std::make_unique<HotkeyAdapter>(keyName);
}

// Gives null for a null pointer and for a listener of another kind, so callers must test the
// result. The listener still belongs to the adapter and is valid only as long as it is.
HotkeyListener *hotkeyListener(ShellHotkeyListener *listener)
{
    auto *adapter = dynamic_cast<HotkeyAdapter *>(listener);
    return adapter ? &adapter->listener : nullptr;
}

std::unique_ptr<ShellOnboardingWindow> makeOnboarding() { return std::make_unique<OnboardingAdapter>(); }
std::unique_ptr<ShellSignInWindow> makeSignInWindow() { return std::make_unique<SignInAdapter>(); }
std::unique_ptr<ShellHomeWindow> makeHomeWindow() { return std::make_unique<HomeAdapter>(); }

std::unique_ptr<ShellMeeting> makeMeeting(MeetingModeController &controller, MicrophoneFor microphoneFor)
{
    // An empty function selects the usual source: the recorder inside the delegate's adapter,
    // wrapped as a meeting microphone. A recorder of another kind gives null, which
    // MeetingAdapter::start() answers by not starting. The wrapper is built on the delegate's
    // recorder itself, not on a second one.
    if (!microphoneFor)
        microphoneFor = [](ShellRecorder *recorder) -> std::shared_ptr<MeetingMicrophone> {
            AudioRecorder *audio = audioRecorder(recorder);
            return audio ? std::make_shared<RecorderMicrophone>(*audio) : nullptr;
        };
    return std::make_unique<MeetingAdapter>(controller, std::move(microphoneFor));
}

// Uses the controller that menuSources() also reads, so the tray menu shows the meeting that the
// delegate runs.
std::unique_ptr<ShellMeeting> makeMeeting() { return makeMeeting(EngineServices::meetingController()); }
std::unique_ptr<ShellCallDetector> makeCallDetector() { return std::make_unique<CallDetectorAdapter>(); }
std::unique_ptr<ShellCalendarWatcher> makeCalendarWatcher() { return std::make_unique<CalendarWatcherAdapter>(); }
std::unique_ptr<ShellCallPrompt> makeCallPrompt() { return std::make_unique<CallPromptAdapter>(); }

std::unique_ptr<ShellDictation> makeDictation(ShellRecorder *recorder, ShellOverlay *overlay, ShellMenu *menu,
                                              std::function<bool()> meetingActive)
{
    // The three look-ups give null for anything not made by this namespace's make functions, null
    // arguments included.
    AudioRecorder *audio = audioRecorder(recorder);
    OverlayWindow *pill = overlayWindow(overlay);
    auto *menuAdapter = dynamic_cast<MenuAdapter *>(menu);
    // The dictation's adapters are built on references, so there is nothing to fall back to; the
    // call ends here, before any of them is made.
    if (!audio || !pill || !menuAdapter)
        throw std::invalid_argument("makeDictation: the delegate's recorder, pill and menu must be the real ones");
    // The controller shares ownership of the adapters, but the recorder, pill and menu inside them
    // are only referred to. The delegate must destroy the dictation before those three.
    return std::make_unique<ControllerDictation>(DictationController::Ports{
        .recorder = std::make_shared<RecorderDictationAdapter>(*audio),
        .transcriber = std::make_shared<TranscriberDictationAdapter>(Transcriber::shared()),
        .rewriter = std::make_shared<RewriteDictationAdapter>(SmartRewrite::shared()),
        .context = std::make_shared<ContextDictationAdapter>(),
        .insertion = std::make_shared<InsertionDictationAdapter>(),
        .overlay = std::make_shared<OverlayDictationAdapter>(*pill),
        .sounds = std::make_shared<SoundsDictationAdapter>(),
        .menu = std::make_shared<MenuDictationAdapter>(menuAdapter->menu),
    }, EngineServices::dictationEnvironment(std::move(meetingActive)));
}

void connectOutsideClicks(ShellHotkeyListener *listener, ShellOverlay *overlay)
{
    // The raw input must be there at the time of this call, since a later one is not picked up;
    // without it, outside clicks are simply not reported. Call once: each call adds another
    // connection, and one press would be handled twice. The pill is the context, so the connection
    // ends with it.
    HotkeyListener *keys = hotkeyListener(listener);
    OverlayWindow *pill = overlayWindow(overlay);
    if (!keys || !keys->rawInput() || !pill)
        return;
    // XInput2 reports the pointer in the root window's device pixels; the card's geometry is
    // in Qt's device-independent pixels.
    QObject::connect(keys->rawInput(), &XInputKeyListener::buttonPressed, pill,
                     [pill](int button, QPoint rootPosition) {
                         // Read at each press, because the window may not exist yet or may have
                         // moved to a screen with another ratio. The application's ratio stands in
                         // when there is no window. With a ratio of 2, a press at (3000, 1500)
                         // becomes (1500, 750); fractions are rounded to the nearest whole pixel.
                         const QQuickWindow *window = pill->window();
                         const qreal ratio = window ? window->devicePixelRatio() : qApp->devicePixelRatio();
                         pill->handleGlobalButtonPress((QPointF(rootPosition) / ratio).toPoint(), button);
                     });
}

// Lends out the recorder inside the adapter, or null when the pointer is null or of another kind.
// Ownership stays with the adapter.
AudioRecorder *audioRecorder(ShellRecorder *recorder)
{
    auto *adapter = dynamic_cast<RecorderAdapter *>(recorder);
    return adapter ? &adapter->recorder : nullptr;
}

// The same for the overlay window: null unless the overlay was made here, and never the caller's
// to delete.
OverlayWindow *overlayWindow(ShellOverlay *overlay)
{
    auto *adapter = dynamic_cast<OverlayAdapter *>(overlay);
    return adapter ? &adapter->overlay : nullptr;
}

QString hotkeyDisplayName(const QString &keyName)
{
    return HotkeyListener::displayName(keyName);
}

void warmUp()
{
    // The interface sounds' stream, open before the first press: its sound then leaves at once.
    Sounds::prepare();
    // Then what the windows of a launch (the welcome-back card) draw with.
    UiEngine::warmUp();
    // The word lists of the screen terms and the name test are read by the first dictation, on
    // a task, not here: a launch that is never dictated into does not pay for them.
    if (Config::shared().offlineMode()) {
        try {
            LocalTranscriber::shared().setup();
        } catch (const std::exception &) {
            // The cloud transcriber is configured all the same.
        }
    }
    // Runs in both modes, after the local set-up has been tried and even when that ended in a
    // standard exception.
    Transcriber::shared().configure();
}

void playSilenceTone()
{
    // The last argument is the volume, where the onboarding's end sound passes the scheme's
    // endVol; this tone has a fixed one of 0.06.
    Sounds::play(Sounds::silenceTone(), 0, 0.06f);
}
bool refreshGoogleToken()
{
    return GoogleAuthManager::shared().refreshAccessTokenIfNeeded();
}

// The leading :: in the body selects the global function. Without it the name would find this
// function, which would call itself without end.
void restorePreviousClipboard()
{
    ::restorePreviousClipboard();
}

} // namespace ShellAdapters
