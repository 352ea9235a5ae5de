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

MicrophonePresence microphonePresence()
{
    // The monitor of an output is no microphone: told as the recorder tells it (what the server
    // says the source is), so that granted means the recorder will record.
    const std::optional<AudioInputDevices::DefaultInput> input = PulseAudioDevices::shared()->askDefaultInput();
    if (!input)
        return MicrophonePresence::ServerSilent;
    return input->info && !input->info->monitor ? MicrophonePresence::Present : MicrophonePresence::Absent;
}

bool microphoneGranted()
{
    return microphonePresence() == MicrophonePresence::Present;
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
