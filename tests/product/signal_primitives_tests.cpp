#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "product/signal_primitives.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(FastPow2, ExactAndLimitedValues) {
    const struct {
        float p;
        float expected;
    } cases[] = {{0.0f, 1.0f},
                 {1.0f, 2.0f},
                 {-1.0f, 0.5f},
                 {200.0f, fastPow2(126.0f)},
                 {-200.0f, fastPow2(-126.0f)},
                 {kInf, fastPow2(126.0f)},
                 {kNaN, 0.0f}};
    for (const auto& c : cases) {
        EXPECT_EQ(fastPow2(c.p), c.expected) << "p = " << c.p;
    }
}

TEST(FastPow2, ApproximateValues) {
    const struct {
        float p;
        double expected;
        double relativeTolerance;
    } cases[] = {{126.0f, 8.50699e37, 1e-6},
                 {-126.0f, 1.17549e-38, 1e-5},
                 {10.0f, 1023.9922, 1e-7},
                 {0.5f, 1.41422, 1e-5}};
    for (const auto& c : cases) {
        EXPECT_NEAR(fastPow2(c.p) / c.expected, 1.0, c.relativeTolerance) << "p = " << c.p;
    }
}

TEST(FastPow2, WholeNumbersFromMinus94To6AreExactPowersOfTwo) {
    for (int p = -94; p <= 6; ++p) {
        EXPECT_EQ(fastPow2(static_cast<float>(p)), std::ldexp(1.0f, p)) << "p = " << p;
    }
}

TEST(FastPow2, RelativeErrorStaysBelowSevenThousandthsOfAPercent) {
    double worst = 0.0;
    for (int i = -126000; i <= 126000; i += 7) {
        const float p = static_cast<float>(i) * 0.001f;
        const double error = std::fabs(fastPow2(p) / std::exp2(static_cast<double>(p)) - 1.0);
        worst = std::fmax(worst, error);
    }
    EXPECT_LT(worst, 7e-5);
}

TEST(DbGain, Values) {
    EXPECT_EQ(dbGain(0.0f * 22.0f), 1.0f);
    const struct {
        float decibels;
        double expected;
    } cases[] = {{1.0f * 22.0f, 12.5891}, {20.0f, 9.99976}, {40.0f, 99.999}, {-20.0f, 0.1}};
    for (const auto& c : cases) {
        EXPECT_NEAR(dbGain(c.decibels) / c.expected, 1.0, 2e-5) << "d = " << c.decibels;
    }
}

TEST(TanhApprox, ValuesAndLimits) {
    EXPECT_NEAR(tanhApprox(1.0f), 0.761594, 1e-6);
    EXPECT_NEAR(tanhApprox(4.97f), 0.9999995, 1e-7);
    EXPECT_LT(tanhApprox(4.97f), 1.0f);
    EXPECT_EQ(tanhApprox(std::nextafter(4.97f, kInf)), 1.0f);
    EXPECT_EQ(tanhApprox(std::nextafter(-4.97f, -kInf)), -1.0f);
    EXPECT_EQ(tanhApprox(kInf), 1.0f);
    EXPECT_EQ(tanhApprox(0.0f), 0.0f);
    EXPECT_TRUE(std::isnan(tanhApprox(kNaN)));
}

// The approximant is within float rounding of tanh up to 2 and drifts to about 1e-4 at its
// limit of 4.97, where it reaches 0.9999995 instead of 0.9999038.
TEST(TanhApprox, OddAndCloseToTanhAcrossItsRange) {
    for (int i = 0; i <= 4970; ++i) {
        const float x = static_cast<float>(i) * 0.001f;
        const double tolerance = x <= 2.0f ? 2e-7 : 1e-4;
        EXPECT_EQ(tanhApprox(-x), -tanhApprox(x)) << "x = " << x;
        EXPECT_NEAR(tanhApprox(x), std::tanh(static_cast<double>(x)), tolerance) << "x = " << x;
    }
}

TEST(BiquadStep, FollowsTheDifferenceEquation) {
    Biquad filter;
    filter.b0 = 0.2f;
    filter.b1 = 0.35f;
    filter.b2 = -0.15f;
    filter.a1 = -0.9f;
    filter.a2 = 0.4f;
    const float input[] = {1.0f, -0.5f, 0.25f, 0.0f, 0.75f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f};
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (float x : input) {
        const double expected = 0.2 * x + 0.35 * x1 - 0.15 * x2 + 0.9 * y1 - 0.4 * y2;
        const float y = biquadStep(filter, x);
        EXPECT_NEAR(y, expected, 1e-6);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }
}

TEST(BiquadStep, TinyStatesAreStoredAsZero) {
    // b1 alone makes the new z1 equal b1 * x; b2 alone makes the new z2 equal b2 * x.
    const struct {
        float coefficient;
        float expectedState;
    } cases[] = {{9e-16f, 0.0f}, {-9e-16f, 0.0f}, {2e-15f, 2e-15f}, {-2e-15f, -2e-15f}};
    for (const auto& c : cases) {
        Biquad first;
        first.b0 = 0.0f;
        first.b1 = c.coefficient;
        biquadStep(first, 1.0f);
        EXPECT_EQ(first.z1, c.expectedState);
        Biquad second;
        second.b0 = 0.0f;
        second.b2 = c.coefficient;
        biquadStep(second, 1.0f);
        EXPECT_EQ(second.z2, c.expectedState);
    }
}

TEST(BiquadStep, DecayEndsInExactZeros) {
    Biquad filter;
    filter.b0 = 0.5f;
    filter.a1 = -1.6f;
    filter.a2 = 0.7f;
    biquadStep(filter, 1.0f);
    for (int i = 0; i < 2000; ++i) {
        biquadStep(filter, 0.0f);
    }
    EXPECT_EQ(filter.z1, 0.0f);
    EXPECT_EQ(filter.z2, 0.0f);
    EXPECT_EQ(biquadStep(filter, 0.0f), 0.0f);
}

TEST(DcBlock, RemovesAnOffsetGeometrically) {
    float state = 0.0f;
    const float expected[] = {0.75f, 0.5625f, 0.421875f, 0.31640625f};
    for (float e : expected) {
        EXPECT_EQ(dcBlock(1.0f, 0.25f, state), e);
    }
    for (int i = 0; i < 200; ++i) {
        dcBlock(1.0f, 0.25f, state);
    }
    // The state settles a couple of rounding steps below the offset, where a quarter of the
    // remaining distance no longer changes it.
    EXPECT_NEAR(state, 1.0f, 2e-7f);
    EXPECT_NEAR(dcBlock(1.0f, 0.25f, state), 0.0f, 2e-7f);

    float tiny = 0.0f;
    EXPECT_EQ(dcBlock(4e-15f, 0.1f, tiny), 4e-15f);
    EXPECT_EQ(tiny, 0.0f);
}

bool sameValue(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

TEST(Floor, MatchesTheLibraryFloor) {
    const double values[] = {0.0,        -0.0,        0.5,        -0.5,         1.0,
                             -1.0,       1.5,         -1.5,       2.5,          -2.5,
                             0.99999994, -0.99999994, 1e-30,      -1e-30,       1e-45,
                             -1e-45,     123456.75,   -123456.75, 8388607.5,    -8388607.5,
                             8388608.0,  -8388609.0,  16777217.0, 2147483648.0, -2147483904.0,
                             1e30,       -1e30,       3.4e38,     -3.4e38,      HUGE_VAL,
                             -HUGE_VAL,  NAN};
    for (double value : values) {
        const float f = static_cast<float>(value);
        EXPECT_TRUE(sameValue(floorFloat(f), std::floor(f))) << "x = " << f;
    }
    const double doubles[] = {0.0,
                              -0.0,
                              0.5,
                              -0.5,
                              -1.5,
                              2.5,
                              -0.1,
                              1e-300,
                              -1e-300,
                              2147483647.5,
                              -2147483648.5,
                              4294967296.25,
                              1e12 + 0.3,
                              -1e12 - 0.3,
                              1099511627776.3,
                              4503599627370495.5,
                              -4503599627370495.5,
                              4503599627370496.0,
                              -4503599627370497.0,
                              9007199254740993.0,
                              1e300,
                              -1e300,
                              HUGE_VAL,
                              -HUGE_VAL,
                              NAN};
    for (double value : doubles) {
        EXPECT_TRUE(sameValue(floorDouble(value), std::floor(value))) << "x = " << value;
    }
    for (int i = -3000; i <= 3000; ++i) {
        const float f = static_cast<float>(i) * 0.125f + 0.0625f;
        EXPECT_EQ(floorFloat(f), std::floor(f)) << "x = " << f;
        const double d = static_cast<double>(i) * 1e9 / 7.0;
        EXPECT_EQ(floorDouble(d), std::floor(d)) << "x = " << d;
    }
}

TEST(FlushTiny, Threshold) {
    const struct {
        float x;
        float expected;
    } cases[] = {{9.9e-16f, 0.0f},
                 {-9.9e-16f, 0.0f},
                 {1.01e-15f, 1.01e-15f},
                 {-0.5f, -0.5f},
                 {1e-40f, 0.0f}};
    for (const auto& c : cases) {
        EXPECT_EQ(flushTiny(c.x), c.expected) << "x = " << c.x;
    }
    EXPECT_TRUE(std::isnan(flushTiny(kNaN)));
}

} // namespace
