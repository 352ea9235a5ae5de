/*
 * Turns a chunk's samples into a mono float WAV file and gives back its path, or nullopt after
 * logging why there is none. Both writeTempWAV overloads end in writePreparedWAV: one resamples
 * and normalises the whole buffer here, the other finishes the work a ChunkPreparation did during
 * the recording. The static routines touch no recorder state.
 */
#include "AudioRecorder.h"

#include "AppLog.h"
#include "DataFolder.h"
#include "Tasks.h"
#include "WavFile.h"

#include <QUuid>

#include <algorithm>
#include <cmath>
#include <utility>

// The recorder's chunk files and the signal routines it shares with meeting mode; the work
// done while a chunk is recorded is ChunkPreparation's, the file format WavFile's.

std::optional<QString> AudioRecorder::writeTempWAV(std::span<const float> samples) const
{
    const double rate = hwSampleRate();
    // Rates within 1 Hz count as equal, so the samples are only copied; 48000 differs by 32000 and
    // is resampled.
    std::vector<float> prepared = std::abs(rate - sampleRate) > 1 ? resample(samples, rate, sampleRate)
                                                                   : std::vector<float>(samples.begin(), samples.end());
    return writePreparedWAV(normalize(std::move(prepared)));
}

std::optional<QString> AudioRecorder::writeTempWAV(std::span<const float> samples, ChunkPreparation &preparation) const
{
    // A recording that moved to another device rate is prepared afresh, as it always was.
    if (preparation.fromRate() != hwSampleRate())
        return writeTempWAV(samples);
    std::vector<float> prepared = preparation.finish(samples);
    const std::optional<QString> file = writePreparedWAV(prepared);
    // The file is already written, so nothing reads the buffer any more.
    releaseOnPool(std::move(prepared));
    return file;
}

std::optional<QString> AudioRecorder::writePreparedWAV(const std::vector<float> &prepared) const
{
    const QString folder = DataFolder::privateTempDir();
    if (folder.isEmpty()) {
        appLog(QStringLiteral("[Murmo] ERROR: Failed to write audio: no private temporary folder"));
        return std::nullopt;
    }
    // The random name says nothing of the recording order; the caller has to keep that.
    const QString path = folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
        + QStringLiteral(".wav");
    if (!writeWAV(prepared, path, sampleRate))
        return std::nullopt;
    return path;
}

std::vector<float> AudioRecorder::resample(std::span<const float> samples, double from, double to)
{
    // Output samples per input sample: 48000 to 16000 gives 1/3. `from` must not be 0.
    const double ratio = to / from;
    std::vector<float> out(ChunkPreparation::resampledLength(samples.size(), ratio));
    ChunkPreparation::resampleRange(samples, ratio, 0, out.size(), out.data());
    return out;
}

std::vector<float> AudioRecorder::normalize(std::vector<float> samples)
{
    if (samples.empty())
        return samples;
    float peak = 0;
    for (float s : samples)
        peak = std::max(peak, std::fabs(s));
    // A quieter peak is left alone, or near silence would be blown up to full level.
    if (peak > 0.001f) {
        const float gain = 0.707f / peak;
        // Only ever raises the level: a peak of 0.1 gives a gain of 7.07, while 0.7 (1.01) and 0.9
        // (0.79) stay unchanged.
        if (gain > 1.05f) {
            for (float &s : samples)
                s *= gain;
        }
    }
    return samples;
}

bool AudioRecorder::writeWAV(std::span<const float> samples, const QString &path, double rate)
{
    // Written as !(rate > 0) so that NaN is refused too.
    if (!WavFile::fitsMonoFloat(samples.size()) || !(rate > 0)) {
        appLog(QStringLiteral("[Murmo] ERROR: Failed to create audio buffer"));
        return false;
    }
    const QString error = WavFile::writeMonoFloat(samples, path, int(std::lround(rate)));
    if (error.isEmpty())
        return true;
    appLog(QStringLiteral("[Murmo] ERROR: Failed to write audio: ") + error);
    return false;
}

void AudioRecorder::releaseOnPool(std::vector<float> &&samples)
{
    // Capacity, not size: an emptied vector can still hold its memory.
    if (samples.capacity() == 0)
        return;
    // Swapping with a temporary frees the memory on the pool thread; clear() would keep the
    // capacity.
    Tasks::run([buffer = std::move(samples)]() mutable { std::vector<float>().swap(buffer); });
}
