// Second-order filter designs after the Audio EQ Cookbook (R. Bristow-Johnson), computed in
// double precision and stored in single precision. Each design writes only b0, b1, b2, a1 and
// a2 of the record, divided by a0; the states z1 and z2 are left as they are, so a design can
// change a running filter without a click from cleared history.
//
// Called from the effects' designFilters on the audio thread, at most once per processEffect
// call. They allocate nothing but call the C math library (sin, cos, pow, sqrt).
#pragma once

#include "product/state_parts.h"

// alpha = sin(w0) / divisor, where divisor = 2Q.
void designLowPass(Biquad& filter, double sampleRate, double frequency, double divisor);
void designHighPass(Biquad& filter, double sampleRate, double frequency, double divisor);
// Band-pass with a peak gain of 0 dB.
void designBandPass(Biquad& filter, double sampleRate, double frequency, double divisor);
// Peaking equaliser with gainDb at the centre; the identity at 0 dB.
void designPeaking(Biquad& filter, double sampleRate, double frequency, double divisor,
                   double gainDb);
// Low shelf with a shelf slope of 1; the identity at 0 dB.
void designLowShelf(Biquad& filter, double sampleRate, double frequency, double gainDb);

// Copies the five coefficients of `from` into `to`, leaving the states of `to` alone.
inline void copyCoefficients(const Biquad& from, Biquad& to) {
    to.b0 = from.b0;
    to.b1 = from.b1;
    to.b2 = from.b2;
    to.a1 = from.a1;
    to.a2 = from.a2;
}

// Widens a single-precision design value (a divisor, a gain) for the double-precision design.
inline double widened(float value) { return static_cast<double>(value); }

// The divisor 2Q of a Butterworth section, formed in single precision as the other divisors.
inline constexpr double kButterworthDivisor = static_cast<double>(1.4142f);

// Amount-dependent corner frequencies are formed in single precision and kept in the audible
// range before they enter the double-precision design.
inline double limitedFrequency(float frequency) {
    if (frequency < 20.0f) {
        frequency = 20.0f;
    } else if (frequency > 19500.0f) {
        frequency = 19500.0f;
    }
    return static_cast<double>(frequency);
}

// Designs a left/right pair with identical coefficients at the shared rate, with every corner
// kept below the highest stable one. The cookbook designs turn unstable once the corner passes
// half the sample rate (sin w0 < 0 makes alpha negative and puts a pole outside the unit
// circle). The fixed corners of up to 14 kHz would do that at rates below 28 kHz, which the
// grid accepts from 8 kHz up, so every corner is kept below 0.45 of the rate. At 44100 Hz and
// above no corner comes near it.
class PairDesigner {
public:
    static constexpr double kHighestCornerRatio = 0.45;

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
