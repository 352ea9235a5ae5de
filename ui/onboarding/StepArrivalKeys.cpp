#include "StepArrivalKeys.h"

#include <Qt>

bool StepArrivalKeys::activates(int qtKey)
{
    return qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter || qtKey == Qt::Key_Space;
}

void StepArrivalKeys::stepChanged()
{
    arriveAt_ = last_ + arrivalMs;
    arriving_ = true;
    stale_ += held_;
}

bool StepArrivalKeys::drop(int qtKey, bool pressed, bool autoRepeat, std::uint64_t timestamp)
{
    if (!activates(qtKey))
        return false;
    if (autoRepeat)
        return stale_.contains(qtKey);
    if (!pressed) {
        held_.remove(qtKey);
        return stale_.remove(qtKey);
    }
    held_.insert(qtKey);
    // The server's clock is 32 bits wide and wraps: the difference tells which came first. An
    // event without a time (made by the program itself) is taken as it comes.
    if (arriving_ && timestamp != 0 && std::int32_t(std::uint32_t(timestamp) - arriveAt_) < 0) {
        stale_.insert(qtKey);
        return true;
    }
    arriving_ = false;
    return false;
}
