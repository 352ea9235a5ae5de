#include "SettingsCardPorts.h"

#include "Config.h"
#include "DataFolder.h"
#include "KeychainHelper.h"
#include "NotificationCenter.h"
#include "SettingsTexts.h"
#include "VoiceProfile.h"
#include "VoiceProfileSetup.h"
#include "WhisperPipeline.h"

#include <QCoreApplication>
#include <QDesktopServices>

SettingsCardPorts resolvedPorts(SettingsCardPorts ports)
{
    if (!ports.config)
        ports.config = &Config::shared();
    if (!ports.notifications)
        ports.notifications = &NotificationCenter::shared();
    if (!ports.post)
        ports.post = [center = ports.notifications](const QString &name, const QVariant &object) {
            center->post(name, object);
        };
    if (!ports.loadSecret)
        ports.loadSecret = [](const QString &key) { return KeychainHelper::load(key); };
    if (!ports.removeSecret)
        ports.removeSecret = [](const QString &key) { KeychainHelper::remove(key); };
    if (!ports.openUrl)
        ports.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    if (!ports.inputDevice)
        ports.inputDevice = [] { return InputDeviceFacts{}; };
    if (!ports.offlineSupported)
        ports.offlineSupported = [] { return WhisperPipeline::processorSupported(); };
    if (!ports.openVoiceProfileSetup)
        ports.openVoiceProfileSetup = [](std::function<void()> finished) { VoiceProfileSetup::shared().open(std::move(finished)); };
    if (ports.voiceProfilePath.isEmpty())
        ports.voiceProfilePath = VoiceProfile::profileURL();
    if (ports.calendarsFolder.isEmpty())
        ports.calendarsFolder = DataFolder::filePath(QStringLiteral("calendars"));
    if (!ports.applicationVersion)
        ports.applicationVersion = QCoreApplication::applicationVersion();
    if (!ports.developerOptions)
        ports.developerOptions = qgetenv("ORVELLA_DEVELOPER_OPTIONS") == "1";
    return ports;
}

void confirmChange(const SettingsCardPorts &ports, const QString &toast)
{
    if (ports.presentToast)
        ports.presentToast(toast);
}
