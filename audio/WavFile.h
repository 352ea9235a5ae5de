#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

// Reading and writing WAVE (RIFF) files: the one reader and the one writer of the program.
namespace WavFile {

// The samples of a file mixed to mono (each frame the mean of its channels), with the file's
// sample rate and channel count.
struct Audio {
    std::vector<float> samples;
    int sampleRate = 0;
    int channels = 0;
};

// Reads integer PCM of 8 (unsigned), 16, 24 or 32 bits or IEEE float of 32 or 64 bits (also
// in the extensible format), any number of channels, at any rate up to 1 MHz. Chunks other
// than "fmt " and "data" are skipped; a data length past the end of the file (a writer that
// could not seek back) takes what is there. Nothing when the file cannot be read or is not
// such a file; then `error`, when given, holds the reason ("not a WAVE file", ...).
std::optional<Audio> read(const QString &path, QString *error = nullptr);

// The length in seconds of a file read() takes, told by its header and its size alone: only
// the chunk headers and the format chunk are read, never the samples. Nothing where read()
// would give nothing.
std::optional<double> seconds(const QString &path);

// The samples of a mono file at `sampleRate` Hz; nothing for any other file (more than one
// channel, another rate, or one that read() rejects). Nothing is resampled or mixed.
std::optional<std::vector<float>> readMono(const QString &path, int sampleRate);

// True when `sampleCount` 32-bit float samples fit in one WAVE file (sizes are 32 bits).
bool fitsMonoFloat(std::size_t sampleCount);

// Writes mono 32-bit float samples at `sampleRate` Hz to `path` (created with mode 0600,
// replacing a file of that name): an 18-byte "fmt " chunk with format tag 3, the "fact"
// chunk that non-PCM files carry, then "data". Returns an empty string on success, else the
// reason; a half-written file is removed.
QString writeMonoFloat(std::span<const float> samples, const QString &path, int sampleRate);

} // namespace WavFile
