// The double-precision a × b + c of the x86_64 baseline code against the single rounding of
// std::fma: hard cases where rounding twice goes wrong, then random operands of every kind
// (bit patterns, sums that cancel, subnormal results), with the block driver's flush-to-zero
// mode off and on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "framework/fp_mode.h"
#include "product/fused_multiply_add.h"
#include "tests/support/xorshift32.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

float fromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

uint32_t bitsOf(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// The same bits, or NaN for NaN.
::testing::AssertionResult sameAsFma(float a, float b, float c) {
    const float expected = std::fma(a, b, c);
    const float actual = fusedMultiplyAddFromDouble(a, b, c);
    if (bitsOf(expected) == bitsOf(actual) || (expected != expected && actual != actual)) {
        return ::testing::AssertionSuccess();
    }
    char text[160];
    std::snprintf(text, sizeof text, "%a * %a + %a: fma %a, from double %a", a, b, c, expected,
                  actual);
    return ::testing::AssertionFailure() << text;
}

TEST(FusedMultiplyAdd, HardCasesRoundOnce) {
    const struct {
        float a, b, c;
    } cases[] = {
        // Rounded to double first, the sum lands on a float midpoint and ties the wrong way.
        {0x1.000002p-12f, 0x1.fffffcp-13f, 0x1.000002p+0f},
        {-0x1.000002p-12f, 0x1.fffffcp-13f, -0x1.000002p+0f},
        // Exact cancellation, signed zeros, the largest and smallest magnitudes.
        {0x1.800002p+0f, 0x1.800002p+0f, -0x1.200003p+1f},
        {1.0f, -0.0f, 0.0f},
        {-0.0f, 0.0f, -0.0f},
        {0x1.fffffep+127f, 2.0f, -0x1.fffffep+127f},
        {0x1.fffffep+127f, 0x1.fffffep+127f, 0.0f},
        {0x1p-149f, 0.5f, 0.0f},
        {0x1p-126f, 0x1.fffffep-1f, 0x1p-149f},
        {3.0f, 0x1p-149f, -0x1p-148f},
        {kInf, 0.0f, 1.0f},
        {kInf, 1.0f, -kInf},
        {-kInf, -1.0f, 1.0f},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(sameAsFma(c.a, c.b, c.c));
    }
}

// Random operands of every kind; stops at the first few differences.
void compareRandomOperands(uint32_t seed, const char* mode) {
    kravlon_test::Xorshift32 random(seed);
    int failures = 0;
    for (int i = 0; i < 300000 && failures < 5; ++i) {
        const float a = fromBits(random.next());
        const float b =
            i % 2 ? fromBits(random.next()) : static_cast<float>(random.next() >> 8) * 0x1p-23f;
        float c = fromBits(random.next());
        if (i % 3 == 0) {
            // Near the negated product, so that most of it cancels.
            c = -fromBits(bitsOf(a * b) + (random.next() % 64) - 32);
        }
        const ::testing::AssertionResult same = sameAsFma(a, b, c);
        if (!same) {
            ADD_FAILURE() << same.message() << " (" << mode << ")";
            ++failures;
        }
    }
}

TEST(FusedMultiplyAdd, RandomOperandsRoundOnceWithAndWithoutFlushToZero) {
    compareRandomOperands(1u, "IEEE");
    plx::ScopedFlushToZero flush;
    compareRandomOperands(2u, "flushing to zero");
}

} // namespace
