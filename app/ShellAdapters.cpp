#include "ShellAdapters.h"

#include "AppLog.h"
#include "AudioRecorder.h"
#include "Config.h"
#include "ContextDictationAdapter.h"
#include "DictationController.h"
#include "FirstRunWindows.h"
#include "GoogleAuthManager.h"
#include "HotkeyListener.h"
#include "InsertionDictationAdapter.h"
#include "LocalTranscriber.h"
#include "MenuBarController.h"
#include "MenuDictationAdapter.h"
#include "OverlayDictationAdapter.h"
#include "OverlayWindow.h"
#include "RecorderDictationAdapter.h"
#include "RewriteDictationAdapter.h"
#include "ScreenTerms.h"
#include "SignInWindowController.h"
#include "SmartRewrite.h"
#include "Sounds.h"
#include "SoundsDictationAdapter.h"
#include "Tasks.h"
#include "TextInsertion.h"
#include "Transcriber.h"
#include "TranscriberDictationAdapter.h"
#include "XInputKeyListener.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QtQml/qqmlextensionplugin.h>

#include <exception>

// The sign-in window's QML lives in the accounts module, linked statically.
Q_IMPORT_QML_PLUGIN(Orvella_AccountsPlugin)

using namespace Qt::StringLiterals;

namespace {

class RecorderAdapter final : public ShellRecorder
{
public:
    RecorderAdapter()
    {
        recorder.setOnSilence([this](double) {
            if (onSilence)
                onSilence();
        });
    }
    bool hasEngine() const override { return recorder.hasEngine(); }
    void prepareEngine() override { recorder.prepareEngine(); }
    void startDeviceMonitoring() override { recorder.startDeviceMonitoring(); }
    AudioRecorder recorder;
};

class OverlayAdapter final : public ShellOverlay
{
public:
    OverlayAdapter()
    {
        overlay.onCancel = [this] {
            if (onCancel)
                onCancel();
        };
    }
    void hide() override { overlay.hide(); }
    OverlayWindow overlay;
};

class HotkeyAdapter final : public ShellHotkeyListener
{
public:
    explicit HotkeyAdapter(const QString &keyName) : listener(keyName)
    {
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
    void rekey(const QString &keyName) override
    {
        listener.keyName = keyName;
        listener.target = HotkeyListener::targetFor(keyName);
        listener.pressed = false;
    }
    HotkeyListener listener;
};

class MenuAdapter final : public ShellMenu
{
public:
    MenuAdapter() : menu(MenuBarController::Sources{.hotkeyDisplayName = HotkeyListener::displayName})
    {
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
    void showIdle() override { menu.updateIcon(0); }
    MenuBarController menu;
};

// The dictation controller behind the delegate's interface, made of adapters over the
// delegate's recorder, pill and menu and over the shared services.
class ControllerDictation final : public ShellDictation
{
public:
    explicit ControllerDictation(DictationController::Ports ports) : controller(std::move(ports)) {}
    void hotkeyPressed() override { controller.hotkeyPressed(); }
    void hotkeyReleased() override { controller.hotkeyReleased(); }
    void activateCommandMode() override { controller.activateCommandMode(); }
    void chordDetected() override { controller.chordDetected(); }
    void overlayDidCancel() override { controller.overlayDidCancel(); }
    bool isRecording() const override { return controller.isRecording(); }
    bool isProcessing() const override { return controller.isProcessing(); }
    DictationController controller;
};

// The sign-in window of the accounts module: Google and Apple through the browser.
class SignInAdapter final : public ShellSignInWindow
{
public:
    void show(std::function<void(const QString &, const QString &)> onLogin,
              std::function<void(bool)> onFinish) override
    {
        controller.show(std::move(onLogin), std::move(onFinish));
    }

    SignInWindowController controller;
};

} // namespace

namespace ShellAdapters {

std::unique_ptr<ShellMenu> makeMenu() { return std::make_unique<MenuAdapter>(); }
std::unique_ptr<ShellRecorder> makeRecorder() { return std::make_unique<RecorderAdapter>(); }
std::unique_ptr<ShellOverlay> makeOverlay() { return std::make_unique<OverlayAdapter>(); }

std::unique_ptr<ShellHotkeyListener> makeHotkeyListener(const QString &keyName)
{
    return std::make_unique<HotkeyAdapter>(keyName);
}

HotkeyListener *hotkeyListener(ShellHotkeyListener *listener)
{
    auto *adapter = dynamic_cast<HotkeyAdapter *>(listener);
    return adapter ? &adapter->listener : nullptr;
}

std::unique_ptr<ShellOnboardingWindow> makeOnboarding() { return std::make_unique<FirstRunOnboardingWindow>(); }
std::unique_ptr<ShellSignInWindow> makeSignInWindow() { return std::make_unique<SignInAdapter>(); }
std::unique_ptr<ShellHomeWindow> makeHomeWindow() { return std::make_unique<FirstRunHomeWindow>(); }

std::unique_ptr<ShellDictation> makeDictation(ShellRecorder *recorder, ShellOverlay *overlay, ShellMenu *menu)
{
    AudioRecorder *audio = audioRecorder(recorder);
    OverlayWindow *pill = overlayWindow(overlay);
    auto *menuAdapter = dynamic_cast<MenuAdapter *>(menu);
    if (!audio || !pill || !menuAdapter)
        throw std::invalid_argument("makeDictation: the delegate's recorder, pill and menu must be the real ones");
    return std::make_unique<ControllerDictation>(DictationController::Ports{
        .recorder = std::make_shared<RecorderDictationAdapter>(*audio),
        .transcriber = std::make_shared<TranscriberDictationAdapter>(Transcriber::shared()),
        .rewriter = std::make_shared<RewriteDictationAdapter>(SmartRewrite::shared()),
        .context = std::make_shared<ContextDictationAdapter>(),
        .insertion = std::make_shared<InsertionDictationAdapter>(),
        .overlay = std::make_shared<OverlayDictationAdapter>(*pill),
        .sounds = std::make_shared<SoundsDictationAdapter>(),
        .menu = std::make_shared<MenuDictationAdapter>(menuAdapter->menu),
    });
}

void connectOutsideClicks(ShellHotkeyListener *listener, ShellOverlay *overlay)
{
    HotkeyListener *keys = hotkeyListener(listener);
    OverlayWindow *pill = overlayWindow(overlay);
    if (!keys || !keys->rawInput() || !pill)
        return;
    // XInput2 reports the pointer in the root window's device pixels; the card's geometry is
    // in Qt's device-independent pixels.
    QObject::connect(keys->rawInput(), &XInputKeyListener::buttonPressed, pill,
                     [pill](int button, QPoint rootPosition) {
                         const QQuickWindow *window = pill->window();
                         const qreal ratio = window ? window->devicePixelRatio() : qApp->devicePixelRatio();
                         pill->handleGlobalButtonPress((QPointF(rootPosition) / ratio).toPoint(), button);
                     });
}

AudioRecorder *audioRecorder(ShellRecorder *recorder)
{
    auto *adapter = dynamic_cast<RecorderAdapter *>(recorder);
    return adapter ? &adapter->recorder : nullptr;
}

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
    // The word lists of the screen terms and the name test, on a task of their own so that the
    // first dictation does not read them on the key-down path nor wait for the model below.
    Tasks::run(ScreenTerms::prepare);
    if (Config::shared().offlineMode()) {
        try {
            LocalTranscriber::shared().setup();
        } catch (const std::exception &) {
            // The cloud transcriber is configured all the same.
        }
    }
    Transcriber::shared().configure();
}

void playSilenceTone()
{
    Sounds::play(Sounds::silenceTone(), 0, 0.06f);
}
bool refreshGoogleToken()
{
    return GoogleAuthManager::shared().refreshAccessTokenIfNeeded();
}

void restorePreviousClipboard()
{
    ::restorePreviousClipboard();
}

} // namespace ShellAdapters
