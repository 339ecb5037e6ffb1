// Two instances of kravlon.so at two sample rates, as a VST 2 host holds them in one process:
// each gives the samples it gives alone (tests/support/two_rate_schedule.h).
#include <gtest/gtest.h>

#include <memory>

#include "host/vst2/plugin_instance.h"
#include "host/vst2/plugin_library.h"
#include "host/vst2/tool_host.h"
#include "tests/support/two_rate_schedule.h"

namespace {

constexpr int32_t kModeParam = 2;
constexpr int32_t kMixParam = 3;

vsthost::PluginLibrary& library() {
    static vsthost::PluginLibrary module(KRAVLON_PLUGIN_PATH);
    return module;
}

// One instance with a host of its own, so that each answers its own transport.
class Vst2RateInstance final : public kravlon_test::RateInstance {
public:
    Vst2RateInstance(double sampleRate, int32_t program)
        : rate_(sampleRate),
          plugin_(std::make_unique<vsthost::PluginInstance>(library().entry(), &host_)) {
        plugin_->open();
        plugin_->setProgram(program);
    }
    ~Vst2RateInstance() override { plugin_.reset(); }

    void start() override {
        plugin_->setSampleRate(static_cast<float>(rate_));
        plugin_->setBlockSize(kravlon_test::kScheduleBlock);
        plugin_->resume();
    }
    void stop() override { plugin_->suspend(); }
    void silenceEffects() override {
        plugin_->setParameter(kModeParam, 0.0f);
        plugin_->setParameter(kMixParam, 0.0f);
    }
    void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                 int32_t frames, const hostcore::SteadyTimeline& timeline, double start) override {
        host_.answerTimeInfo(vsthost::timeInfoAt(timeline.at(start), rate_));
        float* inputs[] = {const_cast<float*>(inLeft), const_cast<float*>(inRight)};
        float* outputs[] = {outLeft, outRight};
        plugin_->processReplacing(inputs, outputs, frames);
    }

private:
    double rate_;
    vsthost::ToolHost host_;
    std::unique_ptr<vsthost::PluginInstance> plugin_;
};

TEST(TwoRates, EachVst2InstanceSoundsAsAlone) {
    ASSERT_TRUE(library().loaded()) << library().error();
    kravlon_test::expectEachInstanceAsAlone(
        [](double rate, int32_t program) -> std::unique_ptr<kravlon_test::RateInstance> {
            return std::make_unique<Vst2RateInstance>(rate, program);
        },
        kravlon_test::kRateDependentPrograms);
}

} // namespace
