#pragma once

#include "SettingsCardPorts.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The Voice section: the microphone row and the voice isolation card.
//
// Microphone row: the default input's name and whether it is external, read from the
// recorder's facts when the model is made and again on each "MurmoInputDeviceChanged", never
// while drawing.
//
// Voice isolation: the profile file is looked at when the model is made, on refreshProfile(),
// and when a voice-profile recording opened from here ends. The switch can be turned on only while a
// profile exists; it can always be turned off.
//
// Main thread only.
class VoiceSettingsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings page")
    Q_PROPERTY(QString deviceLine READ deviceLine NOTIFY deviceChanged)
    Q_PROPERTY(QString deviceNote READ deviceNote NOTIFY deviceChanged)
    Q_PROPERTY(bool externalInput READ externalInput NOTIFY deviceChanged)
    Q_PROPERTY(bool profileExists READ profileExists NOTIFY profileChanged)
    Q_PROPERTY(bool profileReadable READ profileReadable NOTIFY profileChanged)
    Q_PROPERTY(QString profileLine READ profileLine NOTIFY profileChanged)
    Q_PROPERTY(QString isolationSubtitle READ isolationSubtitle NOTIFY profileChanged)

public:
    explicit VoiceSettingsViewModel(SettingsCardPorts ports, QObject *parent = nullptr);

    // Read on first use (the isolation card never asks) and on each device-change notice.
    QString deviceLine() const;
    QString deviceNote() const;
    bool externalInput() const { return device().external; }
    Q_INVOKABLE void refreshDevice();

    bool profileExists() const { return profileExists_; }
    // The file decoded; false for a missing, empty or corrupt one.
    bool profileReadable() const { return !profileLine_.isEmpty(); }
    // "Profile: Female · 182Hz", empty unless the profile decodes.
    QString profileLine() const { return profileLine_; }
    QString isolationSubtitle() const;
    Q_INVOKABLE void refreshProfile();

    // Whether the switch takes input: with a profile, or to turn isolation off.
    Q_INVOKABLE bool isolationSwitchEnabled(bool isolationOn) const { return profileExists_ || isolationOn; }
    // The switch's write side: turning on without a profile is refused silently.
    Q_INVOKABLE void setVoiceIsolation(bool on);
    // The toast of the switch's change handler.
    Q_INVOKABLE void announceIsolation(bool on);
    // "Re-record" and "Set up voice profile".
    Q_INVOKABLE void openVoiceProfileSetup();

signals:
    void deviceChanged();
    void profileChanged();

private:
    void voiceProfileRunFinished();
    const InputDeviceFacts &device() const;

    SettingsCardPorts ports_;
    mutable std::optional<InputDeviceFacts> device_;
    bool profileExists_ = false;
    QString profileLine_;
};
