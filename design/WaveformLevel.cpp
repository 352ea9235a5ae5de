/*
 * Turns a bar index and a time into a height through a rectified sine, keeping nothing between
 * calls.
 */
#include "WaveformLevel.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {
constexpr qint64 referenceDateMs = 978307200000;  // 2001-01-01 00:00:00 UTC
}

double WaveformLevel::level(int index, double seconds, bool active)
{
    if (!active)
        return restingLevel;
    // Bar 1 gets a = 1 and b = 9, so speed 5.6 and phase 9.
    const int a = (index * 37) % 9;
    const int b = (index * 53) % 11;
    return std::abs(std::sin(seconds * (a * 0.6 + 5.0) + b)) * 0.75 + 0.25;
}

double WaveformLevel::barHeight(int index, double seconds, bool active, double height)
{
    return std::max(level(index, seconds, active) * height, minimumBarHeight);
}

double WaveformLevel::now()
{
    return (QDateTime::currentMSecsSinceEpoch() - referenceDateMs) / 1000.0;
}
