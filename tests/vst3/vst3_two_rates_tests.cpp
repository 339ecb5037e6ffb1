// Two instances of the VST 3 module at two sample rates in one process: each gives the
// samples it gives alone (tests/support/two_rate_schedule.h).
#include <gtest/gtest.h>

#include <memory>

#include "host/vst3/vst3_instance.h"
#include "host/vst3/vst3_module.h"
#include "host/vst3/vst3_render.h"
#include "tests/support/two_rate_schedule.h"

namespace {

constexpr vst3::ParamID kModeParam = 2;
constexpr vst3::ParamID kMixParam = 3;
constexpr vst3::ParamID kProgramChange = 1000;

vst3host::Vst3Module& module() {
    static vst3host::Vst3Module loaded(KRAVLON_VST3_PATH, KRAVLON_VST3_ARCH);
    return loaded;
}

const char* classId() {
    static vst3::PClassInfo info{};
    if (info.cardinality == 0) {
        module().factory()->getClassInfo(0, &info);
    }
    return info.cid;
}

// The program is chosen by the first block's changes, as automation would choose it.
class Vst3RateInstance final : public kravlon_test::RateInstance {
public:
    Vst3RateInstance(double sampleRate, int32_t program)
        : rate_(sampleRate), plugin_(*module().factory(), classId()) {
        EXPECT_TRUE(plugin_.valid());
        plugin_.queueChange(kProgramChange, program / 31.0);
    }

    void start() override { EXPECT_TRUE(plugin_.start(rate_, kravlon_test::kScheduleBlock)); }
    void stop() override { plugin_.stop(); }
    void silenceEffects() override {
        plugin_.queueChange(kModeParam, 0.0);
        plugin_.queueChange(kMixParam, 0.0);
    }
    void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                 int32_t frames, const hostcore::SteadyTimeline& timeline, double start) override {
        const vst3::ProcessContext context = vst3host::contextAt(&timeline, start, rate_);
        plugin_.process(inLeft, inRight, outLeft, outRight, frames, &context);
    }

private:
    double rate_;
    vst3host::Vst3Instance plugin_;
};

TEST(TwoRates, EachVst3InstanceSoundsAsAlone) {
    ASSERT_TRUE(module().loaded()) << module().error();
    kravlon_test::expectEachInstanceAsAlone(
        [](double rate, int32_t program) -> std::unique_ptr<kravlon_test::RateInstance> {
            return std::make_unique<Vst3RateInstance>(rate, program);
        },
        kravlon_test::kRateDependentPrograms);
}

} // namespace
