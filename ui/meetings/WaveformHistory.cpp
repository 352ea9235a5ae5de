/*
 * Keeps the latest pushed values in a bounded history: each timer tick appends one, and the
 * history is republished as a full-length row of bars.
 */
#include "WaveformHistory.h"

#include <algorithm>

WaveformHistory::WaveformHistory(Random random, int bars, QObject *parent)
    : QObject(parent), random_(std::move(random)), bars_(std::max(1, bars))
{
    timer_.setInterval(tickMs);
    connect(&timer_, &QTimer::timeout, this, &WaveformHistory::tick);
    publish();
}

void WaveformHistory::setRunning(bool running)
{
    // A repeated start returns here, so it does not clear the bars already gathered.
    if (running == timer_.isActive())
        return;
    if (running) {
        history_.clear();
        publish();
        timer_.start();
    } else {
        timer_.stop();
    }
}

void WaveformHistory::tick()
{
    const double value = level_ > quietLevel ? std::min(1.0, level_ * random_(0.75, 1.1)) : restingValue;
    history_.append(value);
    while (history_.size() > bars_)
        history_.removeFirst();
    publish();
}

void WaveformHistory::publish()
{
    QList<qreal> shown;
    shown.reserve(bars_);
    // After 3 ticks with 22 bars, 19 resting values come first.
    for (qsizetype i = history_.size(); i < bars_; ++i)
        shown.append(restingValue);
    shown.append(history_);
    values_ = std::move(shown);
    emit valuesChanged();
}
