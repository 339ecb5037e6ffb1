// Two instances of the LV2 plug-in at two sample rates in one process: each gives the samples
// it gives alone (tests/support/two_rate_schedule.h). LV2 gives the rate at instantiation,
// where the plug-in prepares; deactivating and activating again resets it.
#include <gtest/gtest.h>

#include <lv2/time/time.h>

#include <memory>

#include "host/lv2/lv2_plugin.h"
#include "modules/lv2_identity.h"
#include "product/factory_programs.h"
#include "tests/support/two_rate_schedule.h"

namespace {

constexpr uint32_t kMaxBlock = 4096;

lv2host::Lv2Bundle& bundle() {
    static lv2host::Lv2Bundle loaded(KRAVLON_LV2_PATH, kKravlonBundle.uri);
    return loaded;
}

// The instances share the bundle's URID table, which maps on first use; every URI a run
// sends is mapped here first, on the main thread, so runs on two threads only read it.
void mapTransportUris() {
    lv2host::UridTable& urids = bundle().urids();
    for (const char* uri : {LV2_TIME__Position, LV2_TIME__frame, LV2_TIME__speed,
                            LV2_TIME__beatsPerMinute, LV2_TIME__beat, LV2_TIME__bar,
                            LV2_TIME__barBeat, LV2_TIME__beatsPerBar, LV2_TIME__beatUnit}) {
        urids.map(uri);
    }
}

class Lv2RateInstance final : public kravlon_test::RateInstance {
public:
    Lv2RateInstance(double sampleRate, int32_t program) : plugin_(bundle(), sampleRate, kMaxBlock) {
        EXPECT_TRUE(plugin_.valid());
        EXPECT_TRUE(plugin_.applyPreset(factoryPrograms()[static_cast<std::size_t>(program)].name));
    }

    void start() override { plugin_.activate(); }
    void stop() override { plugin_.deactivate(); }
    void silenceEffects() override {
        EXPECT_TRUE(plugin_.setControl("mode", 0.0f));
        EXPECT_TRUE(plugin_.setControl("mix", 0.0f));
    }
    void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                 int32_t frames, const hostcore::SteadyTimeline& timeline, double start) override {
        plugin_.sendPosition(timeline.at(start));
        plugin_.run(inLeft, inRight, outLeft, outRight, static_cast<uint32_t>(frames));
    }

private:
    lv2host::Lv2Instance plugin_;
};

TEST(TwoRates, EachLv2InstanceSoundsAsAlone) {
    ASSERT_TRUE(bundle().loaded()) << bundle().error();
    mapTransportUris();
    kravlon_test::expectEachInstanceAsAlone(
        [](double rate, int32_t program) -> std::unique_ptr<kravlon_test::RateInstance> {
            return std::make_unique<Lv2RateInstance>(rate, program);
        },
        kravlon_test::kRateDependentPrograms);
}

} // namespace
