/*
 * Feeds the microphone row and the isolation card from two cached states, the device facts and the
 * profile. The device is read lazily and again on a change notice; the profile is read in the
 * constructor, on request and when a recording ends. Property bindings update through
 * deviceChanged and profileChanged, which are emitted only after the new state is stored.
 */
#include "VoiceSettingsViewModel.h"

#include "Config.h"
#include "NotificationCenter.h"
#include "Notifications.h"
#include "SettingsTexts.h"
#include "VoiceProfile.h"

#include <QFileInfo>
#include <QPointer>

using namespace Qt::StringLiterals;

VoiceSettingsViewModel::VoiceSettingsViewModel(SettingsCardPorts ports, QObject *parent)
    : QObject(parent)
    , ports_(withAbsentMembers(std::move(ports)))
{
    if (ports_.notifications)
        ports_.notifications->addObserver(Notifications::inputDeviceChanged, this,
                                             [this](const QVariant &) {
                                                 if (device_)
                                                     refreshDevice();
                                             });
    refreshProfile();
}

const InputDeviceFacts &VoiceSettingsViewModel::device() const
{
    // The cache is mutable so that const getters can fill it; the returned reference points into
    // it and shows the new facts after a refresh.
    if (!device_)
        device_ = ports_.inputDevice();
    return *device_;
}

QString VoiceSettingsViewModel::deviceLine() const
{
    return SettingsTexts::microphoneName(device());
}

QString VoiceSettingsViewModel::deviceNote() const
{
    // Without a microphone there is nothing to say of it (a monitor of the speakers is none).
    return device().name.isEmpty() ? QString() : SettingsTexts::microphoneNote(device().external);
}

void VoiceSettingsViewModel::refreshDevice()
{
    const InputDeviceFacts facts = ports_.inputDevice();
    // serverSilent counts as a change because the name can be empty both before and after the
    // server answers, yet the device line differs.
    if (device_ && facts.name == device_->name && facts.external == device_->external
        && facts.serverSilent == device_->serverSilent)
        return;
    device_ = facts;
    emit deviceChanged();
}

QString VoiceSettingsViewModel::isolationSubtitle() const
{
    return profileExists_ ? u"Keep only your voice in recordings"_s : u"Set up voice profile first"_s;
}

void VoiceSettingsViewModel::refreshProfile()
{
    const bool exists = QFileInfo(ports_.voiceProfilePath).isFile();
    QString line;
    if (exists) {
        if (const auto profile = VoiceProfile::load(ports_.voiceProfilePath))
            line = SettingsTexts::voiceProfileLine(profile->gender, profile->pitchMedian);
    }
    // At construction with no file, this matches the initial false and empty line, so no signal is
    // sent.
    if (exists == profileExists_ && line == profileLine_)
        return;
    profileExists_ = exists;
    profileLine_ = line;
    emit profileChanged();
}

void VoiceSettingsViewModel::setVoiceIsolation(bool on)
{
    // Checks the state from the last refreshProfile(), not the disk, so a file created since then
    // does not count yet.
    if (on && !profileExists_)
        return;
    if (ports_.setVoiceIsolation)
        ports_.setVoiceIsolation(on);
}

void VoiceSettingsViewModel::announceIsolation(bool on)
{
    confirmChange(ports_, SettingsTexts::switchToast(u"Voice isolation"_s, on));
}

void VoiceSettingsViewModel::openVoiceProfileSetup()
{
    if (!ports_.openVoiceProfileSetup)
        return;
    // The callback can outlive this object, so it holds a QPointer, which turns null on
    // destruction.
    QPointer<VoiceSettingsViewModel> self(this);
    ports_.openVoiceProfileSetup([self] {
        if (self)
            self->voiceProfileRunFinished();
    });
}

// A new profile also changes isolationSubtitle and whether the switch can be turned on, both
// derived from profileExists_.
void VoiceSettingsViewModel::voiceProfileRunFinished()
{
    // The recording turned isolation on in Config, which the switch shows by itself.
    refreshProfile();
}
