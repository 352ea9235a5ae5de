#include "SystemPermissions.h"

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

} // namespace SystemPermissions
