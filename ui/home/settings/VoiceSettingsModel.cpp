/*
 * Holds the microphone facts and voice-profile state behind the voice settings, reading both
 * through ports_. The constructor subscribes to device changes and reads the profile at once,
 * while the device is read on first use and then cached. Both refresh methods compare a new
 * reading with the cached one and signal only a difference.
 */
#include "VoiceSettingsModel.h"

#include "Config.h"
#include "NotificationCenter.h"
#include "Notifications.h"
#include "SettingsTexts.h"
#include "VoiceProfile.h"

#include <QFileInfo>
#include <QPointer>

using namespace Qt::StringLiterals;

VoiceSettingsModel::VoiceSettingsModel(SettingsCardPorts ports, QObject *parent)
    : QObject(parent)
    , ports_(withAbsentMembers(std::move(ports)))
{
    if (ports_.notifications)
        ports_.notifications->addObserver(Notifications::inputDeviceChanged, this,
                                             [this](const QVariant &) {
                                                 // With no cached device there is nothing to update;
                                                 // the first use will read the current one.
                                                 if (device_)
                                                     refreshDevice();
                                             });
    refreshProfile();
}

const InputDeviceFacts &VoiceSettingsModel::device() const
{
    if (!device_)
        device_ = ports_.inputDevice();
    return *device_;
}

QString VoiceSettingsModel::deviceLine() const
{
    return SettingsTexts::microphoneName(device().name);
}

QString VoiceSettingsModel::deviceNote() const
{
    return SettingsTexts::microphoneNote(device().external);
}

void VoiceSettingsModel::refreshDevice()
{
    const InputDeviceFacts facts = ports_.inputDevice();
    if (device_ && facts.name == device_->name && facts.external == device_->external)
        return;
    device_ = facts;
    emit deviceChanged();
}

QString VoiceSettingsModel::isolationSubtitle() const
{
    return profileExists_ ? u"Keep only your voice in recordings"_s : u"Set up voice profile first"_s;
}

void VoiceSettingsModel::refreshProfile()
{
    const bool exists = QFileInfo(ports_.voiceProfilePath).isFile();
    QString line;
    if (exists) {
        // A file that exists but does not decode leaves the line empty while profileExists_ still
        // becomes true.
        if (const auto profile = VoiceProfile::load(ports_.voiceProfilePath))
            line = SettingsTexts::voiceProfileLine(profile->gender, profile->pitchMedian);
    }
    if (exists == profileExists_ && line == profileLine_)
        return;
    profileExists_ = exists;
    profileLine_ = line;
    emit profileChanged();
}

void VoiceSettingsModel::setVoiceIsolation(bool on)
{
    // Only turning on needs a profile, so isolation can still be switched off after the file has
    // gone.
    if (on && !profileExists_)
        return;
    if (ports_.setVoiceIsolation)
        ports_.setVoiceIsolation(on);
}

void VoiceSettingsModel::announceIsolation(bool on)
{
    confirmChange(ports_, SettingsTexts::switchToast(u"Voice isolation"_s, on));
}

void VoiceSettingsModel::openVoiceProfileSetup()
{
    if (!ports_.openVoiceProfileSetup)
        return;
    // The recording may end after this object is destroyed; the QPointer is then null and the
    // callback does nothing.
    QPointer<VoiceSettingsModel> self(this);
    ports_.openVoiceProfileSetup([self] {
        if (self)
            self->voiceProfileRunFinished();
    });
}

void VoiceSettingsModel::voiceProfileRunFinished()
{
    refreshProfile();
    // A recording turns isolation on in Config; the window's model takes it over, so that its
    // next save does not write the old value back.
    const bool stored = ports_.config->voiceIsolation();
    // Goes straight to the port, past the profile check in setVoiceIsolation(), and writes only
    // when the two values differ.
    if (ports_.voiceIsolation && ports_.setVoiceIsolation && ports_.voiceIsolation() != stored)
        ports_.setVoiceIsolation(stored);
}
