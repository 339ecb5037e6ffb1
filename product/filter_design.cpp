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

// Amount-dependent corner frequencies are formed in single precision and kept in the audible
// range before they enter the double-precision design.
double limitedFrequency(float frequency) {
    if (frequency < 20.0f) {
        frequency = 20.0f;
    } else if (frequency > 19500.0f) {
        frequency = 19500.0f;
    }
    return static_cast<double>(frequency);
}

// The cookbook designs turn unstable once the corner passes half the sample rate (sin w0 < 0
// makes alpha negative and puts a pole outside the unit circle). The fixed corners of up to
// 14 kHz would do that at rates below 28 kHz, which the grid accepts from 8 kHz up, so every
// corner is kept below 0.45 of the rate. At 44100 Hz and above no corner comes near it.
constexpr double kHighestCornerRatio = 0.45;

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

namespace {

// Designs a left/right pair with identical coefficients at the shared rate, with every corner
// kept below the highest stable one.
class PairDesigner {
public:
    explicit PairDesigner(double sampleRate)
        : sr(sampleRate), highestCorner(sampleRate * kHighestCornerRatio) {}

    void lowPass(Biquad& left, Biquad& right, double frequency, double divisor) const {
        designLowPass(left, sr, corner(frequency), divisor);
        copyCoefficients(left, right);
    }
    void highPass(Biquad& left, Biquad& right, double frequency, double divisor) const {
        designHighPass(left, sr, corner(frequency), divisor);
        copyCoefficients(left, right);
    }
    void bandPass(Biquad& left, Biquad& right, double frequency, double divisor) const {
        designBandPass(left, sr, corner(frequency), divisor);
        copyCoefficients(left, right);
    }
    void peaking(Biquad& left, Biquad& right, double frequency, double divisor,
                 double gainDb) const {
        designPeaking(left, sr, corner(frequency), divisor, gainDb);
        copyCoefficients(left, right);
    }
    void lowShelf(Biquad& left, Biquad& right, double frequency, double gainDb) const {
        designLowShelf(left, sr, corner(frequency), gainDb);
        copyCoefficients(left, right);
    }

private:
    double corner(double frequency) const {
        return frequency < highestCorner ? frequency : highestCorner;
    }

    double sr;
    double highestCorner;
};

double widened(float value) { return static_cast<double>(value); }

} // namespace

// Audio thread, from processEffect when the amount step changes; allocates nothing. q is the
// amount step divided by 40. Frequencies and gains that move with q are formed in single
// precision, as are the divisors, before they are widened for the design.
void Kravlon::updateCoefficients(int32_t index, EffectState& state, float q) {
    const PairDesigner design(widened(gridSampleRate.load(std::memory_order_relaxed)));
    const double butterworth = widened(1.4142f);
    Biquad& preL = state.preFilterLeft;
    Biquad& preR = state.preFilterRight;
    Biquad& postL = state.postFilterLeft;
    Biquad& postR = state.postFilterRight;
    switch (index) {
    case 2:
        design.peaking(preL, preR, 900.0, widened(1.4f), widened(3.0f * q));
        design.lowPass(postL, postR, 9000.0, widened(1.2f));
        break;
    case 3:
        design.lowShelf(preL, preR, 100.0, widened(2.0f * q));
        design.lowPass(postL, postR, limitedFrequency(std::fma(-5000.0f, q, 12000.0f)),
                       widened(1.2f));
        break;
    case 4:
        design.highPass(preL, preR, 90.0, butterworth);
        design.lowPass(postL, postR, 3800.0, widened(1.6f));
        break;
    case 5:
        design.lowPass(postL, postR, 9000.0, butterworth);
        break;
    case 7:
    case 8:
        design.lowPass(postL, postR, limitedFrequency(std::fma(-6000.0f, q, 14000.0f)),
                       butterworth);
        break;
    case 9:
        design.lowPass(postL, postR, limitedFrequency(std::fma(1500.0f, q, 900.0f)), widened(1.6f));
        break;
    case 10:
        design.highPass(preL, preR, 140.0, butterworth);
        design.lowPass(postL, postR, 7500.0, butterworth);
        break;
    case 11:
        design.lowPass(postL, postR, 6500.0, widened(1.8f));
        break;
    case 12:
        design.highPass(preL, preR, 60.0, butterworth);
        design.lowPass(postL, postR, 3500.0, widened(1.6f));
        break;
    case 13:
        design.lowPass(postL, postR, 8000.0, butterworth);
        break;
    case 14:
        design.bandPass(preL, preR, 1500.0, 1.5);
        design.highPass(postL, postR, 500.0, butterworth);
        break;
    case 15:
        design.peaking(preL, preR, 110.0, 5.0, widened(8.0f * q));
        design.lowPass(postL, postR, 4500.0, widened(2.4f));
        design.highPass(state.inputFilterLeft, state.inputFilterRight, 70.0, butterworth);
        break;
    default:
        // "Soft Clip", "Hard Clip", "Rectify" and unknown indices have no filters.
        break;
    }
}
