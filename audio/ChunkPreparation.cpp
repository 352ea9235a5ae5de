/*
 * Resamples a growing sample buffer, tracks its peak and level and measures it in fixed blocks,
 * picking up at each call where the last one stopped. advance() does this work; finish(), rms(),
 * voicedBlocks() and voicedSpan() call it first and then add only what depends on the buffer's
 * present end. Each call must pass the buffer from its first sample, since the counters are
 * positions in it, and reset() must come before another buffer.
 */
#include "ChunkPreparation.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

// The mean square's four running sums, as the recorder's RMS keeps them: sample i goes to sum
// i % 4, and a remainder of fewer than four samples to the first sum.
void sumSquares(const float *samples, std::size_t count, double (&sums)[4])
{
    double a = sums[0], b = sums[1], c = sums[2], d = sums[3];
    for (std::size_t i = 0; i + 4 <= count; i += 4) {
        a += double(samples[i]) * samples[i];
        b += double(samples[i + 1]) * samples[i + 1];
        c += double(samples[i + 2]) * samples[i + 2];
        d += double(samples[i + 3]) * samples[i + 3];
    }
    sums[0] = a;
    sums[1] = b;
    sums[2] = c;
    sums[3] = d;
}

} // namespace

float ChunkPreparation::rmsOf(const float *samples, std::size_t count)
{
    if (count == 0)
        return 0;
    double sums[4] = {0, 0, 0, 0};
    sumSquares(samples, count, sums);
    double a = sums[0];
    // The remainder joins the first sum, in the same order as in rms(), so both round alike.
    for (std::size_t i = count - count % 4; i < count; ++i)
        a += double(samples[i]) * samples[i];
    return float(std::sqrt((a + sums[1] + sums[2] + sums[3]) / double(count)));
}

void ChunkPreparation::reset(double fromRate, double toRate)
{
    fromRate_ = fromRate;
    toRate_ = toRate;
    ratio_ = toRate / fromRate;
    // Room for a whole chunk and its pre-roll, taken here rather than by the audio thread: the
    // tap then never allocates or copies the outputs. Pages not written stay unused. Room
    // already there is kept (a drain starts over on the same buffers): no system call.
    const bool resampling = resamples() && std::isfinite(ratio_) && ratio_ > 0;
    const std::size_t room = resampling ? std::size_t(toRate * 245) : 0;
    if (resampling && resampled_.capacity() >= room) {
        resampled_.clear();
    } else {
        // The old block is dropped before reserving, as growing it would copy its contents.
        // Without resampling the room is 0 and this just releases the memory.
        resampled_ = std::vector<float>();
        resampled_.reserve(room);
    }
    peak_ = 0;
    peakSeen_ = 0;
    levelSeen_ = 0;
    std::fill(std::begin(sums_), std::end(sums_), 0.0);
    blocksSeen_ = 0;
    blockLevels_.clear();
}

void ChunkPreparation::touch(std::size_t samples)
{
    // resize() writes zeros, which touches the memory ahead of use, and clear() keeps the room. It
    // is done only while no output is held, since clear() would lose it, and is capped at the
    // capacity so that nothing is reallocated.
    if (resamples() && std::isfinite(ratio_) && ratio_ > 0 && resampled_.empty()) {
        resampled_.resize(std::min(resampledLength(samples, ratio_) + 1, resampled_.capacity()));
        resampled_.clear();
    }
    blockLevels_.reserve(samples / levelBlockSamples + 1);
}

// Rates that differ by 1 or less count as equal: 48000 to 48001 is not resampled.
bool ChunkPreparation::resamples() const { return std::abs(fromRate_ - toRate_) > 1; }

std::size_t ChunkPreparation::resampledLength(std::size_t length, double ratio)
{
    const double outputs = ratio * double(length);
    // The negated comparison also catches NaN. Fractions are cut: 1000 samples from 44100 to 16000
    // give 362 outputs, not 363.
    if (!(outputs >= 1) || !std::isfinite(outputs))
        return 0;
    return std::size_t(outputs);
}

// Each output depends only on its index and the input, so ranges computed in separate calls join
// up as in one pass. At ratio 0.4 output 1 sits at 2.5, halfway between samples 2 and 3. At the
// last sample there is no right neighbour and it is used alone; beyond it the output is 0.
void ChunkPreparation::resampleRange(std::span<const float> samples, double ratio, std::size_t begin,
                                     std::size_t end, float *out)
{
    const std::size_t n = samples.size();
    for (std::size_t i = begin; i < end; ++i) {
        const double position = double(i) / ratio;
        const std::size_t i0 = std::size_t(position);
        const float frac = float(position - double(i0));
        float value = 0;
        if (i0 + 1 < n)
            value = (1.0f - frac) * samples[i0] + frac * samples[i0 + 1];
        else if (i0 < n)
            value = samples[i0];
        out[i - begin] = value;
    }
}

// The gain only ever raises, towards a peak of 0.707: a peak of 0.35 gives 2.02, while 0.7 would
// give 1.01 and stays at 1. The lower bound keeps near silence from being blown up and zero from
// being divided by.
float ChunkPreparation::gainFor(float peak)
{
    if (peak > 0.001f) {
        const float gain = 0.707f / peak;
        if (gain > 1.05f)
            return gain;
    }
    return 1.0f;
}

void ChunkPreparation::advance(std::span<const float> buffer)
{
    const std::size_t n = buffer.size();
    if (resamples() && std::isfinite(ratio_) && ratio_ > 0) {
        // An output is settled once both samples it interpolates are there.
        std::size_t end = resampled_.size();
        // At ratio 0.4 with 10 samples, outputs 0 to 3 settle; output 4 sits at position 10 and
        // waits for samples 10 and 11.
        while (std::size_t(double(end) / ratio_) + 1 < n)
            ++end;
        if (end > resampled_.size()) {
            const std::size_t begin = resampled_.size();
            resampled_.resize(end);
            resampleRange(buffer, ratio_, begin, end, resampled_.data() + begin);
            for (std::size_t i = begin; i < end; ++i)
                peak_ = std::max(peak_, std::fabs(resampled_[i]));
        }
    } else if (!resamples()) {
        for (; peakSeen_ < n; ++peakSeen_)
            peak_ = std::max(peak_, std::fabs(buffer[peakSeen_]));
    }

    // Summing whole groups of four makes the next call start on a multiple of four, so each sample
    // lands in the same sum as in a single pass.
    const std::size_t quads = n - n % 4;
    if (quads > levelSeen_) {
        sumSquares(buffer.data() + levelSeen_, quads - levelSeen_, sums_);
        levelSeen_ = quads;
    }
    // Only full blocks are measured; a partial one at the end waits until later samples complete
    // it.
    for (; (blocksSeen_ + 1) * levelBlockSamples <= n; ++blocksSeen_)
        blockLevels_.push_back(rmsOf(buffer.data() + blocksSeen_ * levelBlockSamples, levelBlockSamples));
}

std::vector<float> ChunkPreparation::finish(std::span<const float> buffer)
{
    advance(buffer);
    std::vector<float> out;
    if (resamples()) {
        const std::size_t count = resampledLength(buffer.size(), ratio_);
        // The caller receives this memory without a copy, so the next reset() that resamples has
        // to reserve again.
        out = std::exchange(resampled_, std::vector<float>());
        // The settled outputs stay; the last one or two depended on the buffer's end.
        std::size_t kept = std::min(out.size(), count);
        // An output is kept only if both its samples lie in this buffer; one shorter than at an
        // earlier call gets its tail computed anew.
        while (kept > 0 && std::size_t(double(kept - 1) / ratio_) + 1 >= buffer.size())
            --kept;
        float peak = 0;
        // peak_ covers all of resampled_, so it holds only if nothing was dropped. At ratio 0.4, 9
        // samples settle 4 outputs but the length is 3, and the fourth must not affect the gain.
        if (kept == out.size()) {
            peak = peak_;
        } else {
            for (std::size_t i = 0; i < kept; ++i)
                peak = std::max(peak, std::fabs(out[i]));
        }
        out.resize(count);
        resampleRange(buffer, ratio_, kept, count, out.data() + kept);
        for (std::size_t i = kept; i < count; ++i)
            peak = std::max(peak, std::fabs(out[i]));
        peak_ = peak;
    } else {
        out.assign(buffer.begin(), buffer.end());
    }
    if (out.empty())
        return out;
    // One gain serves the whole result, so it has to wait until the peak is final and cannot be
    // applied in advance().
    const float gain = gainFor(peak_);
    if (gain != 1.0f) {
        for (float &s : out)
            s *= gain;
    }
    return out;
}

float ChunkPreparation::rms(std::span<const float> buffer)
{
    advance(buffer);
    const std::size_t n = buffer.size();
    if (n == 0)
        return 0;
    double a = sums_[0];
    // The up to three samples past the last group go into a local copy; added to sums_, they would
    // count twice once the group fills.
    for (std::size_t i = levelSeen_; i < n; ++i)
        a += double(buffer[i]) * buffer[i];
    return float(std::sqrt((a + sums_[1] + sums_[2] + sums_[3]) / double(n)));
}

std::size_t ChunkPreparation::voicedBlocks(std::span<const float> buffer, float threshold)
{
    advance(buffer);
    return std::size_t(std::count_if(blockLevels_.begin(), blockLevels_.end(),
                                     [threshold](float level) { return level > threshold; }));
}

ChunkPreparation::Voiced ChunkPreparation::voicedSpan(std::span<const float> buffer, float threshold,
                                                     std::span<const SampleRange> ignored)
{
    advance(buffer);
    const auto voiced = [&](std::size_t block) {
        if (blockLevels_[block] <= threshold)
            return false;
        const std::size_t begin = block * levelBlockSamples, end = begin + levelBlockSamples;
        // The ranges are half-open: an overlap of one sample rules out the whole block, while a
        // range ending at `begin` does not.
        return std::none_of(ignored.begin(), ignored.end(),
                            [&](const SampleRange &range) { return range.first < end && begin < range.second; });
    };
    std::optional<std::size_t> first;
    std::size_t last = 0, count = 0;
    for (std::size_t block = 0; block < blockLevels_.size(); ++block) {
        if (!voiced(block))
            continue;
        if (!first)
            first = block;
        last = block;
        ++count;
    }
    // The span includes unvoiced blocks in between: with blocks 3, 4 and 7 voiced it is 5 and the
    // count 3.
    return first ? Voiced{last - *first + 1, count} : Voiced{};
}
