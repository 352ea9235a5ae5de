/*
 * Forwards each request to the Pulse classes and keeps no state itself: callers share one
 * input-device object, while each capture is new and caller-owned.
 */
#include "PulseAudioBackend.h"

#include "PulseAudioDevices.h"
#include "PulseAudioProcesses.h"
#include "PulseMonitorCapture.h"

std::shared_ptr<AudioInputDevices> PulseAudioBackend::inputDevices()
{
    return PulseAudioDevices::shared();
}

std::unique_ptr<AudioMonitorCapture> PulseAudioBackend::makeMonitorCapture(AudioMonitorCapture::Handlers handlers)
{
    return std::make_unique<PulseMonitorCapture>(std::move(handlers));
}

std::vector<SoundServerClient> PulseAudioBackend::clients()
{
    return PulseAudioProcesses::list();
}
