// The CLAP module beside the VST 2 module, as their hosts load them: kravlon.clap through our
// CLAP host and kravlon.so through our VST 2 host. The modules stay loaded for the whole
// process; each test gets fresh instances. CLAP parameters take plain values under the VST 2
// parameter indices; the settings here are given in both terms.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/clap/clap_library.h"
#include "host/clap/clap_plugin.h"
#include "host/clap/clap_render.h"
#include "host/core/offline_render.h"
#include "host/vst2/hosted_vst2.h"
#include "host/vst2/plugin_instance.h"
#include "host/vst2/plugin_library.h"
#include "host/vst2/tool_host.h"
#include "tests/support/stereo_test_signal.h"

#ifndef KRAVLON_CLAP_PATH
#error "KRAVLON_CLAP_PATH must name the built kravlon.clap"
#endif

namespace kravlon_clap_test {

constexpr double kRate = 44100.0;
constexpr int32_t kBlock = 256;
constexpr int32_t kParameters = 20;
constexpr int32_t kPrograms = 32;
constexpr clap::Id kOutput = 0;
constexpr clap::Id kEffect = 1;
constexpr clap::Id kMode = 2;
constexpr clap::Id kMix = 3;
constexpr clap::Id kFirstAmount = 4;
constexpr clap::Id kBypass = 1001;
constexpr const char* kPluginId = "com.morvantik.kravlon";

// One setting: a parameter's id, its plain value for CLAP and its normalized one for VST 2.
struct Setting {
    clap::Id id;
    double plain;
    float normalized;
};

inline bool sameSamples(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

inline bool allZero(const std::vector<float>& samples) {
    for (float sample : samples) {
        if (sample != 0.0f) {
            return false;
        }
    }
    return true;
}

inline hostcore::StereoAudio testSignal(std::size_t frames, double rate = kRate) {
    return kravlon_test::stereoTestSignal(frames, rate);
}

class ClapModule : public ::testing::Test {
protected:
    static claphost::ClapLibrary& clapLibrary() {
        static claphost::ClapLibrary module(KRAVLON_CLAP_PATH);
        return module;
    }
    static vsthost::PluginLibrary& vst2Library() {
        static vsthost::PluginLibrary module(KRAVLON_PLUGIN_PATH);
        return module;
    }

    void SetUp() override {
        ASSERT_TRUE(clapLibrary().loaded()) << clapLibrary().error();
        ASSERT_TRUE(vst2Library().loaded()) << vst2Library().error();
        clap = makeClap();
        ASSERT_TRUE(clap->valid()) << clap->error();
        vst2 = makeVst2();
        ASSERT_TRUE(vst2->valid());
    }

    void TearDown() override {
        clap.reset();
        vst2.reset();
    }

    static std::unique_ptr<claphost::ClapPlugin> makeClap() {
        return std::make_unique<claphost::ClapPlugin>(clapLibrary());
    }
    std::unique_ptr<vsthost::PluginInstance> makeVst2() {
        return std::make_unique<vsthost::PluginInstance>(vst2Library().entry(), &host);
    }

    // The same settings to both: VST 2 through setParameter, CLAP through events of the first
    // block, as a host's automation sends them.
    void apply(const std::vector<Setting>& settings) {
        for (const Setting& setting : settings) {
            vst2->setParameter(static_cast<int32_t>(setting.id), setting.normalized);
            clap->queueValue(setting.id, setting.plain);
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
    // The same transport for the CLAP render.
    hostcore::StereoAudio renderClap(const hostcore::StereoAudio& input, int32_t block,
                                     int32_t tail, double tempo) {
        const hostcore::SteadyTimeline timeline{input.sampleRate, tempo, 0.0, 4};
        return claphost::renderThrough(*clap, input, block, tail,
                                       tempo > 0.0 ? &timeline : nullptr);
    }

    vsthost::ToolHost host;
    std::unique_ptr<claphost::ClapPlugin> clap;
    std::unique_ptr<vsthost::PluginInstance> vst2;
};

} // namespace kravlon_clap_test
