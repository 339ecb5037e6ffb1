// Modulation moves the value processing works with and nothing a host reads or saves: the
// stored value, its text and the state chunk stay as set; the moved value keeps to the range.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/parameter_descriptor.h"
#include "tests/support/recording_plugin.h"

namespace {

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

class Modulation : public ::testing::Test {
protected:
    Modulation() {
        plugin.addParameter(continuous("gain", -24.0f, 12.0f, 0.0f));
        plugin.addParameter(continuous("mix", 0.0f, 100.0f, 25.0f));
    }
    RecordingPlugin plugin;
};

TEST_F(Modulation, MovesTheProcessedValueWithinTheRange) {
    struct Case {
        float offset;
        float processed;
    };
    for (const Case c : {Case{0.0f, 25.0f}, Case{50.0f, 75.0f}, Case{-12.5f, 12.5f},
                         Case{100.0f, 100.0f}, Case{-60.0f, 0.0f}}) {
        plugin.setModulation(1, c.offset);
        EXPECT_EQ(plugin.modulation(1), c.offset);
        EXPECT_EQ(plugin.plainValue(1), c.processed) << c.offset;
        EXPECT_EQ(plugin.storedPlainValue(1), 25.0f);
    }
    EXPECT_EQ(plugin.plainValue(0), plugin.storedPlainValue(0)) << "one parameter's alone";
}

TEST_F(Modulation, LeavesTheValueItsTextAndTheChunk) {
    const std::vector<uint8_t> before = plugin.getChunk();
    const std::string text = plugin.parameterText(1);
    const float normalized = plugin.getParameter(1);
    plugin.setModulation(1, 40.0f);
    plugin.setModulation(0, -6.0f);
    EXPECT_EQ(plugin.getChunk(), before);
    EXPECT_EQ(plugin.parameterText(1), text);
    EXPECT_EQ(plugin.getParameter(1), normalized);
    // A new value keeps the offset on top of it.
    plugin.setParameterPlain(1, 50.0f);
    EXPECT_EQ(plugin.plainValue(1), 90.0f);
}

TEST_F(Modulation, UnknownIndicesAndOffsetsThatAreNotFiniteAreIgnored) {
    plugin.setModulation(1, 10.0f);
    plugin.setModulation(1, std::numeric_limits<float>::quiet_NaN());
    plugin.setModulation(1, std::numeric_limits<float>::infinity());
    EXPECT_EQ(plugin.modulation(1), 10.0f);
    plugin.setModulation(2, 10.0f);
    plugin.setModulation(-1, 10.0f);
    EXPECT_EQ(plugin.modulation(2), 0.0f);
    EXPECT_EQ(plugin.modulation(-1), 0.0f);
}

} // namespace
