#pragma once

#include <QString>

#include <optional>
#include <span>
#include <vector>

// Small WAVE (RIFF) helpers for the voice profile and voice isolation.
namespace WavFile {

// The samples of a mono WAVE file at `sampleRate` Hz as 32-bit floats: integer PCM of 8, 16,
// 24 or 32 bits or IEEE float of 32 or 64 bits (also in the extensible format). Nothing when
// the file cannot be read, is not such a file, has more than one channel or another rate.
// Chunks other than "fmt " and "data" are skipped; nothing is resampled or mixed.
std::optional<std::vector<float>> readMono(const QString &path, int sampleRate);

// Writes mono 32-bit float samples at `sampleRate` Hz to `path` (created with mode 0600,
// replacing a file of that name). Returns an empty string on success, else the reason; a
// half-written file is removed.
QString writeMonoFloat(std::span<const float> samples, const QString &path, int sampleRate);

} // namespace WavFile
