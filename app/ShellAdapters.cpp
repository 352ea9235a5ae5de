#include "ShellAdapters.h"

#include "AppLog.h"
#include "AudioRecorder.h"
#include "Config.h"
#include "FirstRunWindows.h"
#include "HotkeyListener.h"
#include "LocalTranscriber.h"
#include "MenuBarController.h"
#include "OverlayWindow.h"
#include "Sounds.h"
#include "TextInsertion.h"
#include "Transcriber.h"

#include <exception>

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

// A stand-in until the dictation controller is wired: it keeps set-up's order and state
// without doing anything.
class InertDictation final : public ShellDictation
{
public:
    void hotkeyPressed() override {}
    void hotkeyReleased() override {}
    void activateCommandMode() override {}
    void chordDetected() override {}
    void overlayDidCancel() override {}
    bool isRecording() const override { return false; }
    bool isProcessing() const override { return false; }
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
std::unique_ptr<ShellSignInWindow> makeSignInWindow() { return std::make_unique<FirstRunSignInWindow>(); }
std::unique_ptr<ShellHomeWindow> makeHomeWindow() { return std::make_unique<FirstRunHomeWindow>(); }

std::unique_ptr<ShellDictation> makeDictation(ShellRecorder *, ShellOverlay *, ShellMenu *)
{
    return std::make_unique<InertDictation>();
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
void restorePreviousClipboard()
{
    ::restorePreviousClipboard();
}

} // namespace ShellAdapters
