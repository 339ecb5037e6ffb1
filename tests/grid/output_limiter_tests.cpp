#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "grid/chunk_output.h"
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

// A whole chunk through gain and limiter gives, bit for bit, limitOutput(x * gain) of every
// sample, in every length: quiet chunks, chunks that reach the bend, not-a-number, and
// products and inputs below the normal range (which vector units may flush on their own).
TEST(OutputLimiter, ChunkEqualsTheLimiterOfEverySample) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float smallest = std::numeric_limits<float>::min();
    struct Case {
        const char* name;
        float gain;
        float special; // written into every seventh sample
    };
    const Case cases[] = {
        {"quiet", 1.0f, 0.25f},
        {"reaches the bend", 1.0f, 1.2f},
        {"not a number", 1.0f, nan},
        {"subnormal input", 1.0f, tiny * 3.0f},
        {"subnormal product", 0.5f, smallest},
        {"gain above one", 3.98f, -0.3f},
        {"negative zero", 0.25f, -0.0f},
    };
    for (const Case& c : cases) {
        for (int32_t count : {1, 3, 4, 5, 17, 63, 64}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(count) + " samples");
            std::vector<float> work(static_cast<std::size_t>(count));
            for (int32_t j = 0; j < count; ++j) {
                work[j] = j % 7 == 3 ? c.special : 0.2f * std::sin(0.3f * static_cast<float>(j));
            }
            std::vector<float> out(static_cast<std::size_t>(count), 9.0f);
            limitChunk(work.data(), c.gain, out.data(), count);
            for (int32_t j = 0; j < count; ++j) {
                const float expected = limitOutput(work[j] * c.gain);
                EXPECT_EQ(0, std::memcmp(&expected, &out[j], sizeof(float))) << j;
            }
        }
    }
}

} // namespace
