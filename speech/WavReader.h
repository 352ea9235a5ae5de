#pragma once

#include <QString>

#include <vector>

// Reads the audio of a WAVE (RIFF) file for the on-device recogniser with the program's WAVE
// reader (WavFile::read: integer and float samples, any number of channels mixed to mono), at
// 16000 Hz.
//
// Throws WhisperError with the file's path and the reason when the file cannot be read, is not
// such a WAVE file, or has another sample rate.
std::vector<float> readWavMono16k(const QString &path);

// The same reader for any sample rate: the mono samples and their rate. Throws AudioFileError
// (what(): the path and the reason) when the file cannot be read or is not such a WAVE file.
struct WavAudio {
    std::vector<float> samples;
    int sampleRate = 0;
};
WavAudio readWavMono(const QString &path);
