#pragma once

#include <QString>

#include <vector>

// Reads the audio of a WAVE (RIFF) file for the on-device recogniser: 16-bit integer PCM or
// 32-bit IEEE float (also in the extensible format), any number of channels (mixed to mono),
// at 16000 Hz. Chunks other than "fmt " and "data" are skipped.
//
// Throws WhisperError with the file's path and the reason when the file cannot be read, is not
// such a WAVE file, or has another sample rate.
std::vector<float> readWavMono16k(const QString &path);
