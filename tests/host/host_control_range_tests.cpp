// Parameter properties read the way the common Linux hosts read them: the control range comes
// from the integer range when one is flagged and is 0..1 otherwise; the host sends the control's
// value straight to setParameter; entry k of a stepped control sits k float steps above the
// lower end. Every entry of every stepped parameter must be reachable that way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/host_fixture.h"
#include "vst2/vst2.h"

namespace kravlon_test {
namespace {

using HostControlRange = HostFixture;

struct HostControl {
    float lower = 0.0f;
    float upper = 1.0f;
    float step = 0.0f; // 0 when the host has to pick its own
    bool toggled = false;
};

HostControl controlAsHostsReadIt(vsthost::PluginInstance& plugin, int32_t index) {
    vst2::VstParameterProperties properties;
    std::memset(&properties, 0, sizeof(properties));
    HostControl control;
    if (plugin.parameterProperties(index, properties) == 0) {
        return control;
    }
    if ((properties.flags & vst2::kVstParameterUsesIntegerMinMax) != 0) {
        control.lower = static_cast<float>(properties.minInteger);
        control.upper = static_cast<float>(properties.maxInteger);
    }
    if ((properties.flags & vst2::kVstParameterUsesIntStep) != 0) {
        control.step = static_cast<float>(properties.stepInteger);
    } else if ((properties.flags & vst2::kVstParameterUsesFloatStep) != 0) {
        control.step = properties.stepFloat;
    }
    control.toggled = (properties.flags & vst2::kVstParameterIsSwitch) != 0;
    return control;
}

// A host clamps what it sends to the control range.
float valueForEntry(const HostControl& control, int32_t entry) {
    const float value = control.lower + static_cast<float>(entry) * control.step;
    return value > control.upper ? control.upper : value;
}

TEST_F(HostControlRange, EveryControlSpansTheNormalizedRange) {
    for (int32_t index = 0; index < kParamCount; ++index) {
        const HostControl control = controlAsHostsReadIt(*plugin, index);
        EXPECT_EQ(control.lower, 0.0f) << plugin->parameterName(index);
        EXPECT_EQ(control.upper, 1.0f) << plugin->parameterName(index);
        EXPECT_FALSE(control.toggled) << plugin->parameterName(index);
    }
}

TEST_F(HostControlRange, EveryEntryIsSelectedByTheValueAHostSends) {
    struct Case {
        int32_t index;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {kEffect,
         {"Soft Clip", "Hard Clip", "Tube", "Tape", "Fuzz", "Fold", "Rectify", "Bitcrush",
          "Downsample", "808 Purr", "Crunch", "Destroy", "Demon Vox", "Stutter Drive", "Radio Fry",
          "Blown Speaker"}},
        {kMode, {"Single", "Link"}},
    };
    for (const Case& c : cases) {
        const HostControl control = controlAsHostsReadIt(*plugin, c.index);
        ASSERT_GT(control.step, 0.0f) << c.entries.front();
        const auto last = static_cast<int32_t>(c.entries.size()) - 1;
        EXPECT_EQ(std::lround((control.upper - control.lower) / control.step), last)
            << "a host would offer a different number of entries";
        // Walked downwards too, so that no entry is reached only by staying where it was.
        for (const bool upwards : {true, false}) {
            for (int32_t step = 0; step <= last; ++step) {
                const int32_t entry = upwards ? step : last - step;
                const float sent = valueForEntry(control, entry);
                plugin->setParameter(c.index, sent);
                EXPECT_EQ(plugin->parameterDisplay(c.index), c.entries[entry])
                    << "entry " << entry << " sent as " << sent;
                EXPECT_FLOAT_EQ(plugin->getParameter(c.index),
                                static_cast<float>(entry) / static_cast<float>(last))
                    << "entry " << entry;
            }
        }
    }
}

} // namespace
} // namespace kravlon_test
