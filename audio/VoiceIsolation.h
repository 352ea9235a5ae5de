#pragma once

#include "VoiceProfile.h"

#include <QString>

#include <span>
#include <vector>

// Voice isolation: keeps the enrolled user's voice in a dictation chunk and removes stretches
// where somebody else (or nobody) speaks. Each 0.4 s window (hop 0.2 s) is scored against the
// stored voice profile; windows scoring at least 0.45 stay, the rest are silenced, the mask
// edges are faded over 10 ms, silences are shortened to 50 ms and the result is written to a
// new WAV file in the private temporary folder.
//
// apply() runs on the caller's thread (a processing task, never the main thread), reads the
// settings and the profile file afresh on every call, and never throws. Whenever it cannot run
// or would change nothing, it returns the input path; a new file belongs to the caller.
namespace VoiceIsolation {

constexpr int windowLength = 6400;           // 0.4 s at 16000 Hz, also the minimum input
constexpr int windowHop = 3200;              // 0.2 s
constexpr double keepThreshold = 0.45;
constexpr int fadeLength = 160;              // 10 ms, centred on each mask edge
constexpr float silenceLevel = 0.01f;        // a smoothed mask at or below this is silence
constexpr int insertedSilence = 800;         // 50 ms of zeros for each removed stretch

struct Window {
    qsizetype start = 0;
    qsizetype length = windowLength;
    double score = 0;                         // 0 to 1
};

// The path of the filtered copy, or `audioPath` itself.
QString apply(const QString &audioPath);

// The similarity (0 to 1) of a window's features to the profile: gender 0.25, pitch 0.2,
// energy 0.1, spectral centroid 0.1, cepstral shape 0.35.
double matchScore(const VoiceFeatures &window, const VoiceProfileData &profile);

// The steps of apply(), in order.
std::vector<Window> scoreWindows(std::span<const float> samples, const VoiceProfileData &profile);
std::vector<float> keepMask(qsizetype sampleCount, const std::vector<Window> &kept); // 1 on kept windows
void smoothMask(std::vector<float> &mask, int fadeLength);
// The gated samples with silence before the first kept stretch dropped and every later
// removed stretch replaced by insertedSilence zeros.
std::vector<float> compact(std::span<const float> samples, std::span<const float> mask);

// Writes a 16000 Hz mono 32-bit float WAV file; false (and an error line) on failure.
bool writeWAV(std::span<const float> samples, const QString &path);

} // namespace VoiceIsolation
