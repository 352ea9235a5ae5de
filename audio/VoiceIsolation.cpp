/*
 * Cuts from a recording the stretches that do not resemble the stored voice profile. The samples
 * are scored in overlapping windows, the windows that pass become a per-sample gain mask, the
 * mask's edges are softened, and the audible parts are joined into a new WAV file. Whenever a step
 * cannot be done or would change nothing, the caller gets the original path back.
 */
#include "VoiceIsolation.h"

#include "AppLog.h"
#include "Config.h"
#include "DataFolder.h"
#include "WavFile.h"

#include <QUuid>

#include <algorithm>
#include <cmath>

namespace VoiceIsolation {

QString apply(const QString &audioPath)
{
    if (!Config::shared().voiceIsolation())
        return audioPath;
    const auto profile = VoiceProfile::load();
    if (!profile)
        return audioPath;
    const auto samples = VoiceProfile::loadAudio(audioPath);
    // With less than one whole window there would be nothing to score.
    if (!samples || samples->size() < std::size_t(windowLength))
        return audioPath;

    const std::vector<Window> windows = scoreWindows(*samples, *profile);
    std::vector<Window> kept;
    std::copy_if(windows.begin(), windows.end(), std::back_inserter(kept),
                 [](const Window &w) { return w.score >= keepThreshold; });
    appLog(QStringLiteral("[Murmo] Voice isolation: kept %1/%2 frames").arg(kept.size()).arg(windows.size()));
    // No match at all leaves the recording whole rather than empty, and a full match leaves
    // nothing to cut.
    if (kept.empty() || kept.size() == windows.size())
        return audioPath;

    std::vector<float> mask = keepMask(qsizetype(samples->size()), kept);
    smoothMask(mask, fadeLength);
    const std::vector<float> output = compact(*samples, mask);

    const QString folder = DataFolder::privateTempDir();
    if (folder.isEmpty()) {
        appLog(QStringLiteral("[Murmo] ERROR: Voice isolation: failed to write filtered audio: "
                              "no private temporary folder"));
        return audioPath;
    }
    const QString path = folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
        + QStringLiteral(".wav");
    return writeWAV(output, path) ? path : audioPath;
}

// Adds up weighted similarities: gender 0.25, pitch 0.2, energy 0.1, centroid 0.1 and MFCC 0.35,
// so a perfect match scores 1. When either side lacks MFCCs the most it can reach is 0.8.
double matchScore(const VoiceFeatures &window, const VoiceProfileData &profile)
{
    double score = 0;
    if (window.gender == profile.gender)
        score += 0.25;

    if (profile.pitchP10 * 0.85 <= window.pitchMedian && window.pitchMedian <= profile.pitchP90 * 1.15) {
        const double range = profile.pitchP90 - profile.pitchP10;
        // With P10 100, P90 200 and a profile median of 140, a window at 170 earns 0.2 * (1 -
        // 30/150) = 0.16. A profile without spread would divide by zero, so it earns the full
        // share.
        if (range > 0)
            score += 0.2 * std::max(0.0, 1 - std::abs(window.pitchMedian - profile.pitchMedian) / (1.5 * range));
        else
            score += 0.2;
    }

    if (profile.energyMedian > 0) {
        const double ratio = double(window.energyMedian) / double(profile.energyMedian);
        // The share falls with the distance from 1 on a linear scale: a ratio of 2 earns 0.05, 0.3
        // earns 0.065 and 3 earns nothing.
        if (ratio >= 0.3 && ratio <= 3.0)
            score += 0.1 * std::max(0.0, 1 - 0.5 * std::abs(1 - ratio));
    }

    // The floor of 200 keeps a very steady profile from rejecting small shifts and the divisor
    // above zero. A deviation of 50 gives 200, and a distance of 50 then earns 0.075.
    const double tolerance = std::max(3 * profile.centroidStd, 200.0);
    const double distance = std::abs(window.centroidMedian - profile.centroidMedian);
    if (distance < tolerance)
        score += 0.1 * (1 - distance / tolerance);

    if (profile.mfccMean && window.mfcc) {
        // Similarity up to 0.4 earns nothing and from 0.7 the full 0.35; 0.55 lies halfway and
        // earns 0.175.
        const double c = VoiceProfile::cosineSimilarity(*profile.mfccMean, *window.mfcc);
        score += 0.35 * std::clamp((c - 0.4) / 0.3, 0.0, 1.0);
    } else {
        // A fixed partial share, so that missing MFCCs neither count as a mismatch nor as a match.
        score += 0.15;
    }
    return score;
}

std::vector<Window> scoreWindows(std::span<const float> samples, const VoiceProfileData &profile)
{
    // Each window's features are VoiceProfile::segmentFeatures of its samples. Its pitch and
    // energy frames (1600 samples, hop 800) lie on one grid for the whole recording, since the
    // window hop is a multiple of their hop: each frame is analysed once and shared by the two
    // windows that hold it, which halves the dominant cost.
    constexpr std::size_t frame = 1600, frameHop = 800;
    // Counts the frames lying wholly inside a window; 16000 samples would give 14400 / 800 + 1 =
    // 19. The last one ends within its window, so the lookups below stay inside the tracks.
    constexpr std::size_t framesPerWindow = (windowLength - frame) / frameHop + 1;
    static_assert(windowHop % frameHop == 0);
    std::vector<std::optional<double>> pitch;
    std::vector<float> energy;
    for (std::size_t start = 0; start + frame <= samples.size(); start += frameHop) {
        const auto x = samples.subspan(start).first<frame>();
        pitch.push_back(VoiceProfile::framePitch(x));
        const std::vector<float> level = VoiceProfile::frameEnergies(x); // one value, or none when quiet
        // A quiet frame still takes a slot, since both tracks are indexed by frame number; -1
        // marks it because 0 passes as a real level.
        energy.push_back(level.empty() ? -1.0f : level.front());
    }

    std::vector<Window> windows;
    for (std::size_t start = 0; start + windowLength <= samples.size(); start += windowHop) {
        Window window{.start = qsizetype(start)};
        std::vector<double> pitches;
        std::vector<float> energies;
        for (std::size_t f = start / frameHop; f < start / frameHop + framesPerWindow; ++f) {
            if (pitch[f])
                pitches.push_back(*pitch[f]);
            if (energy[f] >= 0)
                energies.push_back(energy[f]);
        }
        if (const auto features = VoiceProfile::featuresFromTracks(std::move(pitches), std::move(energies),
                                                                   samples.subspan(start, windowLength)))
            window.score = matchScore(*features, profile);
        // A window without features is still listed, with its default score, so apply() compares
        // the kept count with all windows.
        windows.push_back(window);
    }
    return windows;
}

std::vector<float> keepMask(qsizetype sampleCount, const std::vector<Window> &kept)
{
    std::vector<float> mask(std::size_t(std::max<qsizetype>(sampleCount, 0)), 0.0f);
    // Overlapping windows write the same 1 again, so the order of `kept` does not matter; samples
    // that none of them covers stay 0.
    for (const Window &window : kept) {
        const qsizetype end = std::min(window.start + window.length, sampleCount);
        for (qsizetype i = std::max<qsizetype>(window.start, 0); i < end; ++i)
            mask[std::size_t(i)] = 1;
    }
    return mask;
}

// Lowers the gain around each change between zero and non-zero, over about `fade` samples centred
// on it. A mask no longer than two fades is left as it is.
void smoothMask(std::vector<float> &mask, int fade)
{
    const qsizetype count = qsizetype(mask.size());
    if (count < 2 || count <= 2 * qsizetype(fade))
        return;
    const qsizetype half = fade / 2;
    auto ramp = [&](qsizetype i, bool rising) {
        const qsizetype lo = std::max<qsizetype>(0, i - half);
        const qsizetype hi = std::min(count, i + half);
        const float n = float(hi - lo);
        for (qsizetype j = lo; j < hi; ++j) {
            const float step = float(j - lo) / n;
            // Taking the minimum means a ramp never raises a gain, so removed samples stay silent.
            // With a fade of 4 and a rise at 10, samples 8 to 11 become 0, 0, 0.5, 0.75.
            mask[std::size_t(j)] = std::min(mask[std::size_t(j)], rising ? step : 1 - step);
        }
    };
    // The mask is edited while it is scanned. This works because a ramp writes no new zero at or
    // after i, so it creates no false edge ahead.
    for (qsizetype i = 1; i < count; ++i) {
        if (mask[std::size_t(i)] > 0 && mask[std::size_t(i - 1)] == 0)
            ramp(i, true);
        if (mask[std::size_t(i)] == 0 && mask[std::size_t(i - 1)] > 0)
            ramp(i, false);
    }
}

// Replaces each gap after voice, whatever its length, by one fixed run of zeros. A gap at the
// start adds none, while one at the end does: mask 0, 1, 1, 0, 0, 1 gives two samples, the zeros,
// then the last sample.
std::vector<float> compact(std::span<const float> samples, std::span<const float> mask)
{
    std::vector<float> output;
    output.reserve(samples.size());
    bool inVoice = false;
    const std::size_t count = std::min(samples.size(), mask.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (mask[i] > silenceLevel) {
            output.push_back(samples[i] * mask[i]);
            inVoice = true;
        } else if (inVoice) {
            output.insert(output.end(), insertedSilence, 0.0f);
            // Cleared so that the rest of the same gap adds no further silence.
            inVoice = false;
        }
    }
    return output;
}

bool writeWAV(std::span<const float> samples, const QString &path)
{
    // The writer reports success as an empty string. On failure the false result makes apply()
    // fall back to the original recording.
    const QString error = WavFile::writeMonoFloat(samples, path, VoiceProfile::sampleRate);
    if (error.isEmpty())
        return true;
    appLog(QStringLiteral("[Murmo] ERROR: Voice isolation: failed to write filtered audio: ") + error);
    return false;
}

} // namespace VoiceIsolation
