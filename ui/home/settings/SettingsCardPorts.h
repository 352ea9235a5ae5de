#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>

class Config;
class NotificationCenter;

// What the default input device is, as the microphone row shows it.
struct InputDeviceFacts {
    QString name;           // empty: no default input device
    bool external = false;  // a USB or Bluetooth microphone, a headset or a webcam
};

// Everything the settings cards of the General, Writing, Voice and Account sections reach
// outside themselves. Each empty member means the real thing (noted beside it), so the program
// fills in only what ui/ cannot reach on its own and tests replace what they watch.
//
// The window's settings model is reached through the first group: the cards set a mirrored
// setting through it (its setter stores the value and saves, as a switch's binding does). Its
// saves write config.json in the background; a write that fails reaches the page as the toast
// "Couldn't save settings" (the page follows the model's saveFailed()), after the change's own.
struct SettingsCardPorts {
    // ---- the window's settings model ----
    std::function<QString()> hotkey;
    std::function<void(const QString &)> setHotkey;         // stores only; the card saves
    std::function<void(const QString &)> setOutputMode;     // stores and saves
    std::function<void(bool)> setOfflineMode;               // stores only; the card saves
    std::function<void(bool)> setVoiceIsolation;            // stores and saves
    std::function<bool()> voiceIsolation;
    std::function<void()> startOfflineSetup;                // the model's on-device set-up
    std::function<void()> save;                             // in the background

    // ---- the page ----
    std::function<void(const QString &)> presentToast;

    // ---- the rest of the program ----
    Config *config = nullptr;                                            // Config::shared()
    NotificationCenter *notifications = nullptr;    // observed; NotificationCenter::shared()
    std::function<void(const QString &name, const QVariant &object)> post; // notifications->post
    std::function<std::optional<QString>(const QString &key)> loadSecret;  // KeychainHelper::load
    std::function<void(const QString &key)> removeSecret;                 // KeychainHelper::remove
    std::function<bool(const QUrl &)> openUrl;                            // QDesktopServices
    std::function<InputDeviceFacts()> inputDevice;  // the recorder's facts; empty: no device
    std::function<bool()> offlineSupported;         // the processor runs the recogniser (AVX2)
    std::function<void()> refreshCallDetection;     // CallDetector::refresh
    std::function<void()> checkForUpdates;          // the tray's update check (one checker)
    // Opens (or raises) the voice-profile recording; `finished` runs when that run ends.
    std::function<void(std::function<void()> finished)> openVoiceProfileSetup;
    QString voiceProfilePath;      // VoiceProfile::profileURL()
    QString calendarsFolder;       // DataFolder::configDir() + "/calendars"
    std::optional<QString> applicationVersion;      // QCoreApplication::applicationVersion()
    std::optional<bool> developerOptions;           // ORVELLA_DEVELOPER_OPTIONS == "1"
};

// The ports with every empty member of "the rest of the program" filled with the real thing;
// the settings-model members stay as given (empty ones do nothing, or report a failed save).
SettingsCardPorts resolvedPorts(SettingsCardPorts ports);

// Confirms a change with `toast` (a failed write of it follows as "Couldn't save settings").
void confirmChange(const SettingsCardPorts &ports, const QString &toast);
