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
    const QString source = PulseAudioDevices::shared()->defaultInputDevice();
    return !source.isEmpty() && !source.endsWith(QLatin1StringView(".monitor"));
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
