// Both modules side by side, as their hosts load them: the LV2 bundle through our lilv host
// and kravlon.so through our VST 2 host. Each test gets fresh instances; the modules stay
// loaded for the whole process. Parameters are set in each format's own terms: plain port
// values for LV2, the registry's normalized mapping of the same plain values for VST 2.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/core/offline_render.h"
#include "host/lv2/hosted_lv2.h"
#include "host/lv2/lv2_plugin.h"
#include "host/vst2/hosted_vst2.h"
#include "host/vst2/plugin_instance.h"
#include "host/vst2/plugin_library.h"
#include "host/vst2/tool_host.h"
#include "modules/lv2_identity.h"
#include "product/kravlon.h"
#include "tests/support/signals.h"
#include "tests/support/stereo_test_signal.h"

#ifndef KRAVLON_LV2_PATH
#error "KRAVLON_LV2_PATH must name the built kravlon.lv2 folder"
#endif

namespace kravlon_lv2_test {

constexpr double kRate = 44100.0;
constexpr int32_t kBlock = 256;
constexpr uint32_t kMaxBlock = 4096;

// One plain setting: the parameter's id (the LV2 port symbol) and its value.
struct Setting {
    const char* id;
    float plain;
};

inline bool sameSamples(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Bass, a mid tone and noise, different on each channel.
inline hostcore::StereoAudio testSignal(std::size_t frames) {
    return kravlon_test::stereoTestSignal(frames, kRate);
}

class BothModules : public ::testing::Test {
protected:
    static vsthost::PluginLibrary& vstLibrary() {
        static vsthost::PluginLibrary module(KRAVLON_PLUGIN_PATH);
        return module;
    }
    static lv2host::Lv2Bundle& bundle() {
        static lv2host::Lv2Bundle loaded(KRAVLON_LV2_PATH, kKravlonBundle.uri);
        return loaded;
    }
    // The registry, for the VST 2 side's normalized values.
    static const Kravlon& registry() {
        static const Kravlon product;
        return product;
    }

    void SetUp() override {
        ASSERT_TRUE(vstLibrary().loaded()) << vstLibrary().error();
        ASSERT_TRUE(bundle().loaded()) << bundle().error();
        vst = std::make_unique<vsthost::PluginInstance>(vstLibrary().entry(), &host);
        ASSERT_TRUE(vst->valid());
        lv2 = makeLv2();
        ASSERT_TRUE(lv2->valid());
    }

    void TearDown() override {
        lv2.reset();
        vst.reset();
    }

    static std::unique_ptr<lv2host::Lv2Instance> makeLv2(double sampleRate = kRate) {
        return std::make_unique<lv2host::Lv2Instance>(bundle(), sampleRate, kMaxBlock);
    }

    static int32_t indexOf(const char* id) {
        const Kravlon& product = registry();
        for (int32_t i = 0; i < product.parameterCount(); ++i) {
            if (product.params[static_cast<std::size_t>(i)].id == id) {
                return i;
            }
        }
        ADD_FAILURE() << "no parameter " << id;
        return -1;
    }

    void apply(const std::vector<Setting>& settings) {
        for (const Setting& setting : settings) {
            const int32_t index = indexOf(setting.id);
            const plx::ParamSpec& descriptor = registry().params[static_cast<std::size_t>(index)];
            vst->setParameter(index, descriptor.plainToNormalized(setting.plain));
            EXPECT_TRUE(lv2->setControl(setting.id, setting.plain)) << setting.id;
        }
    }

    // Blocks of kBlock with `tail` frames of silence after the input, and the steady transport
    // of `timeline`, or a stopped one without.
    static hostcore::RenderSettings settingsFor(const hostcore::SteadyTimeline* timeline,
                                                int32_t tail, bool inPlace = false) {
        hostcore::RenderSettings settings;
        settings.blockSize = kBlock;
        settings.tailFrames = tail;
        settings.inPlace = inPlace;
        hostcore::followTimeline(settings, timeline);
        return settings;
    }

    // The VST 2 render with a steady transport built from `timeline`.
    hostcore::StereoAudio renderVst(const hostcore::StereoAudio& input, int32_t tail,
                                    const hostcore::SteadyTimeline& timeline) {
        vsthost::HostedVst2 hosted(*vst, host);
        return hostcore::renderThrough(hosted, input, settingsFor(&timeline, tail));
    }

    // The LV2 render of `instance` through the same loop; with `inPlace` the plug-in writes
    // over its input buffers.
    static hostcore::StereoAudio renderLv2(lv2host::Lv2Instance& instance,
                                           const hostcore::StereoAudio& input, int32_t tail,
                                           const hostcore::SteadyTimeline* timeline,
                                           bool inPlace = false) {
        lv2host::HostedLv2 hosted(bundle(), instance);
        return hostcore::renderThrough(hosted, input, settingsFor(timeline, tail, inPlace));
    }

    vsthost::ToolHost host;
    std::unique_ptr<vsthost::PluginInstance> vst;
    std::unique_ptr<lv2host::Lv2Instance> lv2;
};

} // namespace kravlon_lv2_test
