#pragma once

#include <cmath>
#include <numbers>
#include <vector>

// Test signals at 16000 Hz.
namespace SyntheticVoice {

inline std::vector<float> sine(double hz, std::size_t count, float amplitude = 0.5f)
{
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = amplitude * float(std::sin(2 * std::numbers::pi * hz * double(i) / 16000.0));
    return out;
}

// A voiced sound: harmonics of `hz` up to 4 kHz whose amplitudes fall by `rolloff` per
// harmonic (a small rolloff sounds bright, a large one dark), scaled to an RMS of `rms`.
inline std::vector<float> voice(double hz, double rolloff, float rms, std::size_t count)
{
    std::vector<double> signal(count, 0.0);
    for (int h = 1; h * hz < 4000; ++h) {
        const double amplitude = std::pow(rolloff, -(h - 1));
        for (std::size_t i = 0; i < count; ++i)
            signal[i] += amplitude * std::sin(2 * std::numbers::pi * hz * h * double(i) / 16000.0 + 0.7 * h);
    }
    double energy = 0;
    for (double s : signal)
        energy += s * s;
    const double gain = count ? rms / std::sqrt(energy / double(count)) : 0;
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = float(signal[i] * gain);
    return out;
}

inline std::vector<float> join(std::initializer_list<std::vector<float>> parts)
{
    std::vector<float> out;
    for (const auto &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

} // namespace SyntheticVoice
