#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/parameter_descriptor.h"

namespace {

using plx::ParamKind;
using plx::ParamSpec;

ParamSpec continuous(float minValue, float maxValue, int32_t precision = 2, float curve = 1.0f,
                     bool logarithmic = false) {
    ParamSpec descriptor;
    descriptor.minValue = minValue;
    descriptor.maxValue = maxValue;
    descriptor.precision = precision;
    descriptor.curve = curve;
    descriptor.logarithmic = logarithmic;
    return descriptor;
}

ParamSpec ofKind(ParamKind kind, float minValue, float maxValue) {
    ParamSpec descriptor = continuous(minValue, maxValue);
    descriptor.kind = kind;
    return descriptor;
}

ParamSpec choice(int entries) {
    std::vector<std::string> names;
    for (int i = 0; i < entries; ++i) {
        names.push_back("entry " + std::to_string(i));
    }
    return plx::makeChoiceParam("c", "Choice", names, 0);
}

struct ToPlainCase {
    const char* what;
    ParamSpec descriptor;
    float normalized;
    float plain;
    float tolerance;
};

TEST(ParamMapping, NormalizedToPlain) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ToPlainCase cases[] = {
        {"output at 0", continuous(-24.0f, 12.0f, 1), 0.0f, -24.0f, 0.0f},
        {"output at 1", continuous(-24.0f, 12.0f, 1), 1.0f, 12.0f, 0.0f},
        {"output at 0.5", continuous(-24.0f, 12.0f, 1), 0.5f, -6.0f, 0.0f},
        {"output at its default", continuous(-24.0f, 12.0f, 1), 0.6666667f, 0.0f, 1e-5f},
        {"percent at 0.5", continuous(0.0f, 100.0f, 0), 0.5f, 50.0f, 0.0f},
        {"below 0 clamps", continuous(-24.0f, 12.0f), -3.0f, -24.0f, 0.0f},
        {"above 1 clamps", continuous(-24.0f, 12.0f), 7.0f, 12.0f, 0.0f},
        {"NaN reads as 0", continuous(-24.0f, 12.0f), nan, -24.0f, 0.0f},
        {"min above max", continuous(10.0f, -10.0f), 0.25f, 5.0f, 0.0f},
        {"curve 2", continuous(0.0f, 1.0f, 2, 2.0f), 0.25f, 0.5f, 1e-6f},
        {"logarithmic midpoint", continuous(20.0f, 20000.0f, 2, 1.0f, true), 0.5f, 632.4555f,
         0.01f},
        {"logarithmic ignores curve", continuous(20.0f, 20000.0f, 2, 3.0f, true), 0.5f, 632.4555f,
         0.01f},
        {"logarithmic with min 0 is linear", continuous(0.0f, 20000.0f, 2, 1.0f, true), 0.5f,
         10000.0f, 0.0f},
        {"16 choices at 0", choice(16), 0.0f, 0.0f, 0.0f},
        {"16 choices at 1", choice(16), 1.0f, 15.0f, 0.0f},
        {"16 choices at 0.5 rounds 7.5 up", choice(16), 0.5f, 8.0f, 0.0f},
        {"16 choices at 0.03", choice(16), 0.03f, 0.0f, 0.0f},
        {"16 choices at 0.034", choice(16), 0.034f, 1.0f, 0.0f},
        {"2 choices at 0.5", choice(2), 0.5f, 1.0f, 0.0f},
        {"2 choices at 0.49", choice(2), 0.49f, 0.0f, 0.0f},
        {"1 choice", choice(1), 0.9f, 0.0f, 0.0f},
        {"no choices", choice(0), 0.9f, 0.0f, 0.0f},
        {"toggle at 0.5", ofKind(ParamKind::Toggle, 0.0f, 1.0f), 0.5f, 1.0f, 0.0f},
        {"toggle at 0.49", ofKind(ParamKind::Toggle, 0.0f, 1.0f), 0.49f, 0.0f, 0.0f},
        {"integer rounds half up", ofKind(ParamKind::Integer, 0.0f, 5.0f), 0.5f, 3.0f, 0.0f},
        {"integer rounds half away from zero", ofKind(ParamKind::Integer, -5.0f, 0.0f), 0.5f, -3.0f,
         0.0f},
        {"integer beyond lround range", ofKind(ParamKind::Integer, 0.0f, 1e30f), 1.0f, 1e30f, 0.0f},
    };
    for (const ToPlainCase& c : cases) {
        EXPECT_NEAR(c.descriptor.normalizedToPlain(c.normalized), c.plain, c.tolerance) << c.what;
    }
}

struct ToNormalizedCase {
    const char* what;
    ParamSpec descriptor;
    float plain;
    float normalized;
    float tolerance;
};

TEST(ParamMapping, PlainToNormalized) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const ToNormalizedCase cases[] = {
        {"output default", continuous(-24.0f, 12.0f, 1), 0.0f, 0.6666667f, 0.0f},
        {"percent default", continuous(0.0f, 100.0f, 0), 50.0f, 0.5f, 0.0f},
        {"below range", continuous(-24.0f, 12.0f), -100.0f, 0.0f, 0.0f},
        {"above range", continuous(-24.0f, 12.0f), 100.0f, 1.0f, 0.0f},
        {"+inf", continuous(-24.0f, 12.0f), inf, 1.0f, 0.0f},
        {"NaN stays in 0..1", continuous(-24.0f, 12.0f), nan, 0.0f, 0.0f},
        {"min above max", continuous(10.0f, -10.0f), 5.0f, 0.25f, 0.0f},
        {"min above max, outside", continuous(10.0f, -10.0f), 50.0f, 0.0f, 0.0f},
        {"continuous min == max", continuous(3.0f, 3.0f), 3.0f, 0.0f, 0.0f},
        {"integer min == max", ofKind(ParamKind::Integer, 3.0f, 3.0f), 9.0f, 0.0f, 0.0f},
        {"integer ignores curve",
         [] {
             ParamSpec s = ofKind(ParamKind::Integer, 0.0f, 4.0f);
             s.curve = 2.0f;
             return s;
         }(),
         2.0f, 0.5f, 0.0f},
        {"curve 2", continuous(0.0f, 1.0f, 2, 2.0f), 0.5f, 0.25f, 1e-6f},
        {"logarithmic midpoint", continuous(20.0f, 20000.0f, 2, 1.0f, true), 632.4555f, 0.5f,
         1e-5f},
        {"logarithmic with min 0 is linear", continuous(0.0f, 20000.0f, 2, 1.0f, true), 5000.0f,
         0.25f, 0.0f},
        {"choice not rounded first", choice(16), 2.6f, 2.6f / 15.0f, 0.0f},
        {"choice beyond last", choice(16), 40.0f, 1.0f, 0.0f},
        {"choice negative", choice(16), -1.0f, 0.0f, 0.0f},
        {"1 choice", choice(1), 0.0f, 0.0f, 0.0f},
        {"no choices", choice(0), 5.0f, 0.0f, 0.0f},
        {"toggle at 0.5", ofKind(ParamKind::Toggle, 0.0f, 1.0f), 0.5f, 1.0f, 0.0f},
        {"toggle at 0.49", ofKind(ParamKind::Toggle, 0.0f, 1.0f), 0.49f, 0.0f, 0.0f},
    };
    for (const ToNormalizedCase& c : cases) {
        EXPECT_NEAR(c.descriptor.plainToNormalized(c.plain), c.normalized, c.tolerance) << c.what;
    }
}

TEST(ParamMapping, RoundTripsWithinTheRange) {
    const ParamSpec descriptors[] = {continuous(-24.0f, 12.0f), continuous(0.0f, 1.0f, 2, 2.0f),
                                     continuous(0.0f, 1.0f, 2, 0.5f),
                                     continuous(20.0f, 20000.0f, 2, 1.0f, true)};
    for (const ParamSpec& descriptor : descriptors) {
        for (float n = 0.0f; n <= 1.0f; n += 0.125f) {
            EXPECT_NEAR(descriptor.plainToNormalized(descriptor.normalizedToPlain(n)), n, 1e-5f)
                << descriptor.minValue << ".." << descriptor.maxValue << " curve "
                << descriptor.curve;
        }
    }
}

struct TextCase {
    const char* what;
    ParamSpec descriptor;
    float plain;
    const char* text;
};

TEST(ParamMapping, DefaultDisplayText) {
    const ParamSpec output = continuous(-24.0f, 12.0f, 1);
    const TextCase cases[] = {
        {"output minimum", output, -24.0f, "-24.0"},
        {"output maximum", output, 12.0f, "12.0"},
        {"output midpoint", output, -6.0f, "-6.0"},
        {"output default", output, output.normalizedToPlain(0.6666667f), "0.0"},
        {"minus zero after rounding", output, -0.04f, "0.0"},
        {"negative zero", output, -0.0f, "0.0"},
        {"small negative still shows", output, -0.05f, "-0.1"},
        {"precision 0", continuous(0.0f, 100.0f, 0), 50.0f, "50"},
        {"precision 0 minus zero", continuous(0.0f, 100.0f, 0), -0.4f, "0"},
        {"16 choices, 7.5 rounds to 8", choice(16), 7.5f, "entry 8"},
        {"choice below first", choice(16), -3.0f, "entry 0"},
        {"choice past last", choice(16), 99.0f, "entry 15"},
        {"no choices", choice(0), 0.0f, ""},
        {"toggle on", ofKind(ParamKind::Toggle, 0.0f, 1.0f), 0.5f, "On"},
        {"toggle off", ofKind(ParamKind::Toggle, 0.0f, 1.0f), 0.49f, "Off"},
        {"integer half away from zero", ofKind(ParamKind::Integer, -9.0f, 9.0f), -2.5f, "-3"},
        {"integer", ofKind(ParamKind::Integer, -9.0f, 9.0f), 2.5f, "3"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(c.descriptor.defaultDisplayText(c.plain), c.text) << c.what;
    }
}

// Display texts receive whatever plain value a caller computes; none of these may crash,
// overflow a conversion or exceed the 63-character buffer.
TEST(ParamMapping, DisplayTextOfAbsurdValues) {
    const float absurd[] = {std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    ParamSpec wide = continuous(0.0f, 1.0f, 1000);
    const ParamSpec descriptors[] = {continuous(-24.0f, 12.0f, 1), wide, choice(16),
                                     ofKind(ParamKind::Toggle, 0.0f, 1.0f),
                                     ofKind(ParamKind::Integer, 0.0f, 10.0f)};
    for (const ParamSpec& descriptor : descriptors) {
        for (float plain : absurd) {
            EXPECT_LE(descriptor.defaultDisplayText(plain).size(), 63u);
        }
    }
    const ParamSpec integer = ofKind(ParamKind::Integer, 0.0f, 10.0f);
    EXPECT_EQ(integer.defaultDisplayText(1e30f), "2147483647");
    EXPECT_EQ(integer.defaultDisplayText(-1e30f), "-2147483648");
    EXPECT_EQ(integer.defaultDisplayText(std::numeric_limits<float>::quiet_NaN()), "0");
    EXPECT_EQ(choice(16).defaultDisplayText(1e30f), "entry 15");
    EXPECT_EQ(choice(16).defaultDisplayText(std::numeric_limits<float>::quiet_NaN()), "entry 0");
    EXPECT_EQ(continuous(0.0f, 1.0f, 0).defaultDisplayText(-1e30f),
              "-1000000015047466219876688855040");
}

} // namespace
