#include "SystemPermissions.h"

#include "AtspiBusStatus.h"
#include "AtspiFocus.h"
#include "PulseAudioDevices.h"
#include "XTestKeys.h"

#include <QGuiApplication>

namespace SystemPermissions {

bool accessibilityTrusted()
{
    if (QGuiApplication::platformName() != QLatin1StringView("xcb") || !XTestKeys::available())
        return false;
    return AtspiFocus::shared().ensureEnabled() != AtspiFocus::BusState::Unavailable;
}

bool microphoneGranted()
{
    // The monitor of an output is no microphone: told as the recorder tells it (what the server
    // says the source is), so that granted means the recorder will record.
    const std::shared_ptr<PulseAudioDevices> devices = PulseAudioDevices::shared();
    const QString source = devices->defaultInputDevice();
    if (source.isEmpty())
        return false;
    const std::optional<AudioInputDevices::DeviceInfo> info = devices->deviceInfo(source);
    return info && !info->monitor;
}

bool accessibilityEnabled()
{
    return x11Session() && XTestKeys::available() && AtspiBusStatus::isEnabled().value_or(false);
}

bool enableAccessibility()
{
    return AtspiBusStatus::enable();
}

bool x11Session()
{
    return QGuiApplication::platformName() == QLatin1StringView("xcb");
}

} // namespace SystemPermissions
