// Every effect, heard through the built module as a host plays it: each one alone in "Single"
// mode at full mix, and all sixteen in series in "Link" mode, changes a rich test signal
// clearly, and what comes out is finite and within full scale.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/host_fixture.h"
#include "tests/support/signals.h"

namespace {

using kravlon_test::HostFixture;
using kravlon_test::kEffect;
using kravlon_test::kFirstAmount;
using kravlon_test::kMix;
using kravlon_test::kMode;

constexpr double kRate = 44100.0;
constexpr std::size_t kFrames = 16384;
constexpr int32_t kBlock = 512;
// Amount ramps, make-up gain and filters settle within this many samples; only what follows
// is compared.
constexpr std::size_t kSettled = 4096;
// The processed signal must differ from the input by at least this fraction of the input's
// RMS level (-20 dB). An effect that passed its input unchanged would differ by only about
// 0.08, through the make-up gain's aim of 0.92 times the input level.
constexpr double kAudibleDifference = 0.1;

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
};

// Bass, a mid tone and noise, different on each channel.
Stereo testSignal() {
    Stereo in{kravlon_test::sine(110.0, kRate, kFrames, 0.35f),
              kravlon_test::sine(220.0, kRate, kFrames, 0.3f)};
    const std::vector<float> mid = kravlon_test::sine(1700.0, kRate, kFrames, 0.15f);
    const std::vector<float> hiss = kravlon_test::noise(kFrames, 7, 0.05f);
    for (std::size_t i = 0; i < kFrames; ++i) {
        in.left[i] += mid[i];
        in.right[i] += hiss[i];
    }
    return in;
}

class EffectsAudible : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        prepare(static_cast<float>(kRate), kBlock);
    }

    Stereo render(const Stereo& in) {
        Stereo out{std::vector<float>(kFrames), std::vector<float>(kFrames)};
        for (std::size_t offset = 0; offset < kFrames; offset += kBlock) {
            float* inputs[2] = {const_cast<float*>(in.left.data()) + offset,
                                const_cast<float*>(in.right.data()) + offset};
            float* outputs[2] = {out.left.data() + offset, out.right.data() + offset};
            plugin->processReplacing(inputs, outputs, kBlock);
        }
        return out;
    }

    // RMS of the difference after settling, relative to the input's RMS; every output sample
    // is checked to be finite and within full scale.
    static double relativeDifference(const Stereo& in, const Stereo& out) {
        double difference = 0.0;
        double level = 0.0;
        for (std::size_t i = 0; i < kFrames; ++i) {
            for (const auto& [x, y] :
                 {std::pair{in.left[i], out.left[i]}, std::pair{in.right[i], out.right[i]}}) {
                EXPECT_TRUE(std::isfinite(y) && std::fabs(y) <= 1.0f) << "sample " << i;
                if (i >= kSettled) {
                    difference += (static_cast<double>(y) - x) * (static_cast<double>(y) - x);
                    level += static_cast<double>(x) * x;
                }
            }
        }
        return std::sqrt(difference / level);
    }
};

TEST_F(EffectsAudible, EveryEffectAloneChangesTheSignal) {
    const Stereo in = testSignal();
    for (int32_t effect = 0; effect < 16; ++effect) {
        plugin->suspend();
        plugin->setParameter(kMode, 0.0f);
        plugin->setParameter(kEffect, static_cast<float>(effect) / 15.0f);
        plugin->setParameter(kMix, 1.0f);
        plugin->resume();
        const std::string name = plugin->parameterDisplay(kEffect);
        EXPECT_EQ(name, plugin->parameterName(kFirstAmount + effect));
        EXPECT_GT(relativeDifference(in, render(in)), kAudibleDifference) << name;
    }
}

TEST_F(EffectsAudible, AllSixteenLinkedChangeTheSignal) {
    const Stereo in = testSignal();
    plugin->suspend();
    plugin->setParameter(kMode, 1.0f);
    for (int32_t effect = 0; effect < 16; ++effect) {
        plugin->setParameter(kFirstAmount + effect, 0.5f);
    }
    plugin->resume();
    EXPECT_GT(relativeDifference(in, render(in)), kAudibleDifference);
}

TEST_F(EffectsAudible, AtZeroMixTheChainIsSilentlyIdle) {
    const Stereo in = testSignal();
    plugin->suspend();
    plugin->setParameter(kMode, 0.0f);
    plugin->setParameter(kMix, 0.0f);
    plugin->resume();
    // Every effect idle: the grid passes the input through the unity gain and the limiter,
    // which leaves samples up to 0.95 untouched.
    EXPECT_LT(relativeDifference(in, render(in)), 1e-6);
}

} // namespace
