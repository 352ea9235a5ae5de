// The pre-roll's lock-free hand-over from the audio thread to a starting recording.

#include "PreRollBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<float> ramp(float from, std::size_t n)
{
    std::vector<float> out(n);
    std::iota(out.begin(), out.end(), from);
    return out;
}

} // namespace

TEST(PreRollBufferTest, KeepsTheLastFramesUntilTakenAndRefusesBlocksUntilReopened)
{
    PreRollBuffer preRoll;
    std::vector<float> out;
    EXPECT_EQ(preRoll.take(out), 0u) << "nothing appended yet";
    preRoll.reopen();

    for (float at = 0; at < 50; at += 10)
        ASSERT_TRUE(preRoll.append(ramp(at, 10).data(), 10, 25));
    EXPECT_EQ(preRoll.take(out), 25u);
    EXPECT_EQ(out, ramp(25, 25)) << "the last 25 frames, oldest first";
    EXPECT_TRUE(preRoll.isTaken());
    EXPECT_FALSE(preRoll.append(ramp(50, 10).data(), 10, 25)) << "the taker's recording wants it";
    out.clear();
    EXPECT_EQ(preRoll.take(out), 0u) << "taken once";

    // Reopened: what was kept before is gone; a block longer than the pre-roll keeps its end.
    preRoll.reopen();
    EXPECT_FALSE(preRoll.isTaken());
    EXPECT_EQ(preRoll.take(out), 0u);
    preRoll.reopen();
    ASSERT_TRUE(preRoll.append(ramp(100, 3).data(), 3, 25));
    ASSERT_TRUE(preRoll.append(ramp(103, 40).data(), 40, 25));
    EXPECT_EQ(preRoll.take(out), 25u);
    EXPECT_EQ(out, ramp(118, 25));

    // Reopened while blocks flow, without a take: the next pre-roll starts afresh.
    preRoll.reopen();
    ASSERT_TRUE(preRoll.append(ramp(200, 10).data(), 10, 25));
    preRoll.reopen();
    ASSERT_TRUE(preRoll.append(ramp(300, 10).data(), 10, 25));
    out.clear();
    EXPECT_EQ(preRoll.take(out), 10u);
    EXPECT_EQ(out, ramp(300, 10));
}

// The recorder's protocol, with an audio thread that never pauses: every recording is its
// pre-roll followed by the blocks the pre-roll refused, and the two meet without a frame lost
// or kept twice, whichever moment the take falls on. Half the rounds let the audio thread write
// before the take and during the recording (counted in blocks, not waited for in time, so that
// a busy machine's scheduling still gives both a pre-roll and recorded blocks); the others take
// and stop at whatever moment they fall on.
TEST(PreRollBufferTest, ATakeRacingTheAudioThreadLosesAndRepeatsNoFrame)
{
    constexpr std::size_t keep = 300;
    PreRollBuffer preRoll;
    std::mutex lock; // the recorder's lock_: the taker's take and reopen, the writer's recording
    bool recording = false;
    std::vector<float> frames;
    std::atomic<bool> done{false};
    std::atomic<int> refusedWhileIdle{0};
    std::atomic<std::uint64_t> blocks{0}; // blocks the audio thread has finished with
    // Until the audio thread has finished a block that it began after this point.
    const auto waitForABlock = [&blocks] {
        const std::uint64_t start = blocks.load();
        while (blocks.load() < start + 2)
            std::this_thread::yield();
    };

    // Frames carry their number in their bits: every one is distinct.
    std::thread audio([&] {
        std::uint32_t next = 0;
        std::vector<float> block;
        for (std::size_t size = 1; !done.load(); size = size % 97 + 1) {
            block.resize(size);
            for (float &frame : block)
                frame = std::bit_cast<float>(next++);
            if (!preRoll.append(block.data(), size, keep)) {
                std::lock_guard held(lock);
                if (recording)
                    frames.insert(frames.end(), block.begin(), block.end());
                else if (!preRoll.append(block.data(), size, keep))
                    ++refusedWhileIdle;
            }
            ++blocks;
        }
    });

    std::size_t preRollFrames = 0, recordedFrames = 0;
    std::string fault;
    for (int round = 0; round < 300 && fault.empty(); ++round) {
        const bool paced = round % 2 == 0;
        if (paced)
            waitForABlock();
        std::size_t taken = 0;
        {
            std::lock_guard held(lock);
            frames.clear();
            taken = preRoll.take(frames);
            recording = true;
        }
        if (paced)
            waitForABlock();
        else
            for (int i = 0; i < 20; ++i)
                std::this_thread::yield();
        std::lock_guard held(lock);
        recording = false;
        preRoll.reopen();
        if (taken > keep)
            fault = "round " + std::to_string(round) + ": a pre-roll of " + std::to_string(taken) + " frames";
        for (std::size_t i = 1; i < frames.size() && fault.empty(); ++i) {
            if (std::bit_cast<std::uint32_t>(frames[i]) != std::bit_cast<std::uint32_t>(frames[i - 1]) + 1)
                fault = "round " + std::to_string(round) + ": frame " + std::to_string(i) + " of "
                    + std::to_string(frames.size()) + " does not follow the one before (" + std::to_string(taken)
                    + " from the pre-roll)";
        }
        preRollFrames += taken;
        recordedFrames += frames.size() - taken;
    }
    done = true;
    audio.join();
    EXPECT_EQ(fault, "");
    EXPECT_EQ(refusedWhileIdle.load(), 0);
    EXPECT_GT(preRollFrames, 0u);
    EXPECT_GT(recordedFrames, 0u);
}
