#include "host/core/demo_signal.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace hostcore {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBeatSeconds = 0.5; // 120 BPM
// The demo is scaled so that its loudest sample sits at about -3 dBFS.
constexpr double kPeakLevel = 0.7;

// Kick: a sine falling from 150 to 45 Hz with a fast decay.
double kick(double t) {
    if (t < 0.0 || t > 0.35) {
        return 0.0;
    }
    const double startHz = 150.0;
    const double endHz = 45.0;
    const double sweep = 0.04;
    // Phase of a frequency that falls exponentially from startHz towards endHz.
    const double phase =
        2.0 * kPi * (endHz * t + (startHz - endHz) * sweep * (1.0 - std::exp(-t / sweep)));
    return 0.9 * std::exp(-t / 0.09) * std::sin(phase);
}

// A band-limited saw built from its first harmonics, those below 0.45 of the rate.
double sawTone(double hz, double t, double sampleRate, int maxHarmonics) {
    double sum = 0.0;
    for (int k = 1; k <= maxHarmonics && k * hz < 0.45 * sampleRate; ++k) {
        sum += std::sin(2.0 * kPi * k * hz * t) / k;
    }
    return sum * (2.0 / kPi);
}

// Bass: eighth notes on A1, A1, C2, G1 (repeating), each note plucked and decaying.
double bass(double t, double sampleRate) {
    static const double kNotesHz[] = {55.0, 55.0, 65.41, 49.0};
    const double eighth = kBeatSeconds / 2.0;
    const int step = static_cast<int>(t / eighth);
    const double inNote = t - step * eighth;
    const double envelope = std::exp(-inNote / 0.12) * (1.0 - std::exp(-inNote / 0.003));
    return 0.45 * envelope * sawTone(kNotesHz[step % 4], t, sampleRate, 12);
}

// Deterministic white noise in -1..1 from a 32-bit xorshift generator.
struct Noise {
    uint32_t state = 0x2545F491u;
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<int32_t>(state) / 2147483648.0;
    }
};

} // namespace

StereoAudio makeDemoSignal(double sampleRate) {
    const double rate = sampleRate < static_cast<double>(kMinDemoRate)
                            ? static_cast<double>(kMinDemoRate)
                            : sampleRate;
    const std::size_t frames = static_cast<std::size_t>(kDemoSeconds * rate);
    StereoAudio audio;
    audio.sampleRate = rate;
    audio.left.resize(frames);
    audio.right.resize(frames);

    // A minor chord, the right channel detuned slightly for width.
    const double chordHz[] = {220.0, 261.63, 329.63};
    const double chordStart = 2.0;
    const double chordEnd = 3.0;
    const double noiseStart = 3.0;
    const double noiseEnd = 3.3;
    Noise noise;
    std::vector<double> left(frames);
    std::vector<double> right(frames);

    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        if (t < 2.0) {
            const double beatTime = t - kBeatSeconds * std::floor(t / kBeatSeconds);
            const double drums = kick(beatTime);
            const double line = bass(t, rate);
            left[i] += drums + line;
            right[i] += drums + line;
        }
        if (t >= chordStart && t < chordEnd) {
            const double inChord = t - chordStart;
            const double envelope =
                (1.0 - std::exp(-inChord / 0.02)) * std::fmin(1.0, (chordEnd - t) / 0.05);
            for (double hz : chordHz) {
                left[i] += 0.22 * envelope * sawTone(hz, t, rate, 16);
                right[i] += 0.22 * envelope * sawTone(hz * 1.003, t, rate, 16);
            }
        }
        const double sample = noise.next();
        if (t >= noiseStart && t < noiseEnd) {
            const double envelope = std::exp(-(t - noiseStart) / 0.08);
            left[i] += 0.5 * envelope * sample;
            right[i] += 0.5 * envelope * sample;
        }
    }
    double peak = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        peak = std::fmax(peak, std::fmax(std::fabs(left[i]), std::fabs(right[i])));
    }
    const double scale = peak > 0.0 ? kPeakLevel / peak : 1.0;
    for (std::size_t i = 0; i < frames; ++i) {
        audio.left[i] = static_cast<float>(left[i] * scale);
        audio.right[i] = static_cast<float>(right[i] * scale);
    }
    return audio;
}

} // namespace hostcore
