#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/grid/grid_test_support.h"

namespace grid_test {
namespace {

using plx::ParamKind;

struct ExpectedParam {
    int32_t index;
    const char* id;
    const char* name;
    const char* unit;
    ParamKind kind;
    float minValue;
    float maxValue;
    float defaultValue;
    int32_t precision;
    float normalizedDefault;
};

TEST(GridParameters, TwentyParametersInOrder) {
    FixtureGrid grid;
    ASSERT_EQ(grid.parameterCount(), 20);

    std::vector<ExpectedParam> expected = {
        {0, "output", "Output", "dB", ParamKind::Continuous, -24.0f, 12.0f, 0.0f, 1, 0.6666667f},
        {1, "effect", "Effect", "", ParamKind::Choice, 0.0f, 15.0f, 0.0f, 2, 0.0f},
        {2, "mode", "Mode", "", ParamKind::Choice, 0.0f, 1.0f, 0.0f, 2, 0.0f},
        {3, "mix", "Mix", "%", ParamKind::Continuous, 0.0f, 100.0f, 50.0f, 0, 0.5f},
    };
    for (int32_t k = 0; k < FxGrid::kNumEffects; ++k) {
        expected.push_back({4 + k, nullptr, kFixtureEffectNames[k], "%", ParamKind::Continuous,
                            0.0f, 100.0f, 0.0f, 0, 0.0f});
    }

    for (const ExpectedParam& e : expected) {
        SCOPED_TRACE(e.index);
        const plx::ParamSpec& descriptor = grid.params[static_cast<std::size_t>(e.index)];
        const std::string id =
            e.id != nullptr ? std::string(e.id) : "amt" + std::to_string(e.index - 3);
        EXPECT_EQ(descriptor.id, id);
        EXPECT_EQ(descriptor.name, e.name);
        EXPECT_EQ(descriptor.unit, e.unit);
        EXPECT_EQ(descriptor.kind, e.kind);
        EXPECT_EQ(descriptor.minValue, e.minValue);
        EXPECT_EQ(descriptor.maxValue, e.maxValue);
        EXPECT_EQ(descriptor.defaultValue, e.defaultValue);
        EXPECT_EQ(descriptor.precision, e.precision);
        EXPECT_EQ(descriptor.curve, 1.0f);
        EXPECT_FALSE(descriptor.logarithmic);
        EXPECT_TRUE(descriptor.automatable);
        EXPECT_FLOAT_EQ(grid.getParameter(e.index), e.normalizedDefault);
    }
    for (int32_t k = 0; k < FxGrid::kNumEffects; ++k) {
        EXPECT_EQ(grid.amountIds[k], grid.params[static_cast<std::size_t>(4 + k)].id);
    }

    EXPECT_EQ(grid.params[13].id, "amt10");
    EXPECT_EQ(grid.params[13].name, "808 Purr");
    EXPECT_EQ(grid.params[2].choices, (std::vector<std::string>{"Single", "Link"}));
    ASSERT_EQ(grid.params[1].choices.size(), 16u);
    for (int32_t k = 0; k < FxGrid::kNumEffects; ++k) {
        EXPECT_EQ(grid.params[1].choices[static_cast<std::size_t>(k)], kFixtureEffectNames[k]);
    }
    EXPECT_EQ(grid.parameterText(1), "Soft Clip");
    EXPECT_EQ(grid.parameterText(0), "0.0");
}

TEST(GridParameters, MixDefaultComesFromTheProduct) {
    FixtureGrid grid(30.0f);
    EXPECT_EQ(grid.params[3].defaultValue, 30.0f);
    EXPECT_FLOAT_EQ(grid.getParameter(FxGrid::kMixParam), 0.3f);
}

struct TargetCase {
    const char* name;
    float modeNormalized;
    float effectNormalized;
    float mixPercent;
    std::vector<std::pair<int32_t, float>> amountPercents; // effect, percent
    std::vector<std::pair<int32_t, float>> expected;       // non-zero targets
};

TEST(GridParameters, TargetAmounts) {
    const std::vector<TargetCase> cases = {
        {"fresh: Soft Clip at the mix default", 0.0f, 0.0f, 50.0f, {}, {{0, 0.5f}}},
        {"Single effect 2 mix 50, amounts ignored",
         0.0f,
         2.0f / 15.0f,
         50.0f,
         {{0, 100.0f}, {5, 30.0f}},
         {{2, 0.5f}}},
        {"Link: amounts, mix ignored",
         1.0f,
         2.0f / 15.0f,
         77.0f,
         {{0, 100.0f}, {2, 40.0f}},
         {{0, 1.0f}, {2, 0.4f}}},
        {"Link with every amount zero", 1.0f, 0.0f, 100.0f, {}, {}},
        {"mode 0.49 rounds to Single", 0.49f, 15.0f / 15.0f, 25.0f, {{3, 60.0f}}, {{15, 0.25f}}},
        {"mode 0.5 rounds to Link", 0.5f, 0.0f, 25.0f, {{3, 60.0f}}, {{3, 0.6f}}},
        {"effect plain 0.45 rounds to 0", 0.0f, 0.03f, 100.0f, {}, {{0, 1.0f}}},
        {"effect plain 0.51 rounds to 1", 0.0f, 0.034f, 100.0f, {}, {{1, 1.0f}}},
        {"effect plain 7.5 rounds to 8", 0.0f, 0.5f, 10.0f, {}, {{8, 0.1f}}},
        {"Single with mix 0 leaves every effect idle", 0.0f, 0.0f, 0.0f, {{1, 50.0f}}, {}},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureGrid grid;
        grid.setParameter(FxGrid::kModeParam, c.modeNormalized);
        grid.setParameter(FxGrid::kEffectParam, c.effectNormalized);
        grid.setPlain(FxGrid::kMixParam, c.mixPercent);
        for (const auto& [effect, percent] : c.amountPercents) {
            grid.setPlain(FxGrid::kFirstAmountParam + effect, percent);
        }
        float expected[FxGrid::kNumEffects] = {};
        for (const auto& [effect, amount] : c.expected) {
            expected[effect] = amount;
        }
        float all[FxGrid::kNumEffects];
        grid.targetAmounts(all);
        for (int32_t k = 0; k < FxGrid::kNumEffects; ++k) {
            EXPECT_FLOAT_EQ(grid.targetAmount(k), expected[k]) << "effect " << k;
            EXPECT_EQ(grid.targetAmount(k), all[k]) << "effect " << k << ", all at once";
        }
        EXPECT_EQ(grid.targetAmount(-1), 0.0f);
        EXPECT_EQ(grid.targetAmount(FxGrid::kNumEffects), 0.0f);
    }
}

} // namespace
} // namespace grid_test
