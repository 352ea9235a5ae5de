#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

// Mixes the call audio of several streams into one mono buffer, and keeps its level.
//
// Each stream (one of an application's playing streams, or the whole output) hands over its
// frames as they arrive; each frame's channels are averaged to one sample. The streams are
// kept apart until drain(), which sums them sample by sample: every stream still delivering
// is drained as far as all of them have data, so that they stay aligned; a stream that
// delivers nothing for `idleGap` (paused, ended) no longer holds the others back, and when it
// delivers again its samples are placed beside the other streams' newest ones.
//
// The level is smoothed per delivered buffer: 0.4 × the buffer's rms + 0.6 × the previous
// level, where the buffer's rms counts the latest power of every delivering stream (so with
// one stream it is exactly that buffer's rms). With no stream delivering it reads 0.
//
// Thread-safe: push() and end() come from the sound server's thread, drain() and level() from
// the owner's; one mutex guards everything and is held only for the buffer work.
class CallAudioMixer
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds idleGap{300};

    // The mean of each frame's `channels` interleaved samples (channels < 1 counts as 1).
    static std::vector<float> downmix(const float *interleaved, std::size_t frames, int channels);
    // The square root of the mean of the squares; 0 for no samples.
    static float rms(const float *samples, std::size_t count);
    static float smoothLevel(float previous, float bufferLevel) { return 0.4f * bufferLevel + 0.6f * previous; }

    void push(std::uint32_t stream, const float *interleaved, std::size_t frames, int channels,
              Clock::time_point now = Clock::now());
    // The stream is gone: what it delivered is still mixed, then it is forgotten.
    void end(std::uint32_t stream);
    // Everything mixable since the last drain; none when there is nothing.
    std::optional<std::vector<float>> drain(Clock::time_point now = Clock::now());
    float level(Clock::time_point now = Clock::now()) const;
    // Forgets every stream, sample and the level.
    void reset();

private:
    struct Stream {
        std::vector<float> samples; // not yet drained
        Clock::time_point lastPush;
        float meanSquare = 0;       // of the latest buffer
        bool ended = false;
    };
    bool delivering(const Stream &stream, Clock::time_point now) const
    {
        return !stream.ended && now - stream.lastPush <= idleGap;
    }

    mutable std::mutex mutex_;
    std::map<std::uint32_t, Stream> streams_;
    float level_ = 0;
};
