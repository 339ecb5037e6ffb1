// The editor's curves are the documentation's: the editor measures an effect on its own
// instance of the product, the pictures in docs/effects on kravlon.so through a VST 2 host
// (kravlon-docs-data), both with ui/effect_curve. The same effect at the same amount must give
// the same points, to the bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "host/core/parameter_lookup.h"
#include "host/vst2/hosted_vst2.h"
#include "host/vst2/plugin_instance.h"
#include "host/vst2/plugin_library.h"
#include "host/vst2/tool_host.h"
#include "ui/effect_curve.h"
#include "ui/plugin_model.h"

namespace kravlon_ui_test {

namespace {

constexpr int32_t kBlock = 512; // the documentation tool's block

// The curve as kravlon-docs-data measures it: a fresh instance of the module, "Single" mode,
// the effect and the amount set through the parameters' text entry, then the ramp.
std::vector<kravlon_curve::CurvePoint> measuredThroughTheModule(int32_t effect, double amount) {
    static vsthost::PluginLibrary library(KRAVLON_PLUGIN_PATH);
    vsthost::ToolHost host;
    vsthost::PluginInstance plugin(library.entry(), &host);
    plugin.open();
    plugin.setSampleRate(static_cast<float>(kravlon_curve::kCurveRate));
    plugin.setBlockSize(kBlock);
    char percent[32];
    std::snprintf(percent, sizeof percent, "%g", amount * 100.0);
    vsthost::HostedVst2 hosted(plugin);
    EXPECT_TRUE(hostcore::setChoice(hosted, hostcore::findParameter(hosted, "Mode"), "Single"));
    EXPECT_TRUE(hostcore::setChoice(hosted, hostcore::findParameter(hosted, "Effect"),
                                    std::to_string(effect)));
    EXPECT_NE(plugin.string2parameter(hostcore::findParameter(hosted, "Mix"), percent), 0);
    plugin.resume();
    const int64_t frames = kravlon_curve::curveFrames();
    std::vector<float> output(static_cast<std::size_t>(frames));
    std::vector<float> inLeft(kBlock), inRight(kBlock), outLeft(kBlock), outRight(kBlock);
    float* inputs[] = {inLeft.data(), inRight.data()};
    float* outputs[] = {outLeft.data(), outRight.data()};
    for (int64_t start = 0; start < frames; start += kBlock) {
        const auto count = static_cast<int32_t>(std::min<int64_t>(kBlock, frames - start));
        for (int32_t i = 0; i < count; ++i) {
            inLeft[i] = inRight[i] = static_cast<float>(kravlon_curve::curveInput(start + i));
        }
        plugin.processReplacing(inputs, outputs, count);
        std::copy(outLeft.begin(), outLeft.begin() + count, output.begin() + start);
    }
    plugin.suspend();
    return kravlon_curve::curveFromOutput(output);
}

TEST(EffectCurve, TheEditorsCurvesAreTheDocumentationsToTheBit) {
    // Effects with memory and state of every kind ("Downsample", "808 Purr", "Stutter Drive",
    // "Radio Fry" with its noise), at amounts the pictures and the editor use.
    const struct {
        int32_t effect;
        double amount;
    } cases[] = {{0, 1.0}, {2, 0.25}, {8, 0.5}, {9, 1.0}, {13, 0.4}, {14, 1.0}, {15, 0.75}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "effect " << c.effect << " at " << c.amount);
        const std::vector<kravlon_curve::CurvePoint> editor =
            kravlon_ui::PluginModel::measureCurve(c.effect, c.amount);
        const std::vector<kravlon_curve::CurvePoint> pictures =
            measuredThroughTheModule(c.effect, c.amount);
        ASSERT_EQ(editor.size(), static_cast<std::size_t>(kravlon_curve::kCurvePoints));
        ASSERT_EQ(pictures.size(), editor.size());
        for (std::size_t i = 0; i < editor.size(); ++i) {
            ASSERT_EQ(editor[i].input, pictures[i].input) << i;
            ASSERT_EQ(editor[i].output, pictures[i].output) << i;
        }
        EXPECT_EQ(editor.front().input, -1.0);
        EXPECT_EQ(editor.back().input, 1.0);
    }
}

TEST(EffectCurve, ATooShortOutputGivesNoCurve) {
    EXPECT_TRUE(kravlon_curve::curveFromOutput(std::vector<float>(1000)).empty());
}

} // namespace

} // namespace kravlon_ui_test
