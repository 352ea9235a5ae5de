/*
 * Looks the current scheme up afresh for each start or end sound, so a changed setting counts from
 * the next one; the alert needs no scheme.
 */
#include "SoundsDictationAdapter.h"

#include "Sounds.h"

void SoundsDictationAdapter::playStart()
{
    if (const std::optional<SoundScheme> scheme = SoundScheme::current(); scheme && !scheme->start.empty())
        Sounds::play(scheme->start, 0.02, scheme->startVol);
}

void SoundsDictationAdapter::playEnd()
{
    if (const std::optional<SoundScheme> scheme = SoundScheme::current(); scheme && !scheme->end.empty())
        Sounds::play(scheme->end, 0.015, scheme->endVol);
}

void SoundsDictationAdapter::beep() { Sounds::beep(); }
