#include "product/filter_design.h"

#include <atomic>
#include <cmath>

#include "product/kravlon.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

struct Angle {
    double c; // cos(w0)
    double s; // sin(w0)
};

Angle angleOf(double sampleRate, double frequency)
{
    const double w0 = kTwoPi * frequency / sampleRate;
    return {std::cos(w0), std::sin(w0)};
}

void store(Biquad& filter, double a0, double b0, double b1, double b2, double a1, double a2)
{
    filter.b0 = static_cast<float>(b0 / a0);
    filter.b1 = static_cast<float>(b1 / a0);
    filter.b2 = static_cast<float>(b2 / a0);
    filter.a1 = static_cast<float>(a1 / a0);
    filter.a2 = static_cast<float>(a2 / a0);
}

// Amount-dependent corner frequencies are formed in single precision and kept in the audible
// range before they enter the double-precision design.
double limitedFrequency(float frequency)
{
    if (frequency < 20.0f) {
        frequency = 20.0f;
    } else if (frequency > 19500.0f) {
        frequency = 19500.0f;
    }
    return static_cast<double>(frequency);
}

void designLowPassPair(Biquad& left, Biquad& right, double sampleRate, double frequency,
                       double divisor)
{
    designLowPass(left, sampleRate, frequency, divisor);
    copyCoefficients(left, right);
}

void designHighPassPair(Biquad& left, Biquad& right, double sampleRate, double frequency,
                        double divisor)
{
    designHighPass(left, sampleRate, frequency, divisor);
    copyCoefficients(left, right);
}

void designPeakingPair(Biquad& left, Biquad& right, double sampleRate, double frequency,
                       double divisor, double gainDb)
{
    designPeaking(left, sampleRate, frequency, divisor, gainDb);
    copyCoefficients(left, right);
}

} // namespace

void designLowPass(Biquad& filter, double sampleRate, double frequency, double divisor)
{
    const Angle w = angleOf(sampleRate, frequency);
    const double alpha = w.s / divisor;
    store(filter, 1.0 + alpha, (1.0 - w.c) / 2.0, 1.0 - w.c, (1.0 - w.c) / 2.0, -2.0 * w.c,
          1.0 - alpha);
}

void designHighPass(Biquad& filter, double sampleRate, double frequency, double divisor)
{
    const Angle w = angleOf(sampleRate, frequency);
    const double alpha = w.s / divisor;
    store(filter, 1.0 + alpha, (1.0 + w.c) / 2.0, -(1.0 + w.c), (1.0 + w.c) / 2.0, -2.0 * w.c,
          1.0 - alpha);
}

void designBandPass(Biquad& filter, double sampleRate, double frequency, double divisor)
{
    const Angle w = angleOf(sampleRate, frequency);
    const double alpha = w.s / divisor;
    store(filter, 1.0 + alpha, alpha, 0.0, -alpha, -2.0 * w.c, 1.0 - alpha);
}

void designPeaking(Biquad& filter, double sampleRate, double frequency, double divisor,
                   double gainDb)
{
    const Angle w = angleOf(sampleRate, frequency);
    const double alpha = w.s / divisor;
    const double a = std::pow(10.0, gainDb / 40.0);
    store(filter, 1.0 + alpha / a, 1.0 + alpha * a, -2.0 * w.c, 1.0 - alpha * a, -2.0 * w.c,
          1.0 - alpha / a);
}

void designLowShelf(Biquad& filter, double sampleRate, double frequency, double gainDb)
{
    const Angle w = angleOf(sampleRate, frequency);
    const double a = std::pow(10.0, gainDb / 40.0);
    const double beta = (w.s / 2.0) * std::sqrt(2.0);
    const double twoRootABeta = 2.0 * std::sqrt(a) * beta;
    store(filter, (a + 1.0) + (a - 1.0) * w.c + twoRootABeta,
          a * ((a + 1.0) - (a - 1.0) * w.c + twoRootABeta),
          2.0 * a * ((a - 1.0) - (a + 1.0) * w.c),
          a * ((a + 1.0) - (a - 1.0) * w.c - twoRootABeta),
          -2.0 * ((a - 1.0) + (a + 1.0) * w.c),
          (a + 1.0) + (a - 1.0) * w.c - twoRootABeta);
}

// Audio thread, from processEffect when the amount step changes; allocates nothing.
void Kravlon::updateCoefficients(int32_t index, EffectState& state, float q)
{
    const double sr = static_cast<double>(gridSampleRate.load(std::memory_order_relaxed));
    const double butterworth = static_cast<double>(1.4142f);
    switch (index) {
    case 2:
        designPeakingPair(state.preFilterLeft, state.preFilterRight, sr, 900.0,
                          static_cast<double>(1.4f), static_cast<double>(3.0f * q));
        designLowPassPair(state.postFilterLeft, state.postFilterRight, sr, 9000.0,
                          static_cast<double>(1.2f));
        break;
    case 3:
        designLowShelf(state.preFilterLeft, sr, 100.0, static_cast<double>(2.0f * q));
        copyCoefficients(state.preFilterLeft, state.preFilterRight);
        designLowPassPair(state.postFilterLeft, state.postFilterRight, sr,
                          limitedFrequency(std::fma(-5000.0f, q, 12000.0f)),
                          static_cast<double>(1.2f));
        break;
    case 4:
        designHighPassPair(state.preFilterLeft, state.preFilterRight, sr, 90.0, butterworth);
        designLowPassPair(state.postFilterLeft, state.postFilterRight, sr, 3800.0,
                          static_cast<double>(1.6f));
        break;
    case 5:
        designLowPassPair(state.postFilterLeft, state.postFilterRight, sr, 9000.0, butterworth);
        break;
    case 7:
    case 8:
        designLowPassPair(state.postFilterLeft, state.postFilterRight, sr,
                          limitedFrequency(std::fma(-6000.0f, q, 14000.0f)), butterworth);
        break;
    case 9:
        designLowPassPair(state.postFilterLeft, state.postFilterRight, sr,
                          limitedFrequency(std::fma(1500.0f, q, 900.0f)),
                          static_cast<double>(1.6f));
        break;
    case 10:
        designHighPassPair(state.preFilterLeft, state.preFilterRight, sr, 140.0, butterworth);
        designLowPassPair(state.postFilterLeft, state.postFilterRight, sr, 7500.0, butterworth);
        break;
    case 11:
        designLowPassPair(state.postFilterLeft, state.postFilterRight, sr, 6500.0,
                          static_cast<double>(1.8f));
        break;
    case 12:
        designHighPassPair(state.preFilterLeft, state.preFilterRight, sr, 60.0, butterworth);
        designLowPassPair(state.postFilterLeft, state.postFilterRight, sr, 3500.0,
                          static_cast<double>(1.6f));
        break;
    case 13:
        designLowPassPair(state.postFilterLeft, state.postFilterRight, sr, 8000.0, butterworth);
        break;
    case 14:
        designBandPass(state.preFilterLeft, sr, 1500.0, 1.5);
        copyCoefficients(state.preFilterLeft, state.preFilterRight);
        designHighPassPair(state.postFilterLeft, state.postFilterRight, sr, 500.0, butterworth);
        break;
    case 15:
        designPeakingPair(state.preFilterLeft, state.preFilterRight, sr, 110.0, 5.0,
                          static_cast<double>(8.0f * q));
        designLowPassPair(state.postFilterLeft, state.postFilterRight, sr, 4500.0,
                          static_cast<double>(2.4f));
        designHighPassPair(state.inputFilterLeft, state.inputFilterRight, sr, 70.0,
                           butterworth);
        break;
    default:
        // "Soft Clip", "Hard Clip", "Rectify" and unknown indices have no filters.
        break;
    }
}
