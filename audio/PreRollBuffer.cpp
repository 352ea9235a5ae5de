#include "PreRollBuffer.h"

#include <algorithm>

bool PreRollBuffer::append(const float *samples, std::size_t frames, std::size_t keepFrames)
{
    std::uint64_t state = state_.load(std::memory_order_acquire);
    if (epochOf(state) != writerEpoch_) {
        kept_.clear(); // reopened: what was kept went to a recording, or was dropped
        writerEpoch_ = epochOf(state);
    }
    if (state & takenBit)
        return false;

    if (frames >= keepFrames) {
        kept_.assign(samples + (frames - keepFrames), samples + frames);
    } else {
        kept_.insert(kept_.end(), samples, samples + frames);
        if (kept_.size() > keepFrames)
            kept_.erase(kept_.begin(), kept_.end() - std::ptrdiff_t(keepFrames));
    }
    buffers_[back_].assign(kept_.begin(), kept_.end());

    for (;;) {
        // Taken, or taken and reopened, since this block began: the block is the recording's
        // (or, once it has ended, the next pre-roll's, which the caller appends again).
        if ((state & takenBit) || epochOf(state) != writerEpoch_)
            return false;
        const std::uint64_t published = (state & ~middleMask) | (std::uint64_t(back_) << middleShift) | freshBit;
        if (state_.compare_exchange_weak(state, published, std::memory_order_acq_rel, std::memory_order_acquire)) {
            back_ = middleOf(state); // the buffer published before is the writer's again
            return true;
        }
    }
}

std::size_t PreRollBuffer::take(std::vector<float> &out)
{
    std::uint64_t state = state_.load(std::memory_order_acquire);
    std::uint64_t next = 0;
    do {
        next = (state | takenBit) & ~freshBit;
        if (state & freshBit) // the published buffer becomes the taker's, its old one goes back
            next = (next & ~middleMask) | (std::uint64_t(front_) << middleShift);
    } while (!state_.compare_exchange_weak(state, next, std::memory_order_acq_rel, std::memory_order_acquire));
    if (!(state & freshBit))
        return 0; // nothing published since the last take or reopen
    front_ = middleOf(state);
    const std::vector<float> &frames = buffers_[front_];
    out.insert(out.end(), frames.begin(), frames.end());
    return frames.size();
}

void PreRollBuffer::reopen()
{
    std::uint64_t state = state_.load(std::memory_order_acquire);
    std::uint64_t next = 0;
    do {
        next = ((epochOf(state) + 1) << epochShift) | (state & middleMask);
    } while (!state_.compare_exchange_weak(state, next, std::memory_order_acq_rel, std::memory_order_acquire));
}
