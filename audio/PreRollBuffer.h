#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// What the microphone heard last while no recording ran (the pre-roll), handed from the audio
// thread to a starting recording without a lock: a start never waits for an audio thread that
// the system has taken off its core.
//
// One writer, the audio thread, appends every block; it keeps its own copy of the last frames
// and, after each block, publishes a copy through a triple buffer (one buffer it fills, one
// published, one the taker reads; they change hands by atomic swaps of their indices). take()
// gives what was published last and marks the pre-roll taken: from then on append() refuses
// blocks, so the block in flight during the take and every later one belong to the recording
// that took it, and none is kept twice or lost. reopen() empties it and accepts blocks again.
//
// Threads: append() on one thread at a time (the engine's audio thread); take() and reopen()
// by the recorder under its own lock. Neither side ever waits for the other.
class PreRollBuffer
{
public:
    // Keeps the last `keepFrames` frames of all appended since the last reopen(). False when the
    // pre-roll was taken since: the block was not kept, the taker's recording wants it.
    bool append(const float *samples, std::size_t frames, std::size_t keepFrames);

    // Appends the published frames to `out`, oldest first, and marks the pre-roll taken.
    // Returns the number of frames appended.
    std::size_t take(std::vector<float> &out);

    // Empty again, and accepting blocks: the writer drops its copy at its next block.
    void reopen();

    bool isTaken() const { return (state_.load(std::memory_order_acquire) & takenBit) != 0; }

private:
    // The state word: taken (bit 0), something published since the last take or reopen (bit 1),
    // the index of the published buffer (bits 2-3), and the number of reopens (from bit 4).
    static constexpr std::uint64_t takenBit = 1;
    static constexpr std::uint64_t freshBit = 2;
    static constexpr int middleShift = 2;
    static constexpr std::uint64_t middleMask = std::uint64_t(3) << middleShift;
    static constexpr int epochShift = 4;
    static int middleOf(std::uint64_t state) { return int((state & middleMask) >> middleShift); }
    static std::uint64_t epochOf(std::uint64_t state) { return state >> epochShift; }

    std::atomic<std::uint64_t> state_{std::uint64_t(1) << middleShift};
    std::vector<float> buffers_[3];

    // The writer's.
    std::vector<float> kept_;
    int back_ = 0;
    std::uint64_t writerEpoch_ = 0;

    // The taker's.
    int front_ = 2;
};
