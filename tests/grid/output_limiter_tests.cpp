#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "grid/output_limiter.h"

namespace {

TEST(OutputLimiter, Table) {
    struct Case {
        float input;
        float expected;
        float tolerance;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float justAbove = std::nextafter(0.95f, 2.0f);
    const std::vector<Case> cases = {
        {0.0f, 0.0f, 0.0f},
        {0.5f, 0.5f, 0.0f},
        {-0.5f, -0.5f, 0.0f},
        {0.95f, 0.95f, 0.0f},
        {-0.95f, -0.95f, 0.0f},
        {justAbove, justAbove, 1e-7f},
        {1.0f, 0.98807971f, 1e-6f},
        {-1.0f, -0.98807971f, 1e-6f},
        {1.1985f, 1.0f, 1e-5f},
        {1.199f, 1.0f, 0.0f},
        {2.0f, 1.0f, 0.0f},
        {-2.0f, -1.0f, 0.0f},
        {std::numeric_limits<float>::max(), 1.0f, 0.0f},
        {-std::numeric_limits<float>::max(), -1.0f, 0.0f},
        {nan, 0.0f, 0.0f},
        {-nan, 0.0f, 0.0f},
        {inf, 0.0f, 0.0f},
        {-inf, 0.0f, 0.0f},
        {1e-40f, 1e-40f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const float out = limitOutput(c.input);
        if (c.tolerance == 0.0f) {
            EXPECT_EQ(out, c.expected);
        } else {
            EXPECT_NEAR(out, c.expected, c.tolerance);
        }
    }
}

// Every float in the bend: continuous at 0.95, rising (up to the rounding of the rational
// form, below one unit in the last place), odd, never above full scale.
TEST(OutputLimiter, BendIsMonotonicOddAndBounded) {
    float previous = limitOutput(0.95f);
    for (float x = std::nextafter(0.95f, 2.0f); x < 1.25f; x = std::nextafter(x, 2.0f)) {
        const float y = limitOutput(x);
        ASSERT_GE(y, previous - 6e-8f) << x;
        ASSERT_LE(y, 1.0f) << x;
        ASSERT_EQ(limitOutput(-x), -y) << x;
        previous = y;
    }
    EXPECT_EQ(previous, 1.0f);
}

} // namespace
