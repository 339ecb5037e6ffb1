// Second-order filter designs after the Audio EQ Cookbook (R. Bristow-Johnson), computed in
// double precision and stored in single precision. Each design writes only b0, b1, b2, a1 and
// a2 of the record, divided by a0; the states z1 and z2 are left as they are, so a design can
// change a running filter without a click from cleared history.
//
// Called from updateCoefficients on the audio thread, at most once per processEffect call.
// They allocate nothing but call the C math library (sin, cos, pow, sqrt).
#pragma once

#include "product/effect_state.h"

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
