// What a VST 3 host sees of the parameters: the twenty of the VST 2 module under their indices
// as ids, with its names, units, texts and typed values, the stepped ones with their entries,
// and the program-change and bypass parameters.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "host/vst3/host_text.h"
#include "tests/vst3/vst3_fixture.h"

namespace kravlon_vst3_test {

namespace {

class Vst3Parameters : public BothModules {
protected:
    vst3::ParameterInfo info(int32_t index) {
        vst3::ParameterInfo found{};
        EXPECT_EQ(vst3->controller->getParameterInfo(index, found), vst3::kResultOk);
        return found;
    }
    // The normalized value a typed text gives, or -1 when it is refused.
    double typed(vst3::ParamID id, const std::string& text) {
        vst3::String128 string{};
        vst3host::toUtf16(text, string);
        vst3::ParamValue value = -2.0;
        return vst3->controller->getParamValueByString(id, string, value) == vst3::kResultOk ? value
                                                                                             : -1.0;
    }
};

TEST_F(Vst3Parameters, TheTwentyAsTheVst2ModuleShowsThem) {
    ASSERT_EQ(vst3->controller->getParameterCount(), kParameters + 4);
    for (int32_t i = 0; i < kParameters; ++i) {
        SCOPED_TRACE(i);
        const vst3::ParameterInfo p = info(i);
        const std::string name = vst2->parameterName(i);
        EXPECT_EQ(p.id, static_cast<vst3::ParamID>(i));
        EXPECT_EQ(vst3host::fromUtf16(p.title), name);
        EXPECT_EQ(vst3host::fromUtf16(p.shortTitle), name.substr(0, 7));
        EXPECT_EQ(vst3host::fromUtf16(p.units), vst2->parameterLabel(i));
        EXPECT_EQ(p.flags & vst3::ParameterInfo::kCanAutomate, vst3::ParameterInfo::kCanAutomate);
        EXPECT_FLOAT_EQ(static_cast<float>(p.defaultNormalizedValue), vst2->getParameter(i));
        EXPECT_EQ(p.stepCount, i == 1 ? 15 : (i == 2 ? 1 : 0));
        EXPECT_EQ((p.flags & vst3::ParameterInfo::kIsList) != 0, i == 1 || i == 2);
        // Texts of values across the range, the VST 2 display of the same value.
        for (const float v : {0.0f, 0.13f, 0.5f, 0.77f, 1.0f}) {
            vst2->setParameter(i, v);
            EXPECT_EQ(vst3->text(p.id, v), vst2->parameterDisplay(i)) << v;
        }
    }
}

TEST_F(Vst3Parameters, SteppedEntriesShowTheirNames) {
    for (int32_t k = 0; k < 16; ++k) {
        vst2->setParameter(1, k / 15.0f);
        EXPECT_EQ(vst3->text(1, k / 15.0), vst2->parameterDisplay(1));
        EXPECT_NEAR(typed(1, vst2->parameterDisplay(1)), k / 15.0, 1e-6);
        EXPECT_EQ(vst3->controller->normalizedParamToPlain(1, k / 15.0), k);
    }
    EXPECT_EQ(vst3->text(2, 0.0), "Single");
    EXPECT_EQ(vst3->text(2, 1.0), "Link");
}

// Typed values mean what they mean to the VST 2 module, whatever the host's locale: a decimal
// point, a unit after the number ignored, a choice's entry spelled exactly, nonsense refused.
TEST_F(Vst3Parameters, TypedValuesAsInVst2InEveryLocale) {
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
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.index << " \"" << c.text << "\" locale "
                                            << (pass == 0 && locale ? locale : "C"));
            auto reference = makeVst2();
            const float before = reference->getParameter(c.index);
            const bool accepted = reference->string2parameter(c.index, c.text) == 1;
            const double value = typed(static_cast<vst3::ParamID>(c.index), c.text);
            if (accepted) {
                EXPECT_FLOAT_EQ(static_cast<float>(value), reference->getParameter(c.index));
            } else {
                EXPECT_EQ(value, -1.0);
                EXPECT_EQ(reference->getParameter(c.index), before);
            }
        }
        std::setlocale(LC_ALL, "C");
    }
}

TEST_F(Vst3Parameters, ProgramChangeAndBypass) {
    const vst3::ParameterInfo program = info(kParameters);
    EXPECT_EQ(program.id, kProgramChange);
    EXPECT_EQ(program.stepCount, kPrograms - 1);
    EXPECT_NE(program.flags & vst3::ParameterInfo::kIsProgramChange, 0);
    EXPECT_EQ(program.unitId, vst3::kRootUnitId);
    const vst3::ParameterInfo bypass = info(kParameters + 1);
    EXPECT_EQ(bypass.id, kBypass);
    EXPECT_EQ(bypass.stepCount, 1);
    EXPECT_NE(bypass.flags & vst3::ParameterInfo::kIsBypass, 0);
    EXPECT_EQ(vst3->text(kBypass, 1.0), "On");
    EXPECT_EQ(typed(kBypass, "Off"), 0.0);

    // The list the host shows, and the names the parameter reads.
    ASSERT_NE(vst3->units, nullptr);
    vst3::UnitInfo unit{};
    ASSERT_EQ(vst3->units->getUnitInfo(0, unit), vst3::kResultOk);
    vst3::ProgramListInfo list{};
    ASSERT_EQ(vst3->units->getProgramListInfo(0, list), vst3::kResultOk);
    EXPECT_EQ(list.id, unit.programListId);
    EXPECT_EQ(list.programCount, kPrograms);
    for (int32_t p = 0; p < kPrograms; ++p) {
        vst3::String128 name{};
        ASSERT_EQ(vst3->units->getProgramName(list.id, p, name), vst3::kResultOk);
        EXPECT_EQ(vst3host::fromUtf16(name), vst2->programName(p));
        EXPECT_EQ(vst3->text(kProgramChange, p / 31.0), vst2->programName(p));
        EXPECT_NEAR(typed(kProgramChange, vst2->programName(p)), p / 31.0, 1e-9);
    }
    vst3::String128 name{};
    EXPECT_NE(vst3->units->getProgramName(list.id, kPrograms, name), vst3::kResultOk);
    EXPECT_NE(vst3->units->getProgramName(list.id + 1, 0, name), vst3::kResultOk);

    // Selecting a program through the controller sets the values it holds.
    vst2->setProgram(9);
    ASSERT_EQ(vst3->controller->setParamNormalized(kProgramChange, 9 / 31.0), vst3::kResultOk);
    EXPECT_NEAR(vst3->controller->getParamNormalized(kProgramChange), 9 / 31.0, 1e-9);
    for (vst3::ParamID id = 0; id < kParameters; ++id) {
        EXPECT_FLOAT_EQ(static_cast<float>(vst3->controller->getParamNormalized(id)),
                        vst2->getParameter(static_cast<int32_t>(id)));
    }
}

TEST_F(Vst3Parameters, UnknownIdsAndBadValuesAreRefused) {
    vst3::ParameterInfo p{};
    EXPECT_NE(vst3->controller->getParameterInfo(-1, p), vst3::kResultOk);
    EXPECT_NE(vst3->controller->getParameterInfo(kParameters + 4, p), vst3::kResultOk);
    EXPECT_NE(vst3->controller->setParamNormalized(999, 0.5), vst3::kResultOk);
    EXPECT_EQ(vst3->text(999, 0.5), "<refused>");
    EXPECT_EQ(vst3->text(0, std::nan("")), "<refused>");
    EXPECT_EQ(typed(999, "1"), -1.0);
    const double before = vst3->controller->getParamNormalized(0);
    vst3->controller->setParamNormalized(0, std::nan(""));
    EXPECT_EQ(vst3->controller->getParamNormalized(0), before);
    vst3->controller->setParamNormalized(0, 7.0);
    EXPECT_EQ(vst3->controller->getParamNormalized(0), 1.0);
    EXPECT_EQ(vst3->controller->plainParamToNormalized(0, 1e30), 1.0);
    EXPECT_EQ(vst3->controller->getParamValueByString(0, nullptr, p.defaultNormalizedValue),
              vst3::kInvalidArgument);
}

} // namespace

} // namespace kravlon_vst3_test
