#pragma once

#include "DictationPorts.h"

// The dictation's interface sounds (Sounds.h): the current scheme's start notes (gap 0.02 s)
// and end notes (gap 0.015 s) at the scheme's volumes, and the alert beep. The controller
// tests Config::playSounds() before each call; a missing scheme or an empty list plays nothing.
class SoundsDictationAdapter final : public DictationSounds
{
public:
    void playStart() override;
    void playEnd() override;
    void beep() override;
};
