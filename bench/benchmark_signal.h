// The benchmarks' input: one channel of a bass tone, an upper partial and a little
// deterministic noise, peaking near -3 dBFS, so that every effect has something to clip, fold,
// crush and follow. The sines come from rotations rather than a sine per sample, so that
// start-up stays short under an emulator. Main thread; allocates.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<float> makeBenchmarkSignal(std::size_t length, double sampleRate,
                                              double phaseOffset) {
    std::vector<float> signal(length);
    uint32_t noise = 0x2545F491u;
    const double twoPi = 6.283185307179586;
    const double lowStep = twoPi * 110.0 / sampleRate;
    const double highStep = twoPi * 1730.0 / sampleRate;
    const double lowCos = std::cos(lowStep);
    const double lowSin = std::sin(lowStep);
    const double highCos = std::cos(highStep);
    const double highSin = std::sin(highStep);
    double lowC = std::cos(phaseOffset);
    double lowS = std::sin(phaseOffset);
    double highC = 1.0;
    double highS = 0.0;
    for (std::size_t i = 0; i < length; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double white = static_cast<double>(noise >> 8) / 16777216.0 - 0.5;
        signal[i] = static_cast<float>(0.45 * lowS + 0.2 * highS + 0.05 * white);
        const double nextLowC = lowC * lowCos - lowS * lowSin;
        lowS = lowS * lowCos + lowC * lowSin;
        lowC = nextLowC;
        const double nextHighC = highC * highCos - highS * highSin;
        highS = highS * highCos + highC * highSin;
        highC = nextHighC;
    }
    return signal;
}
