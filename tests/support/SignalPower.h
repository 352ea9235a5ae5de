#pragma once

// What a test hears in captured audio: the power of one frequency.
#include <cmath>
#include <vector>

// Power of `samples` at `hz` (Goertzel), per sample, so figures from captures of different
// lengths compare.
inline double powerAt(const std::vector<float> &samples, double hz, double rate)
{
    const double coefficient = 2 * std::cos(2 * M_PI * hz / rate);
    double s1 = 0, s2 = 0;
    for (float x : samples) {
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return samples.empty() ? 0 : (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / double(samples.size());
}
