#pragma once

#include <QString>

#include <functional>

// What the application delegate needs of the controllers it creates and owns. Each interface
// is the handful of operations the delegate calls; adapters over the real controllers live
// beside them (ShellAdapters.h), and tests hand the delegate fakes. Main thread only.

// The status-bar item and its menu.
class ShellMenu
{
public:
    virtual ~ShellMenu() = default;
    std::function<void()> onShowHistory;
    std::function<void()> onToggleMeeting;
    std::function<void()> onQuit;
    virtual void rebuildMenu() = 0;
    // The idle image (state 0) with an empty title.
    virtual void showIdle() = 0;
};

// The microphone recorder shared by dictation and meeting mode.
class ShellRecorder
{
public:
    virtual ~ShellRecorder() = default;
    std::function<void()> onSilence; // 3 s of silence during a recording
    virtual bool hasEngine() const = 0;
    virtual void prepareEngine() = 0;
    virtual void startDeviceMonitoring() = 0;
};

// The overlay pill.
class ShellOverlay
{
public:
    virtual ~ShellOverlay() = default;
    std::function<void()> onCancel;
    virtual void hide() = 0;
};

// The hold-to-talk key watcher.
class ShellHotkeyListener
{
public:
    virtual ~ShellHotkeyListener() = default;
    std::function<void()> onPress;
    std::function<void()> onRelease;
    std::function<void()> onCommandActivated;
    std::function<void()> onCommandRelease;
    std::function<void()> onChordDetected;
    virtual void start() = 0;
    virtual void stop() = 0;
    // Re-keys in place: the key name and its target change and a held key is forgotten; the
    // listener keeps running and the new key counts from the next key event.
    virtual void rekey(const QString &keyName) = 0;
};

// The onboarding window.
class ShellOnboardingWindow
{
public:
    virtual ~ShellOnboardingWindow() = default;
    using LoginCallback = std::function<void(const QString &email, const QString &name)>;
    // Shows or raises the window at `initialStep`. `onLogin` (may be empty) follows a successful
    // sign-in; `onFinish` follows the completed onboarding.
    virtual void show(int initialStep, bool voiceProfileOnly, bool skipLogin, LoginCallback onLogin,
                      std::function<void()> onFinish) = 0;
    // Brings the window to the front.
    virtual void raise() = 0;
};

// The sign-in window opened after onboarding (menu, settings).
class ShellSignInWindow
{
public:
    virtual ~ShellSignInWindow() = default;
    virtual void show(std::function<void(const QString &email, const QString &name)> onLogin,
                      std::function<void(bool success)> onFinish) = 0;
};

// The main window.
class ShellHomeWindow
{
public:
    enum class Tab { None, Dashboard, History, Meeting, Dictionary, Settings };
    virtual ~ShellHomeWindow() = default;
    std::function<void()> onStartMeeting;
    std::function<void()> onStopMeeting;
    // Shows or raises the window; a tab selects that page, None keeps the current one.
    virtual void show(Tab tab) = 0;
    virtual void close() = 0;
};

// One dictation from the hotkey press to the text at the cursor. The delegate forwards the
// hotkey listener's, the recorder's and the pill's callbacks to it.
class ShellDictation
{
public:
    virtual ~ShellDictation() = default;
    virtual void hotkeyPressed() = 0;
    virtual void hotkeyReleased() = 0;
    virtual void activateCommandMode() = 0;
    virtual void chordDetected() = 0;
    virtual void overlayDidCancel() = 0;
    virtual bool isRecording() const = 0;
    virtual bool isProcessing() const = 0;
};
