#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

// The work of writing a recording's chunk file, done while the recording goes on: the chunk's
// samples are resampled to the file's rate as they arrive, with the peak that normalising
// needs, and the level analysis the recorder's stop makes (the RMS of the whole chunk and the
// count of voiced 1024-sample blocks) is kept as a running sum. What a finished chunk then
// costs is one gain pass and the file write, whatever its length.
//
// Every result is bit for bit what the whole-buffer routines give (AudioRecorder::resample,
// normalize and the recorder's RMS): the same expressions in the same order, so the chunk
// files do not change. The object sees the samples only through the buffer the caller passes
// to advance() and the finishing calls; that buffer only grows between reset() calls (but
// see finish()).
//
// Not thread-safe; the recorder guards it with its recording lock.
class ChunkPreparation
{
public:
    static constexpr std::size_t levelBlockSamples = 1024;

    // Starts over for a buffer of samples at `fromRate` Hz, written at `toRate` Hz.
    void reset(double fromRate, double toRate);
    // Takes in the samples of `buffer` it has not seen yet.
    void advance(std::span<const float> buffer);
    // After reset(): touches the memory that taking in the first `samples` samples needs, so
    // that advance() then neither allocates nor faults pages in (a recording's buffers are
    // made ahead of its start, off the threads that must not wait).
    void touch(std::size_t samples);

    double fromRate() const { return fromRate_; }
    // Equal to AudioRecorder::normalize(AudioRecorder::resample(buffer, from, to)) (or to the
    // normalised copy when the two rates are within 1 Hz). `buffer` is the buffer given to
    // advance(), possibly longer, or a beginning of it (a chunk cut before the buffer's end:
    // the outputs that reached past the cut are made again). It takes the resampled outputs:
    // reset() before further use.
    std::vector<float> finish(std::span<const float> buffer);
    // The RMS of the whole buffer, as the recorder computes it.
    float rms(std::span<const float> buffer);
    // How many whole level blocks of the buffer have an RMS above `threshold`.
    std::size_t voicedBlocks(std::span<const float> buffer, float threshold);
    // The whole level blocks from the first one with an RMS above `threshold` to the last one,
    // and how many of them are above it ({0, 0} when none is). A block that overlaps one of the
    // sample ranges `ignored` ([first, second)) counts as below it.
    struct Voiced {
        std::size_t blocks = 0;
        std::size_t voiced = 0;
    };
    using SampleRange = std::pair<std::size_t, std::size_t>;
    Voiced voicedSpan(std::span<const float> buffer, float threshold, std::span<const SampleRange> ignored = {});

    // Outputs [begin, end) of resampling all of `samples` by `ratio` (to / from), linearly
    // interpolated, into out[0 .. end - begin). The one resampling expression of the recorder.
    static void resampleRange(std::span<const float> samples, double ratio, std::size_t begin, std::size_t end,
                              float *out);
    // How many outputs resampling `length` samples by `ratio` gives (none when not finite).
    static std::size_t resampledLength(std::size_t length, double ratio);
    // The recorder's RMS of `count` samples (0 for none). Sums in double: a 240 s chunk has
    // 11.5 million samples, far more than a float sum keeps exact, and the thresholds are
    // compared at their exact float values.
    static float rmsOf(const float *samples, std::size_t count);
    // The gain normalising applies to samples of this peak: 1 when it leaves them alone.
    static float gainFor(float peak);

private:
    bool resamples() const;

    double fromRate_ = 0;
    double toRate_ = 0;
    double ratio_ = 1;

    std::vector<float> resampled_;   // outputs that no later sample changes
    float peak_ = 0;                 // of resampled_ (or of the samples when not resampling)
    std::size_t peakSeen_ = 0;       // samples counted into peak_ when not resampling

    std::size_t levelSeen_ = 0;      // samples summed into the four accumulators, a multiple of 4
    double sums_[4] = {0, 0, 0, 0};
    std::size_t blocksSeen_ = 0;     // whole level blocks measured
    std::vector<float> blockLevels_; // their RMS, in order
};
