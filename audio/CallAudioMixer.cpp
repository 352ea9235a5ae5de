/*
 * Each buffer is turned to mono in push(), waits in a queue per stream id, and leaves through
 * drain() as part of one summed block. The level takes its own path: push() updates it from the
 * latest power of each delivering stream, and drain() leaves it alone. Both paths judge a stream
 * by the same delivering() test, so the `now` handed in steers mixing and level alike.
 */
#include "CallAudioMixer.h"

#include <algorithm>
#include <cmath>

std::vector<float> CallAudioMixer::downmix(const float *interleaved, std::size_t frames, int channels)
{
    const std::size_t n = std::size_t(std::max(channels, 1));
    std::vector<float> mono(frames);
    if (n == 1) {
        std::copy_n(interleaved, frames, mono.begin());
        return mono;
    }
    const float scale = 1.0f / float(n);
    for (std::size_t i = 0; i < frames; ++i) {
        const float *frame = interleaved + i * n;
        float sum = 0;
        for (std::size_t c = 0; c < n; ++c)
            sum += frame[c];
        mono[i] = sum * scale;
    }
    return mono;
}

float CallAudioMixer::rms(const float *samples, std::size_t count)
{
    if (count == 0)
        return 0;
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return float(std::sqrt(sum / double(count)));
}

void CallAudioMixer::push(std::uint32_t id, const float *interleaved, std::size_t frames, int channels,
                          Clock::time_point now)
{
    if (!interleaved || frames == 0)
        return;
    // Downmix and rms need no shared state, so they run before the lock is taken.
    const std::vector<float> mono = downmix(interleaved, frames, channels);
    const float bufferRms = rms(mono.data(), mono.size());

    std::lock_guard lock(mutex_);
    auto [it, fresh] = streams_.try_emplace(id);
    Stream &stream = it->second;
    // Samples still queued keep their place, so only an empty queue is aligned anew; one that ran
    // dry for no longer than the gap just continues.
    if (stream.samples.empty() && (fresh || stream.ended || now - stream.lastPush > idleGap)) {
        // A stream that starts (again) lines up with the newest samples of the others: what
        // they hold ends now, and so does this buffer.
        std::size_t newest = 0;
        for (const auto &[otherId, other] : streams_) {
            if (otherId != id)
                newest = std::max(newest, other.samples.size());
        }
        // With 4800 samples waiting in another stream and a buffer of 480, 4320 zeros go in front,
        // so both queues end together.
        stream.samples.assign(newest > mono.size() ? newest - mono.size() : 0, 0.0f);
    }
    stream.ended = false;
    stream.samples.insert(stream.samples.end(), mono.begin(), mono.end());
    stream.lastPush = now;
    stream.meanSquare = bufferRms * bufferRms;

    // This stream's lastPush and meanSquare are set by now, so it counts too. Powers are added,
    // not amplitudes: rms 0.3 and 0.4 give 0.5.
    double power = 0;
    for (const auto &[otherId, other] : streams_) {
        if (delivering(other, now))
            power += other.meanSquare;
    }
    level_ = smoothLevel(level_, float(std::sqrt(power)));
}

void CallAudioMixer::end(std::uint32_t id)
{
    std::lock_guard lock(mutex_);
    // Only a mark: drain() erases the entry once its queue is empty, and a push() before that
    // revives it. An unknown id is ignored.
    if (auto it = streams_.find(id); it != streams_.end())
        it->second.ended = true;
}

std::optional<std::vector<float>> CallAudioMixer::drain(Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    bool anyDelivering = false;
    for (const auto &[id, stream] : streams_) {
        if (!delivering(stream, now))
            continue;
        // The shortest delivering queue sets the length: 960 and 480 give 480, and the other 480
        // samples wait. An empty one makes it 0.
        count = anyDelivering ? std::min(count, stream.samples.size()) : stream.samples.size();
        anyDelivering = true;
    }
    if (!anyDelivering) {
        // With nobody to wait for, the longest remainder sets the length and everything queued is
        // flushed.
        for (const auto &[id, stream] : streams_)
            count = std::max(count, stream.samples.size());
    }
    std::vector<float> mix(count, 0.0f);
    // This runs even when count is 0, so that ended streams with nothing queued are still erased.
    for (auto it = streams_.begin(); it != streams_.end();) {
        Stream &stream = it->second;
        const std::size_t n = std::min(count, stream.samples.size());
        for (std::size_t i = 0; i < n; ++i)
            mix[i] += stream.samples[i];
        stream.samples.erase(stream.samples.begin(), stream.samples.begin() + std::ptrdiff_t(n));
        if (stream.ended && stream.samples.empty())
            it = streams_.erase(it);
        else
            ++it;
    }
    if (count == 0)
        return std::nullopt;
    // Streams are summed as the output mixes them; the sum is kept in range as the output does.
    for (float &sample : mix)
        sample = std::clamp(sample, -1.0f, 1.0f);
    return mix;
}

float CallAudioMixer::level(Clock::time_point now) const
{
    std::lock_guard lock(mutex_);
    // level_ changes only in push() and reset(), so without this check it would keep its last
    // value after the sound stops.
    for (const auto &[id, stream] : streams_) {
        if (delivering(stream, now))
            return level_;
    }
    return 0;
}

void CallAudioMixer::reset()
{
    std::lock_guard lock(mutex_);
    streams_.clear();
    level_ = 0;
}
