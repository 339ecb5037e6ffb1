// What a CLAP host sees of the parameters: the twenty of the VST 2 module under their indices
// as ids, in plain values, with its names, units and texts, "Effect" and "Mode" stepped and
// enumerated, the continuous ones modulatable, and the bypass; typed values read the same in
// every locale; unknown ids and values refused.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/clap/clap_fixture.h"

namespace kravlon_clap_test {

namespace {

class ClapParameters : public ClapModule {
protected:
    clap::ParamInfo info(uint32_t index) {
        clap::ParamInfo found{};
        EXPECT_TRUE(clap->parameterInfo(index, found));
        return found;
    }
    // The plain value of a normalized one, as the VST 2 module maps it.
    double plainOf(clap::Id id, float normalized) {
        const clap::ParamInfo p = info(id);
        const double span = p.maxValue - p.minValue;
        if ((p.flags & clap::kParamIsStepped) != 0) {
            return p.minValue + std::floor(normalized * span + 0.5);
        }
        return p.minValue + normalized * span;
    }
    // The text the VST 2 module shows for the same value: its display, then its unit.
    std::string vst2Text(int32_t index) {
        const std::string label = vst2->parameterLabel(index);
        return vst2->parameterDisplay(index) + (label.empty() ? "" : " " + label);
    }
};

TEST_F(ClapParameters, TheTwentyAsTheVst2ModuleShowsThem) {
    ASSERT_EQ(clap->parameterCount(), static_cast<uint32_t>(kParameters + 1));
    for (int32_t i = 0; i < kParameters; ++i) {
        SCOPED_TRACE(i);
        const clap::ParamInfo p = info(static_cast<uint32_t>(i));
        const bool enumerated =
            i == static_cast<int32_t>(kEffect) || i == static_cast<int32_t>(kMode);
        EXPECT_EQ(p.id, static_cast<clap::Id>(i));
        EXPECT_EQ(std::string(p.name), vst2->parameterName(i));
        EXPECT_STREQ(p.module, "");
        EXPECT_EQ(p.cookie, nullptr);
        const uint32_t flags =
            enumerated ? clap::kParamIsStepped | clap::kParamIsEnum : clap::kParamIsModulatable;
        EXPECT_EQ(p.flags, clap::kParamIsAutomatable | flags);
        EXPECT_FLOAT_EQ(
            static_cast<float>((p.defaultValue - p.minValue) / (p.maxValue - p.minValue)),
            vst2->getParameter(i));
        // The core keeps values normalized in single precision: a plain value reads back within
        // a float's step of the range.
        double current = -1.0;
        ASSERT_TRUE(clap->value(p.id, current));
        EXPECT_NEAR(current, p.defaultValue, 1e-6 * (p.maxValue - p.minValue));
        for (const float v : {0.0f, 0.13f, 0.5f, 0.77f, 1.0f}) {
            vst2->setParameter(i, v);
            EXPECT_EQ(clap->text(p.id, plainOf(p.id, v)), vst2Text(i)) << v;
        }
    }
    EXPECT_EQ(info(0).minValue, -24.0);
    EXPECT_EQ(info(0).maxValue, 12.0);
    EXPECT_EQ(info(kEffect).maxValue, 15.0);
    EXPECT_EQ(info(kMode).maxValue, 1.0);
}

TEST_F(ClapParameters, EnumeratedEntriesShowTheirNames) {
    for (int32_t k = 0; k < 16; ++k) {
        vst2->setParameter(static_cast<int32_t>(kEffect), k / 15.0f);
        const std::string name = vst2->parameterDisplay(static_cast<int32_t>(kEffect));
        EXPECT_EQ(clap->text(kEffect, k), name);
        EXPECT_EQ(clap->text(kEffect, k + 0.75), name) << "a stepped value is truncated";
        double typed = -1.0;
        ASSERT_TRUE(clap->valueOfText(kEffect, name, typed));
        EXPECT_EQ(typed, k);
    }
    EXPECT_EQ(clap->text(kMode, 0.0), "Single");
    EXPECT_EQ(clap->text(kMode, 1.0), "Link");
}

// Typed values mean what they mean to the VST 2 module, whatever the host's locale: a decimal
// point, a unit after the number ignored, a choice's entry spelled exactly, nonsense refused;
// and texts are written with a decimal point too.
TEST_F(ClapParameters, TextsAndTypedValuesAsInVst2InEveryLocale) {
    struct Case {
        int32_t index;
        const char* text;
    };
    const Case cases[] = {{0, "-6"},      {0, "-6.5 dB"}, {0, "1e1"},    {0, "99"},
                          {0, "nan"},     {0, "abc"},     {0, ""},       {3, "42.5"},
                          {3, "42,5"},    {1, "Tube"},    {1, "tube"},   {2, "Link"},
                          {4, "  12.25"}, {7, "-inf"},    {19, "100 %"}, {5, "0x10"}};
    const char* locale = std::setlocale(LC_ALL, "de_DE.UTF-8");
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 && locale ? locale : "C");
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.index << " \"" << c.text << "\"");
            auto reference = makeVst2();
            const bool accepted = reference->string2parameter(c.index, c.text) == 1;
            double plain = -1000.0;
            const auto id = static_cast<clap::Id>(c.index);
            ASSERT_EQ(clap->valueOfText(id, c.text, plain), accepted);
            if (accepted) {
                const clap::ParamInfo p = info(id);
                EXPECT_FLOAT_EQ(
                    static_cast<float>((plain - p.minValue) / (p.maxValue - p.minValue)),
                    reference->getParameter(c.index));
            }
        }
        EXPECT_EQ(clap->text(kOutput, -6.5), "-6.5 dB");
        EXPECT_EQ(clap->text(kMix, 42.0), "42 %");
        std::setlocale(LC_ALL, "C");
    }
}

TEST_F(ClapParameters, Bypass) {
    const clap::ParamInfo bypass = info(kParameters);
    EXPECT_EQ(bypass.id, kBypass);
    EXPECT_EQ(bypass.flags,
              clap::kParamIsStepped | clap::kParamIsBypass | clap::kParamIsAutomatable);
    EXPECT_STREQ(bypass.name, "Bypass");
    EXPECT_EQ(bypass.minValue, 0.0);
    EXPECT_EQ(bypass.maxValue, 1.0);
    EXPECT_EQ(bypass.defaultValue, 0.0);
    EXPECT_EQ(clap->text(kBypass, 1.0), "On");
    EXPECT_EQ(clap->text(kBypass, 0.0), "Off");
    double typed = -1.0;
    ASSERT_TRUE(clap->valueOfText(kBypass, "On", typed));
    EXPECT_EQ(typed, 1.0);
    EXPECT_FALSE(clap->valueOfText(kBypass, "on", typed));
}

// Values set outside processing go through the parameters' flush, and read back as set.
TEST_F(ClapParameters, FlushSetsValuesOutsideProcessing) {
    clap->queueValue(kEffect, 9.0);
    clap->queueValue(kOutput, -3.25);
    clap->queueValue(kBypass, 1.0);
    clap->flush();
    const std::pair<clap::Id, double> expected[] = {
        {kEffect, 9.0}, {kOutput, -3.25}, {kBypass, 1.0}};
    for (const auto& [id, plain] : expected) {
        double read = 0.0;
        ASSERT_TRUE(clap->value(id, read));
        EXPECT_NEAR(read, plain, 1e-5) << id;
    }
}

TEST_F(ClapParameters, UnknownIdsIndicesAndValuesAreRefused) {
    clap::ParamInfo unused{};
    EXPECT_FALSE(clap->parameterInfo(kParameters + 1, unused));
    EXPECT_FALSE(clap->parameterInfo(0xffffffffu, unused));
    double value = 0.0;
    double typed = 0.0;
    for (const clap::Id id : {clap::Id{20}, clap::Id{1000}, clap::Id{1002}, clap::kInvalidId}) {
        EXPECT_FALSE(clap->value(id, value)) << id;
        EXPECT_EQ(clap->text(id, 0.0), "") << id;
        EXPECT_FALSE(clap->valueOfText(id, "0", typed)) << id;
    }
    EXPECT_EQ(clap->text(kOutput, std::numeric_limits<double>::quiet_NaN()), "");
    EXPECT_EQ(clap->text(kOutput, std::numeric_limits<double>::infinity()), "");
    // A buffer too small for the whole text is refused rather than cut.
    char small[4] = {};
    EXPECT_FALSE(clap->params->valueToText(clap->plugin, kOutput, -6.5, small, sizeof(small)));
    EXPECT_FALSE(clap->params->valueToText(clap->plugin, kOutput, -6.5, small, 0));
    char exact[8] = {};
    EXPECT_TRUE(clap->params->valueToText(clap->plugin, kOutput, -6.5, exact, sizeof(exact)));
    EXPECT_STREQ(exact, "-6.5 dB");
    EXPECT_FALSE(clap->params->getValue(clap->plugin, kOutput, nullptr));
    EXPECT_FALSE(clap->params->getInfo(clap->plugin, 0, nullptr));
    EXPECT_FALSE(clap->params->textToValue(clap->plugin, kOutput, nullptr, &typed));
}

} // namespace

} // namespace kravlon_clap_test
