// Activation and processing in every order a host may use them: the plug-in processes only
// while active, starts and stops any number of times, activates again at another rate and
// block size, and refuses what the interface forbids without harm.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/clap/clap_fixture.h"

namespace kravlon_clap_test {

namespace {

constexpr uint32_t kFrames = 512;

class ClapLifecycle : public ClapModule {
protected:
    // Processes kFrames of the test signal; false when the plug-in answers with an error.
    bool block(claphost::ClapPlugin& plugin) {
        const int32_t status = plugin.process(input.left.data(), input.right.data(), outLeft.data(),
                                              outRight.data(), kFrames);
        return status != clap::kProcessError;
    }

    const hostcore::StereoAudio input = testSignal(kFrames);
    std::vector<float> outLeft = std::vector<float>(kFrames);
    std::vector<float> outRight = std::vector<float>(kFrames);
};

// Each step of a sequence with whether the plug-in accepts it.
enum class Step { Activate, Deactivate, Start, Stop, Reset, Process };

struct Expected {
    Step step;
    bool accepted;
};

TEST_F(ClapLifecycle, EveryOrderAHostMayUse) {
    const std::vector<std::vector<Expected>> orders = {
        // The usual order, and again.
        {{Step::Activate, true},
         {Step::Start, true},
         {Step::Process, true},
         {Step::Stop, true},
         {Step::Deactivate, true},
         {Step::Activate, true},
         {Step::Start, true},
         {Step::Process, true}},
        // Started and stopped many times in one activation, reset between.
        {{Step::Activate, true},
         {Step::Start, true},
         {Step::Process, true},
         {Step::Stop, true},
         {Step::Start, true},
         {Step::Reset, true},
         {Step::Process, true},
         {Step::Stop, true},
         {Step::Start, true},
         {Step::Process, true}},
        // Deactivated straight from processing (the host stops it first), and destroyed active.
        {{Step::Activate, true},
         {Step::Start, true},
         {Step::Process, true},
         {Step::Deactivate, true},
         {Step::Activate, true}},
        // Nothing processes before activation, nor after deactivation.
        {{Step::Start, false},
         {Step::Process, false},
         {Step::Activate, true},
         {Step::Deactivate, true},
         {Step::Process, false},
         {Step::Start, false}},
        // A host that processes without starting is served all the same.
        {{Step::Activate, true}, {Step::Process, true}, {Step::Reset, true}, {Step::Process, true}},
    };
    for (std::size_t o = 0; o < orders.size(); ++o) {
        SCOPED_TRACE(testing::Message() << "order " << o);
        auto plugin = makeClap();
        plugin->queueValue(kMix, 100.0);
        plugin->queueValue(kEffect, 4.0);
        plugin->flush();
        for (std::size_t s = 0; s < orders[o].size(); ++s) {
            SCOPED_TRACE(testing::Message() << "step " << s);
            const Expected& e = orders[o][s];
            switch (e.step) {
            case Step::Activate:
                EXPECT_EQ(plugin->plugin->activate(plugin->plugin, kRate, 1, kFrames), e.accepted);
                break;
            case Step::Deactivate:
                plugin->plugin->deactivate(plugin->plugin);
                break;
            case Step::Start:
                EXPECT_EQ(plugin->plugin->startProcessing(plugin->plugin), e.accepted);
                break;
            case Step::Stop:
                plugin->plugin->stopProcessing(plugin->plugin);
                break;
            case Step::Reset:
                plugin->plugin->reset(plugin->plugin);
                break;
            case Step::Process:
                EXPECT_EQ(block(*plugin), e.accepted);
                if (e.accepted) {
                    EXPECT_FALSE(allZero(outLeft));
                }
                break;
            }
        }
        // Raw calls above bypass the adapter's bookkeeping; leave the plug-in inactive for it.
        plugin->plugin->deactivate(plugin->plugin);
    }
}

// An activation the interface forbids or cannot mean is refused and leaves the plug-in ready
// for a good one.
TEST_F(ClapLifecycle, BadActivationsAreRefused) {
    const clap::Plugin* plugin = clap->plugin;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double rate;
        uint32_t minFrames;
        uint32_t maxFrames;
    };
    for (const Case c : {Case{0.0, 1, 512}, Case{-44100.0, 1, 512}, Case{nan, 1, 512},
                         Case{std::numeric_limits<double>::infinity(), 1, 512}, Case{kRate, 1, 0},
                         Case{kRate, 600, 512}, Case{kRate, 1, 0x80000000u}}) {
        EXPECT_FALSE(plugin->activate(plugin, c.rate, c.minFrames, c.maxFrames))
            << c.rate << " " << c.minFrames << " " << c.maxFrames;
    }
    ASSERT_TRUE(plugin->activate(plugin, kRate, 1, kFrames));
    EXPECT_FALSE(plugin->activate(plugin, kRate, 1, kFrames)) << "activated twice";
    EXPECT_EQ(plugin->process(plugin, nullptr), clap::kProcessError);
    plugin->deactivate(plugin);
}

// A second activation at another rate and block size sounds as a fresh instance there; a block
// without audio buffers or frames only takes its events.
TEST_F(ClapLifecycle, ReactivationAtAnotherRateIsAFreshStart) {
    const hostcore::StereoAudio at48 = testSignal(3000, 48000.0);
    clap->queueValue(kEffect, 10.0);
    clap->queueValue(kMix, 100.0);
    clap->flush();
    renderClap(testSignal(2000, 22050.0), 100, 0, 0.0);
    const hostcore::StereoAudio again = renderClap(at48, 300, 500, 0.0);

    auto fresh = makeClap();
    fresh->queueValue(kEffect, 10.0);
    fresh->queueValue(kMix, 100.0);
    fresh->flush();
    clap.swap(fresh);
    const hostcore::StereoAudio first = renderClap(at48, 300, 500, 0.0);
    EXPECT_TRUE(sameSamples(again.left, first.left));
    EXPECT_TRUE(sameSamples(again.right, first.right));

    ASSERT_TRUE(clap->start(kRate, kFrames));
    clap->queueValue(kEffect, 2.0);
    EXPECT_EQ(clap->process(nullptr, nullptr, nullptr, nullptr, 0), clap::kProcessContinue);
    double effect = 0.0;
    ASSERT_TRUE(clap->value(kEffect, effect));
    EXPECT_EQ(effect, 2.0);
    // Without input buffers the plug-in hears silence.
    EXPECT_EQ(clap->process(nullptr, nullptr, outLeft.data(), outRight.data(), kFrames),
              clap::kProcessContinue);
}

} // namespace

} // namespace kravlon_clap_test
