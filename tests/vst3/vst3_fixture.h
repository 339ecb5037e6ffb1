// Both modules side by side, as their hosts load them: the VST 3 bundle through our VST 3 host
// and kravlon.so through our VST 2 host. The modules stay loaded for the whole process; each
// test gets fresh instances. Parameters are set in each format's own terms, as normalized
// values of the same ids (VST 3 parameter id = VST 2 parameter index).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/core/offline_render.h"
#include "host/vst2/hosted_vst2.h"
#include "host/vst2/plugin_instance.h"
#include "host/vst2/plugin_library.h"
#include "host/vst2/tool_host.h"
#include "host/vst3/vst3_instance.h"
#include "host/vst3/vst3_module.h"
#include "host/vst3/vst3_render.h"
#include "tests/support/signals.h"
#include "tests/support/stereo_test_signal.h"

#ifndef KRAVLON_VST3_PATH
#error "KRAVLON_VST3_PATH must name the built kravlon.vst3 folder"
#endif

namespace kravlon_vst3_test {

constexpr double kRate = 44100.0;
constexpr int32_t kBlock = 256;
constexpr vst3::ParamID kProgramChange = 1000;
constexpr vst3::ParamID kBypass = 1001;
constexpr int32_t kParameters = 20;
constexpr int32_t kPrograms = 32;

// One setting: a parameter's id and its normalized value.
struct Setting {
    vst3::ParamID id;
    double normalized;
};

inline bool sameSamples(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Bass, a mid tone and noise, different on each channel.
inline hostcore::StereoAudio testSignal(std::size_t frames, double rate = kRate) {
    return kravlon_test::stereoTestSignal(frames, rate);
}

class BothModules : public ::testing::Test {
protected:
    static vsthost::PluginLibrary& vst2Library() {
        static vsthost::PluginLibrary module(KRAVLON_PLUGIN_PATH);
        return module;
    }
    static vst3host::Vst3Module& vst3Module() {
        static vst3host::Vst3Module module(KRAVLON_VST3_PATH, KRAVLON_VST3_ARCH);
        return module;
    }
    static const char* classId() {
        static vst3::PClassInfo info{};
        if (info.cardinality == 0) {
            vst3Module().factory()->getClassInfo(0, &info);
        }
        return info.cid;
    }

    void SetUp() override {
        ASSERT_TRUE(vst2Library().loaded()) << vst2Library().error();
        ASSERT_TRUE(vst3Module().loaded()) << vst3Module().error();
        vst2 = makeVst2();
        ASSERT_TRUE(vst2->valid());
        vst3 = makeVst3();
        ASSERT_TRUE(vst3->valid());
    }

    void TearDown() override {
        vst3.reset();
        vst2.reset();
    }

    std::unique_ptr<vsthost::PluginInstance> makeVst2() {
        return std::make_unique<vsthost::PluginInstance>(vst2Library().entry(), &host);
    }
    static std::unique_ptr<vst3host::Vst3Instance> makeVst3() {
        return std::make_unique<vst3host::Vst3Instance>(*vst3Module().factory(), classId());
    }

    // The same settings to both: VST 2 through setParameter, VST 3 through the queue of the
    // first block, as a host's automation sends them.
    void apply(const std::vector<Setting>& settings) {
        for (const Setting& setting : settings) {
            vst2->setParameter(static_cast<int32_t>(setting.id),
                               static_cast<float>(setting.normalized));
            vst3->queueChange(setting.id, setting.normalized);
        }
    }

    // The VST 2 render at a playing transport from beat 0 at `tempo`, or stopped for 0.
    hostcore::StereoAudio renderVst2(const hostcore::StereoAudio& input, int32_t block,
                                     int32_t tail, double tempo) {
        hostcore::RenderSettings settings;
        settings.blockSize = block;
        settings.tailFrames = tail;
        settings.tempo = tempo;
        vsthost::HostedVst2 hosted(*vst2, host);
        return hostcore::renderThrough(hosted, input, settings);
    }
    // The same transport for the VST 3 render.
    hostcore::StereoAudio renderVst3(const hostcore::StereoAudio& input, int32_t block,
                                     int32_t tail, double tempo) {
        const hostcore::SteadyTimeline timeline{input.sampleRate, tempo, 0.0, 4};
        return vst3host::renderThrough(*vst3, input, block, tail,
                                       tempo > 0.0 ? &timeline : nullptr);
    }

    vsthost::ToolHost host;
    std::unique_ptr<vsthost::PluginInstance> vst2;
    std::unique_ptr<vst3host::Vst3Instance> vst3;
};

} // namespace kravlon_vst3_test
