#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/parameter_descriptor.h"
#include "tests/support/recording_plugin.h"

namespace {

using plx::ParamKind;
using plx::ParamSpec;
using plx_test::RecordingPlugin;

ParamSpec continuous(const char* id, float minValue, float maxValue, float defaultValue) {
    ParamSpec descriptor;
    descriptor.id = id;
    descriptor.name = id;
    descriptor.minValue = minValue;
    descriptor.maxValue = maxValue;
    descriptor.defaultValue = defaultValue;
    return descriptor;
}

std::vector<std::string> entries(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back(std::to_string(i));
    }
    return names;
}

enum Index : int32_t { kOutput, kPercent, kEffect, kMode, kToggle, kCount };

// Three kinds of parameter, as a grid registers them.
class Registry : public ::testing::Test {
protected:
    Registry() {
        indices.push_back(plugin.addParameter(continuous("output", -24.0f, 12.0f, 0.0f)));
        indices.push_back(plugin.addParameter(continuous("mix", 0.0f, 100.0f, 50.0f)));
        indices.push_back(
            plugin.addParameter(plx::makeChoiceParam("effect", "Effect", entries(16), 3)));
        indices.push_back(plugin.addParameter(plx::makeChoiceParam("mode", "Mode", entries(2), 0)));
        ParamSpec toggle = continuous("bypass", 0.0f, 1.0f, 1.0f);
        toggle.kind = ParamKind::Toggle;
        indices.push_back(plugin.addParameter(toggle));
    }

    RecordingPlugin plugin;
    std::vector<int32_t> indices;
};

TEST_F(Registry, IndicesFollowTheOrderOfAdding) {
    ASSERT_EQ(plugin.parameterCount(), kCount);
    ASSERT_EQ(plugin.values.size(), plugin.params.size());
    for (int32_t i = 0; i < kCount; ++i) {
        EXPECT_EQ(indices[static_cast<std::size_t>(i)], i);
    }
    EXPECT_EQ(plugin.params[kEffect].id, "effect");
    EXPECT_TRUE(plugin.changes.empty()); // adding notifies nothing
}

TEST_F(Registry, CellsStartAtTheNormalizedDefault) {
    EXPECT_FLOAT_EQ(plugin.getParameter(kOutput), 0.6666667f);
    EXPECT_FLOAT_EQ(plugin.getParameter(kPercent), 0.5f);
    EXPECT_FLOAT_EQ(plugin.getParameter(kEffect), 3.0f / 15.0f);
    EXPECT_FLOAT_EQ(plugin.getParameter(kMode), 0.0f);
    EXPECT_FLOAT_EQ(plugin.getParameter(kToggle), 1.0f);
}

TEST_F(Registry, CellAddressesSurviveLaterAdds) {
    const std::atomic<float>* first = plugin.values[0].get();
    for (int i = 0; i < 100; ++i) {
        plugin.addParameter(continuous("more", 0.0f, 1.0f, 0.5f));
    }
    EXPECT_EQ(plugin.values[0].get(), first);
    EXPECT_FLOAT_EQ(first->load(), 0.6666667f);
}

TEST_F(Registry, OutOfRangeIndicesChangeNothing) {
    const int32_t bad[] = {-1, kCount, std::numeric_limits<int32_t>::min(),
                           std::numeric_limits<int32_t>::max()};
    for (int32_t index : bad) {
        plugin.setParameter(index, 0.3f);
        plugin.setParameterPlain(index, 0.3f);
        EXPECT_EQ(plugin.getParameter(index), 0.0f) << index;
    }
    EXPECT_TRUE(plugin.changes.empty());
    EXPECT_FLOAT_EQ(plugin.getParameter(kPercent), 0.5f);
}

struct SetCase {
    float given;
    float stored;
    float plain; // reported to parameterChanged for the percent parameter
};

TEST_F(Registry, SetParameterClampsStoresAndReports) {
    const SetCase cases[] = {{1.5f, 1.0f, 100.0f}, {-0.2f, 0.0f, 0.0f}, {0.25f, 0.25f, 25.0f}};
    for (const SetCase& c : cases) {
        plugin.changes.clear();
        plugin.setParameter(kPercent, c.given);
        EXPECT_EQ(plugin.getParameter(kPercent), c.stored) << c.given;
        ASSERT_EQ(plugin.changes.size(), 1u) << c.given;
        EXPECT_EQ(plugin.changes[0].index, kPercent);
        EXPECT_FLOAT_EQ(plugin.changes[0].plain, c.plain) << c.given;
    }
}

// A value without a place on the scale is ignored like a bad index: the cell keeps its value
// and nobody is told.
TEST_F(Registry, NonFiniteValuesAreIgnored) {
    const float nonFinite[] = {std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()};
    for (float value : nonFinite) {
        plugin.setParameter(kOutput, value);
        plugin.setParameterPlain(kOutput, value);
        plugin.setParameterPlain(kEffect, value);
    }
    EXPECT_TRUE(plugin.changes.empty());
    EXPECT_FLOAT_EQ(plugin.getParameter(kOutput), 0.6666667f);
    EXPECT_FLOAT_EQ(plugin.getParameter(kEffect), 3.0f / 15.0f);
}

TEST_F(Registry, ChoiceKeepsTheUnsnappedValueAndReportsTheEntry) {
    plugin.setParameterPlain(kEffect, 2.6f);
    EXPECT_EQ(plugin.getParameter(kEffect), 2.6f / 15.0f);
    ASSERT_EQ(plugin.changes.size(), 1u);
    EXPECT_EQ(plugin.changes[0].index, kEffect);
    EXPECT_EQ(plugin.changes[0].plain, 3.0f);
    EXPECT_EQ(plugin.plainValue(kEffect), 3.0f);

    plugin.setParameter(kEffect, 0.52f);
    EXPECT_EQ(plugin.getParameter(kEffect), 0.52f);
    EXPECT_EQ(plugin.changes.back().plain, 8.0f);
}

TEST_F(Registry, SetParameterPlainClampsOutOfRangeValues) {
    plugin.setParameterPlain(kOutput, 40.0f);
    EXPECT_EQ(plugin.getParameter(kOutput), 1.0f);
    EXPECT_EQ(plugin.changes.back().plain, 12.0f);
    plugin.setParameterPlain(kOutput, -1e30f);
    EXPECT_EQ(plugin.getParameter(kOutput), 0.0f);
    EXPECT_EQ(plugin.changes.back().plain, -24.0f);
}

// The hook declines here, so the descriptor's text of the current value is shown.
TEST_F(Registry, ParameterTextShowsTheCurrentValue) {
    plugin.params[kOutput].precision = 1;
    plugin.setParameter(kOutput, 0.5f);
    EXPECT_EQ(plugin.parameterText(kOutput), "-6.0");
    plugin.setParameterPlain(kEffect, 14.0f);
    EXPECT_EQ(plugin.parameterText(kEffect), "14");
    EXPECT_EQ(plugin.parameterText(kToggle), "On");
}

class FormattingPlugin : public RecordingPlugin {
public:
    bool formatParameter(int32_t index, std::string& text, float plainValue) override {
        text = "scribble";
        if (index != 0) {
            return false;
        }
        text = "hook " + std::to_string(std::lround(plainValue));
        return true;
    }
};

TEST(RegistryText, HookTextWinsAndADeclinedHookLeavesNoTrace) {
    FormattingPlugin plugin;
    plugin.addParameter(continuous("a", 0.0f, 100.0f, 42.0f));
    plugin.addParameter(continuous("b", 0.0f, 100.0f, 42.0f));
    EXPECT_EQ(plugin.parameterText(0), "hook 42");
    EXPECT_EQ(plugin.parameterText(1), "42.00");
}

struct ChoiceRangeCase {
    int entries;
    int32_t defaultIndex;
    float maxValue;
};

TEST(MakeChoiceParam, FillsTheDescriptor) {
    const ChoiceRangeCase cases[] = {{16, 5, 15.0f}, {2, 1, 1.0f}, {1, 0, 0.0f}, {0, 0, 0.0f}};
    for (const ChoiceRangeCase& c : cases) {
        const ParamSpec descriptor =
            plx::makeChoiceParam("id", "Name", entries(c.entries), c.defaultIndex);
        EXPECT_EQ(descriptor.kind, ParamKind::Choice);
        EXPECT_EQ(descriptor.id, "id");
        EXPECT_EQ(descriptor.name, "Name");
        EXPECT_EQ(descriptor.unit, "");
        EXPECT_EQ(descriptor.minValue, 0.0f);
        EXPECT_EQ(descriptor.maxValue, c.maxValue) << c.entries;
        EXPECT_EQ(descriptor.defaultValue, static_cast<float>(c.defaultIndex));
        EXPECT_EQ(descriptor.curve, 1.0f);
        EXPECT_FALSE(descriptor.logarithmic);
        EXPECT_EQ(descriptor.precision, 2);
        EXPECT_TRUE(descriptor.automatable);
        EXPECT_EQ(descriptor.choices, entries(c.entries));
    }
}

TEST(PluginMembers, StartAtTheirInitialValues) {
    const RecordingPlugin plugin;
    EXPECT_STREQ(plugin.info.name, "Recorder");
    EXPECT_EQ(plugin.info.uniqueId, RecordingPlugin::testInfo().uniqueId);
    EXPECT_EQ(plugin.info.tailSamples, 100);
    EXPECT_TRUE(plugin.params.empty());
    EXPECT_TRUE(plugin.values.empty());
    EXPECT_TRUE(plugin.programs.empty());
    EXPECT_EQ(plugin.currentProgram, 0);
    EXPECT_EQ(plugin.sampleRate(), 44100.0);
    EXPECT_EQ(plugin.maxBlockSize(), 128);
    EXPECT_FALSE(plugin.isPrepared());
    EXPECT_FALSE(plugin.resetPending());
    EXPECT_TRUE(plugin.chunk.empty());
    EXPECT_EQ(plugin.midiQueue().count, 0);
}

} // namespace
