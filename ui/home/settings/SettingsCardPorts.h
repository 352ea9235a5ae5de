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
    bool serverSilent = false; // the sound server did not answer: nothing is known of a microphone
};

// Everything the settings cards of the General, Writing, Voice and Account sections reach
// outside themselves, filled from the window's services (SettingsCardModels.cpp), which the
// composition root (app/) fills. `config` is the window's settings object, read only, and never
// null; every other empty member is absent: a read gives nothing, an action does nothing.
//
// A card changes a setting one way: its view model assigns the field of the window's settings
// model (the first group), whose setter writes the Config field and saves in the background,
// and shows the change's toast itself. A write that fails reaches the page as the toast
// "Couldn't save settings" (the page follows the model's saveFailed()), after the change's own.
// Whoever reacts to a setting (the key listener, the call detector, the calendar watcher)
// follows Config's change of its field, so a card tells nobody else.
struct SettingsCardPorts {
    // ---- the window's settings model ----
    // Changes the setting named `setting` (Config's field, as "playSounds") through the model
    // (HomeViewModel::setSetting): stored in Config and saved, the model's rules applied. The
    // members below are the model's setters with rules a card relies on. What a card shows it
    // reads from `config` and follows through Config's change signals (or binds the settings
    // model's fields, which do the same): nothing is copied.
    std::function<void(const QString &setting, const QVariant &value)> setSetting;
    std::function<void(const QString &)> setHotkey;         // stores only; the card saves
    std::function<void(const QString &)> setOutputMode;     // stores and saves
    std::function<void(bool)> setOfflineMode;               // stores only; the card saves
    std::function<void(bool)> setVoiceIsolation;            // stores and saves
    std::function<void()> startOfflineSetup;                // the model's on-device set-up
    std::function<QString()> offlineSetupFailure;           // why the last set-up failed, or empty
    std::function<void()> save;                             // in the background

    // ---- the page ----
    std::function<void(const QString &)> presentToast;

    // ---- the rest of the program ----
    Config *config = nullptr;                       // never null
    NotificationCenter *notifications = nullptr;    // observed
    std::function<void(const QString &name, const QVariant &object)> post;
    std::function<std::optional<QString>(const QString &key)> loadSecret;  // the keyring
    std::function<void(const QString &key)> removeSecret;
    std::function<bool(const QUrl &)> openUrl;      // the desktop's handler
    std::function<InputDeviceFacts()> inputDevice;  // the recorder's facts
    std::function<bool()> offlineSupported;         // the processor runs the recogniser (AVX2)
    std::function<void()> checkForUpdates;          // the tray's update check (one checker)
    // Opens (or raises) the voice-profile recording; `finished` runs when that run ends.
    std::function<void(std::function<void()> finished)> openVoiceProfileSetup;
    QString voiceProfilePath;      // the stored voice profile's file
    QString calendarsFolder;       // where the calendar files go
    std::optional<QString> applicationVersion;
    std::optional<bool> developerOptions;           // the developer-only rows are shown
};

// The ports with every empty member given its absent behaviour (no secret, no device, no
// posting, links not opened), so that a card calls each member without testing it.
SettingsCardPorts withAbsentMembers(SettingsCardPorts ports);

// Confirms a change with `toast` (a failed write of it follows as "Couldn't save settings").
void confirmChange(const SettingsCardPorts &ports, const QString &toast);
