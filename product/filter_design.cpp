#include "product/filter_design.h"

#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;

struct Angle {
    double c; // cos(w0)
    double s; // sin(w0)
};

Angle angleOf(double sampleRate, double frequency) {
    const double w0 = kTwoPi * frequency / sampleRate;
    return {std::cos(w0), std::sin(w0)};
}

void store(Biquad& filter, double a0, double b0, double b1, double b2, double a1, double a2) {
    filter.b0 = static_cast<float>(b0 / a0);
    filter.b1 = static_cast<float>(b1 / a0);
    filter.b2 = static_cast<float>(b2 / a0);
    filter.a1 = static_cast<float>(a1 / a0);
    filter.a2 = static_cast<float>(a2 / a0);
}

} // namespace

void designLowPass(Biquad& filter, double sampleRate, double frequency, double divisor) {
    const Angle w = angleOf(sampleRate, frequency);
    const double alpha = w.s / divisor;
    store(filter, 1.0 + alpha, (1.0 - w.c) / 2.0, 1.0 - w.c, (1.0 - w.c) / 2.0, -2.0 * w.c,
          1.0 - alpha);
}

void designHighPass(Biquad& filter, double sampleRate, double frequency, double divisor) {
    const Angle w = angleOf(sampleRate, frequency);
    const double alpha = w.s / divisor;
    store(filter, 1.0 + alpha, (1.0 + w.c) / 2.0, -(1.0 + w.c), (1.0 + w.c) / 2.0, -2.0 * w.c,
          1.0 - alpha);
}

void designBandPass(Biquad& filter, double sampleRate, double frequency, double divisor) {
    const Angle w = angleOf(sampleRate, frequency);
    const double alpha = w.s / divisor;
    store(filter, 1.0 + alpha, alpha, 0.0, -alpha, -2.0 * w.c, 1.0 - alpha);
}

void designPeaking(Biquad& filter, double sampleRate, double frequency, double divisor,
                   double gainDb) {
    const Angle w = angleOf(sampleRate, frequency);
    const double alpha = w.s / divisor;
    const double a = std::pow(10.0, gainDb / 40.0);
    store(filter, 1.0 + alpha / a, 1.0 + alpha * a, -2.0 * w.c, 1.0 - alpha * a, -2.0 * w.c,
          1.0 - alpha / a);
}

void designLowShelf(Biquad& filter, double sampleRate, double frequency, double gainDb) {
    const Angle w = angleOf(sampleRate, frequency);
    const double a = std::pow(10.0, gainDb / 40.0);
    const double beta = (w.s / 2.0) * std::sqrt(2.0);
    const double twoRootABeta = 2.0 * std::sqrt(a) * beta;
    store(filter, (a + 1.0) + (a - 1.0) * w.c + twoRootABeta,
          a * ((a + 1.0) - (a - 1.0) * w.c + twoRootABeta), 2.0 * a * ((a - 1.0) - (a + 1.0) * w.c),
          a * ((a + 1.0) - (a - 1.0) * w.c - twoRootABeta), -2.0 * ((a - 1.0) + (a + 1.0) * w.c),
          (a + 1.0) + (a - 1.0) * w.c - twoRootABeta);
}
