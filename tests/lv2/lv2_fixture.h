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

#include "host/lv2/lv2_plugin.h"
#include "host/lv2/lv2_render.h"
#include "host/offline_render.h"
#include "host/plugin_instance.h"
#include "host/plugin_library.h"
#include "host/tool_host.h"
#include "modules/lv2_identity.h"
#include "product/kravlon.h"
#include "tests/support/signals.h"
#include "tests/support/stereo_test_signal.h"

#ifndef KRAVLON_LV2_BUNDLE_PATH
#error "KRAVLON_LV2_BUNDLE_PATH must name the built kravlon.lv2 folder"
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
inline vsthost::StereoAudio testSignal(std::size_t frames) {
    return kravlon_test::stereoTestSignal(frames, kRate);
}

class BothModules : public ::testing::Test {
protected:
    static vsthost::PluginLibrary& vstLibrary() {
        static vsthost::PluginLibrary module(KRAVLON_PLUGIN_PATH);
        return module;
    }
    static lv2host::Lv2Bundle& bundle() {
        static lv2host::Lv2Bundle loaded(KRAVLON_LV2_BUNDLE_PATH, kKravlonBundle.uri);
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

    // The VST 2 render with a steady transport built from `timeline`, block by block.
    vsthost::StereoAudio renderVst(const vsthost::StereoAudio& input, int32_t tail,
                                   const vsthost::SteadyTimeline& timeline) {
        vst->setSampleRate(static_cast<float>(input.sampleRate));
        vst->setBlockSize(kBlock);
        vst->resume();
        const std::size_t total = input.frames() + static_cast<std::size_t>(tail);
        vsthost::StereoAudio out;
        out.sampleRate = input.sampleRate;
        out.left.resize(total);
        out.right.resize(total);
        std::vector<float> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
        float* inputs[] = {inL.data(), inR.data()};
        float* outputs[] = {outL.data(), outR.data()};
        for (std::size_t start = 0; start < total; start += kBlock) {
            const auto frames = static_cast<int32_t>(std::min<std::size_t>(kBlock, total - start));
            for (int32_t i = 0; i < frames; ++i) {
                const std::size_t source = start + static_cast<std::size_t>(i);
                inL[i] = source < input.frames() ? input.left[source] : 0.0f;
                inR[i] = source < input.frames() ? input.right[source] : 0.0f;
            }
            host.answerTimeInfo(
                vsthost::timeInfoAt(timeline.at(static_cast<double>(start)), input.sampleRate));
            vst->processReplacing(inputs, outputs, frames);
            std::copy(outL.begin(), outL.begin() + frames, out.left.begin() + start);
            std::copy(outR.begin(), outR.begin() + frames, out.right.begin() + start);
        }
        vst->suspend();
        return out;
    }

    vsthost::ToolHost host;
    std::unique_ptr<vsthost::PluginInstance> vst;
    std::unique_ptr<lv2host::Lv2Instance> lv2;
};

} // namespace kravlon_lv2_test
