#pragma once

#include "AudioBackend.h"

// The sound server reached through libpulse: PulseAudio, or PipeWire's PulseAudio server.
// Input devices are PulseAudioDevices' process-wide instance, recordings of the outputs are
// PulseMonitorCaptures and the programs come from PulseAudioProcesses.
class PulseAudioBackend final : public AudioBackend
{
public:
    std::shared_ptr<AudioInputDevices> inputDevices() override;
    std::unique_ptr<AudioMonitorCapture> makeMonitorCapture(AudioMonitorCapture::Handlers handlers) override;
    std::vector<SoundServerClient> clients() override;
};
