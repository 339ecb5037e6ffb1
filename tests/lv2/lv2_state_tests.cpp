// State and control values through the LV2 shell, against the VST 2 module: the state chunk is
// the same bytes in both formats, a saved state restores whole into a new instance, a damaged
// chunk changes nothing, and port values out of range or not finite are clamped or ignored as
// the VST 2 module's typed entry does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/lv2/lv2_fixture.h"

namespace kravlon_lv2_test {

namespace {

constexpr std::size_t kFrames = 2048;

class State : public BothModules {
protected:
    // Applies pending port values the way a host does: by running a block.
    void runBlock(lv2host::Lv2Instance& instance) {
        std::vector<float> in(kBlock, 0.0f), outL(kBlock), outR(kBlock);
        instance.activate();
        instance.run(in.data(), in.data(), outL.data(), outR.data(), kBlock);
    }
};

TEST_F(State, SavedStateRestoresWholeAndMatchesTheVstChunk) {
    const std::vector<Setting> settings = {
        {"output", -6.5f}, {"mode", 1.0f}, {"amt2", 45.0f}, {"amt14", 77.0f}, {"mix", 12.0f}};
    apply(settings);
    runBlock(*lv2);
    const std::vector<uint8_t> chunk = lv2->saveChunk();
    ASSERT_FALSE(chunk.empty());
    EXPECT_EQ(chunk, vst->getChunk());

    const std::string text = lv2->saveStateText();
    ASSERT_FALSE(text.empty());
    auto restored = makeLv2();
    ASSERT_TRUE(restored->restoreStateText(text));
    runBlock(*restored);
    EXPECT_EQ(restored->saveChunk(), chunk);

    const hostcore::StereoAudio input = testSignal(kFrames);
    const hostcore::SteadyTimeline timeline{kRate, 120.0, 0.0, 4};
    auto fromState = makeLv2();
    ASSERT_TRUE(fromState->restoreStateText(text));
    auto freshVst = std::make_unique<vsthost::PluginInstance>(vstLibrary().entry(), &host);
    vst.swap(freshVst);
    ASSERT_EQ(vst->setChunk(chunk), 1);
    const hostcore::StereoAudio expected = renderVst(input, 0, timeline);
    const hostcore::StereoAudio actual = renderLv2(*fromState, input, 0, &timeline);
    EXPECT_TRUE(sameSamples(expected.left, actual.left));
    EXPECT_TRUE(sameSamples(expected.right, actual.right));
}

// A host that restores the chunk alone and leaves its ports as they were (a board host's
// state_load): what is heard and saved is what the ports show, not the chunk's parameters,
// and the other instance's settings do not linger.
TEST_F(State, AfterAChunkAloneThePortsAsShownDecide) {
    const std::vector<Setting> shown = {{"effect", 5.0f}, {"mix", 66.0f}, {"output", -3.0f}};
    const std::vector<Setting> saved = {
        {"mode", 1.0f}, {"amt3", 70.0f}, {"amt14", 50.0f}, {"output", 4.0f}};
    auto other = makeLv2();
    for (const Setting& setting : saved) {
        other->setControl(setting.id, setting.plain);
    }
    runBlock(*other);
    const std::vector<uint8_t> savedChunk = other->saveChunk();

    apply(shown);
    runBlock(*lv2);
    const std::vector<uint8_t> shownChunk = lv2->saveChunk();
    ASSERT_NE(shownChunk, savedChunk);
    EXPECT_EQ(lv2->restoreChunk(savedChunk), LV2_STATE_SUCCESS);

    const hostcore::StereoAudio input = testSignal(kFrames);
    const hostcore::SteadyTimeline timeline{kRate, 120.0, 0.0, 4};
    const hostcore::StereoAudio expected = renderVst(input, 0, timeline);
    const hostcore::StereoAudio actual = renderLv2(*lv2, input, 0, &timeline);
    EXPECT_TRUE(sameSamples(expected.left, actual.left));
    EXPECT_TRUE(sameSamples(expected.right, actual.right));
    EXPECT_EQ(lv2->saveChunk(), shownChunk);
}

TEST_F(State, DamagedChunkChangesNothing) {
    apply({{"effect", 5.0f}, {"mix", 66.0f}});
    runBlock(*lv2);
    const std::vector<uint8_t> good = lv2->saveChunk();
    ASSERT_GT(good.size(), 40u);

    struct Damage {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> cut(good.begin(), good.begin() + 30);
    std::vector<uint8_t> badMagic = good;
    badMagic[0] = 'X';
    std::vector<uint8_t> tooMany = good;
    tooMany[8] = 0xFF;
    const Damage damages[] = {
        {"cut inside an entry", cut},
        {"wrong magic", badMagic},
        {"more entries than it holds", tooMany},
        {"empty", {}},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        auto target = makeLv2();
        target->setControl("output", 3.0f);
        runBlock(*target);
        const std::vector<uint8_t> before = target->saveChunk();
        EXPECT_NE(target->restoreChunk(damage.bytes), LV2_STATE_SUCCESS);
        EXPECT_EQ(target->saveChunk(), before);
    }
}

// A port value reaches the parameter through the registry's plain-to-normalized mapping, as a
// VST 2 host's setParameter with the mapped value: out of range clamps, between two choices
// rounds, and a value that is not finite is ignored like the VST 2 module ignores it.
TEST_F(State, OddPortValuesAreClampedOrIgnoredAsInVst) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    const float kNan = std::nanf("");
    struct OddValue {
        const char* id;
        float before; // set first, in both formats
        float value;
        bool ignored; // the VST 2 module refuses it and `before` stays
    };
    const OddValue cases[] = {
        {"output", 0.0f, 40.0f, false},      {"output", 0.0f, -1.0e30f, false},
        {"mix", 20.0f, -5.0f, false},        {"effect", 1.0f, 22.0f, false},
        {"effect", 1.0f, 2.6f, false},       {"mode", 0.0f, 0.7f, false},
        {"amt3", 7.0f, kNan, true},          {"amt3", 7.0f, kInfinity, true},
        {"output", -3.0f, -kInfinity, true},
    };
    for (const OddValue& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.value));
        auto freshVst = std::make_unique<vsthost::PluginInstance>(vstLibrary().entry(), &host);
        vst.swap(freshVst);
        auto fresh = makeLv2();
        lv2.swap(fresh);
        apply({{c.id, c.before}});
        runBlock(*lv2);
        lv2->setControl(c.id, c.value);
        runBlock(*lv2);
        if (!c.ignored) {
            apply({{c.id, c.value}});
        }
        const std::vector<uint8_t> expected = vst->getChunk();
        EXPECT_EQ(lv2->saveChunk(), expected);
        // The typed entry agrees where it takes a number.
        if (!c.ignored && std::string(c.id) != "effect" && std::string(c.id) != "mode") {
            vst->setParameter(indexOf(c.id), 0.5f);
            EXPECT_EQ(vst->string2parameter(indexOf(c.id), std::to_string(c.value)), 1);
            EXPECT_EQ(vst->getChunk(), expected);
        }
    }
}

} // namespace

} // namespace kravlon_lv2_test
