/*
 * Makes the PulseAudio backend and hands it to SoundServer, shared.
 */
#include "SoundServerChoice.h"

#include "PulseAudioBackend.h"
#include "SoundServer.h"

namespace SoundServerChoice {

void install()
{
    SoundServer::install(std::make_shared<PulseAudioBackend>());
}

} // namespace SoundServerChoice
