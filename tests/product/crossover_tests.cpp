#include <gtest/gtest.h>

#include <cmath>

#include "product/crossover.h"

namespace {

// The 180 Hz crossover coefficients at 44100 Hz, formed as the bass effect's reset forms them.
Crossover crossoverAt44100() {
    const float g = std::tan(565.4867f / 44100.0f);
    const float k = 1.4142271f;
    const float a1 = 1.0f / (1.0f + g * (g + k));
    const float a2 = g * a1;
    const float a3 = g * a2;
    Crossover state;
    for (SvfStage* stage :
         {&state.lowStage1, &state.lowStage2, &state.highStage1, &state.highStage2}) {
        stage->a1 = a1;
        stage->a2 = a2;
        stage->a3 = a3;
        stage->k = k;
    }
    return state;
}

// Peak amplitudes of both bands for a unit sine, measured over the second of two seconds.
// After one second the transient of a 180 Hz section has decayed far below 1e-6, and at these
// frequencies a sampled peak lies within 2e-5 of the true one, so 0.005 leaves room only for
// the small frequency warping; a second-order split (0.80 / 0.20 at half the corner) or
// swapped bands fail by far.
TEST(CrossoverSplit, LinkwitzRileyBandsAt44100) {
    const struct {
        double frequency;
        double low;
        double high;
    } cases[] = {{90.0, 1.0 / (1.0 + 1.0 / 16.0), (1.0 / 16.0) / (1.0 + 1.0 / 16.0)},
                 {180.0, 0.5, 0.5},
                 {360.0, 1.0 / 17.0, 16.0 / 17.0}};
    constexpr double kPi = 3.14159265358979323846;
    for (const auto& c : cases) {
        Crossover state = crossoverAt44100();
        float lowPeak = 0.0f;
        float highPeak = 0.0f;
        for (int n = 0; n < 88200; ++n) {
            const float x = static_cast<float>(std::sin(2.0 * kPi * c.frequency * n / 44100.0));
            float low;
            float high;
            crossoverSplit(state, x, low, high);
            EXPECT_EQ(low, state.lowStage2.low);
            EXPECT_EQ(high, state.highStage2.high);
            if (n >= 44100) {
                lowPeak = std::fmax(lowPeak, std::fabs(low));
                highPeak = std::fmax(highPeak, std::fabs(high));
            }
        }
        EXPECT_NEAR(lowPeak, c.low, 0.005) << c.frequency << " Hz";
        EXPECT_NEAR(highPeak, c.high, 0.005) << c.frequency << " Hz";
    }
}

TEST(SvfStep, SilenceAfterASignalLeavesExactZeroStates) {
    Crossover state = crossoverAt44100();
    float low;
    float high;
    crossoverSplit(state, 1.0f, low, high);
    for (int n = 0; n < 200000; ++n) {
        crossoverSplit(state, 0.0f, low, high);
    }
    for (const SvfStage* stage :
         {&state.lowStage1, &state.lowStage2, &state.highStage1, &state.highStage2}) {
        EXPECT_EQ(stage->ic1, 0.0f);
        EXPECT_EQ(stage->ic2, 0.0f);
    }
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(high, 0.0f);
}

} // namespace
