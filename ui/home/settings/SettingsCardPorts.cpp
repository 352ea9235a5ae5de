#include "SettingsCardPorts.h"


// Fills six members; the others pass through unchanged and may still be empty.
SettingsCardPorts withAbsentMembers(SettingsCardPorts ports)
{
    if (!ports.post)
        ports.post = [](const QString &, const QVariant &) {};
    if (!ports.loadSecret)
        ports.loadSecret = [](const QString &) { return std::optional<QString>(); };
    if (!ports.removeSecret)
        ports.removeSecret = [](const QString &) {};
    if (!ports.openUrl)
        ports.openUrl = [](const QUrl &) { return false; };
    if (!ports.inputDevice)
        ports.inputDevice = [] { return InputDeviceFacts{}; };
    if (!ports.offlineSupported)
        ports.offlineSupported = [] { return false; };
    return ports;
}

void confirmChange(const SettingsCardPorts &ports, const QString &toast)
{
    // Tested here because withAbsentMembers() does not fill presentToast.
    if (ports.presentToast)
        ports.presentToast(toast);
}
