// Events act from their own sample: a block with events at its samples gives what the same
// events give at the starts of separate blocks, sample for sample. Modulation moves the sound
// and never the value a host reads and saves. Malformed events change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/clap/clap_fixture.h"

namespace kravlon_clap_test {

namespace {

constexpr uint32_t kHostBlock = 256;
constexpr uint32_t kBlocks = 8;
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct Event {
    uint16_t type; // clap::kEventParamValue or clap::kEventParamMod
    clap::Id id;
    double value;
    uint32_t block; // which of the kBlocks blocks
    uint32_t time;  // within the block
};

Event value(clap::Id id, double plain, uint32_t block = 0, uint32_t time = 0) {
    return {clap::kEventParamValue, id, plain, block, time};
}
Event modulation(clap::Id id, double amount, uint32_t block = 0, uint32_t time = 0) {
    return {clap::kEventParamMod, id, amount, block, time};
}

void queue(claphost::ClapPlugin& plugin, const Event& event, uint32_t time) {
    if (event.type == clap::kEventParamMod) {
        plugin.queueModulation(event.id, event.value, time);
    } else {
        plugin.queueValue(event.id, event.value, time);
    }
}

class ClapEvents : public ClapModule {
protected:
    // kBlocks host blocks of kHostBlock frames through a fresh instance, each with its events
    // at their times; with `split`, each block is cut at its events' times instead and each
    // piece gets its events at its start.
    std::vector<float> run(const std::vector<Event>& events, bool split) {
        auto plugin = makeClap();
        EXPECT_TRUE(plugin->start(kRate, kHostBlock));
        const std::size_t total = kHostBlock * kBlocks;
        std::vector<float> outLeft(total), outRight(total);
        for (uint32_t b = 0; b < kBlocks; ++b) {
            const std::size_t base = std::size_t{b} * kHostBlock;
            std::vector<uint32_t> cuts = {0};
            for (const Event& event : events) {
                if (event.block == b && split && event.time > cuts.back()) {
                    cuts.push_back(event.time);
                }
            }
            cuts.push_back(kHostBlock);
            for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
                for (const Event& event : events) {
                    if (event.block != b) {
                        continue;
                    }
                    if (!split) {
                        if (c == 0) {
                            queue(*plugin, event, event.time);
                        }
                    } else if (event.time == cuts[c] || (c == 0 && event.time == 0)) {
                        queue(*plugin, event, 0);
                    }
                }
                const uint32_t from = cuts[c];
                const uint32_t frames = cuts[c + 1] - from;
                plugin->process(input.left.data() + base + from, input.right.data() + base + from,
                                outLeft.data() + base + from, outRight.data() + base + from,
                                frames);
            }
        }
        outLeft.insert(outLeft.end(), outRight.begin(), outRight.end());
        return outLeft;
    }

    const hostcore::StereoAudio input = testSignal(kHostBlock * kBlocks);
};

// Events at samples inside and on the grid's chunks, at the last sample, several at one
// sample, values of every kind, modulations and the bypass.
TEST_F(ClapEvents, EventsInsideABlockActFromTheirSample) {
    const std::vector<std::vector<Event>> cases = {
        {value(kMix, 100.0, 1, 37)},
        {value(kMix, 100.0), value(kEffect, 5.0, 2, 64), value(kEffect, 9.0, 2, 65)},
        {value(kMode, 1.0, 0, 1), value(kFirstAmount + 3, 75.0, 0, 1),
         value(kOutput, -12.5, 1, 255)},
        {value(kMix, 100.0), modulation(kMix, -50.0, 1, 100), modulation(kOutput, 6.0, 1, 100),
         modulation(kMix, 0.0, 3, 200)},
        {value(kMix, 100.0), value(kBypass, 1.0, 1, 130), value(kBypass, 0.0, 4, 17)},
        {value(kMix, 25.0, 0, 10), value(kMix, 75.0, 0, 10), value(kMix, 50.0, 0, 11)},
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(testing::Message() << "case " << c);
        const std::vector<float> together = run(cases[c], false);
        EXPECT_TRUE(sameSamples(together, run(cases[c], true)));
        EXPECT_FALSE(allZero(together));
    }
}

// Before its sample an event is not heard: the block's first samples are those of a run
// without it, and its later samples differ.
TEST_F(ClapEvents, NothingOfAnEventIsHeardBeforeItsSample) {
    const std::vector<Event> base = {value(kMix, 100.0)};
    std::vector<Event> later = base;
    later.push_back(value(kEffect, 3.0, 2, 100));
    const std::vector<float> without = run(base, false);
    const std::vector<float> with = run(later, false);
    const std::size_t eventAt = 2 * kHostBlock + 100;
    EXPECT_TRUE(std::equal(without.begin(), without.begin() + eventAt, with.begin()));
    EXPECT_FALSE(std::equal(without.begin(), without.begin() + kHostBlock * kBlocks, with.begin()));
}

// The latest amount is an offset on the value, ramped as a value change is: value and offset
// sound as their sum would as a value, clamped to the range, until the next amount replaces
// it. Only the continuous parameters are modulatable.
TEST_F(ClapEvents, ModulationSoundsAsTheValueItOffsets) {
    struct Case {
        std::string name;
        std::vector<Event> modulated;
        std::vector<Event> plain;
    };
    const Case cases[] = {
        {"mix 25 + 50", {value(kMix, 25.0), modulation(kMix, 50.0)}, {value(kMix, 75.0)}},
        {"a later amount replaces the first",
         {value(kMix, 25.0), modulation(kMix, 50.0), modulation(kMix, 25.0, 2, 0)},
         {value(kMix, 75.0), value(kMix, 50.0, 2, 0)}},
        {"a new value keeps the amount",
         {value(kMix, 25.0), modulation(kMix, 50.0), value(kMix, 50.0, 3, 0)},
         {value(kMix, 75.0), value(kMix, 100.0, 3, 0)}},
        {"held to the range", {value(kMix, 75.0), modulation(kMix, 50.0)}, {value(kMix, 100.0)}},
        {"output -15 + 9",
         {value(kOutput, -15.0), modulation(kOutput, 9.0)},
         {value(kOutput, -6.0)}},
        {"an amount in Link mode",
         {value(kMode, 1.0), value(kFirstAmount + 2, 25.0), modulation(kFirstAmount + 2, 25.0)},
         {value(kMode, 1.0), value(kFirstAmount + 2, 50.0)}},
        {"amount 0 ends it",
         {value(kMix, 50.0), modulation(kMix, 50.0), modulation(kMix, 0.0, 2, 0)},
         {value(kMix, 100.0), value(kMix, 50.0, 2, 0)}},
        {"Effect and Mode are not modulatable",
         {value(kMix, 100.0), modulation(kEffect, 4.0), modulation(kMode, 1.0)},
         {value(kMix, 100.0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(sameSamples(run(c.modulated, false), run(c.plain, false)));
    }
}

// The host reads and saves the value it set, whatever modulates it.
TEST_F(ClapEvents, ModulationLeavesTheValueAndTheState) {
    ASSERT_TRUE(clap->start(kRate, kHostBlock));
    std::vector<float> out(kHostBlock);
    clap->queueValue(kOutput, -6.0);
    clap->queueValue(kMix, 25.0);
    clap->process(input.left.data(), input.right.data(), out.data(), out.data(), kHostBlock);
    const std::vector<uint8_t> before = clap->saveState();
    clap->queueModulation(kOutput, 9.0, 10);
    clap->queueModulation(kMix, 50.0, 20);
    clap->process(input.left.data(), input.right.data(), out.data(), out.data(), kHostBlock);
    double output = 0.0;
    double mix = 0.0;
    ASSERT_TRUE(clap->value(kOutput, output));
    ASSERT_TRUE(clap->value(kMix, mix));
    EXPECT_EQ(output, -6.0);
    EXPECT_EQ(mix, 25.0);
    EXPECT_EQ(clap->saveState(), before);
}

// Each malformed or foreign event leaves the sound as a block without it.
TEST_F(ClapEvents, MalformedAndForeignEventsChangeNothing) {
    const auto param = [](uint16_t type, clap::Id id, double v) {
        return claphost::parameterEvent(type, id, v, 5);
    };
    struct Case {
        std::string name;
        clap::ParamValueEvent event;
    };
    std::vector<Case> cases = {
        {"unknown id", param(clap::kEventParamValue, 20, 1.0)},
        {"id past the bypass", param(clap::kEventParamValue, kBypass + 1, 1.0)},
        {"not a number", param(clap::kEventParamValue, kEffect, kNan)},
        {"infinite", param(clap::kEventParamValue, kEffect, kInfinity)},
        {"modulation of an unknown id", param(clap::kEventParamMod, 77, 10.0)},
        {"modulation not a number", param(clap::kEventParamMod, kMix, kNan)},
        {"modulation of the bypass", param(clap::kEventParamMod, kBypass, 1.0)},
        {"unknown type", param(200, kEffect, 5.0)},
        {"a note on", param(clap::kEventNoteOn, kEffect, 5.0)},
        {"a MIDI message", param(clap::kEventMidi, kEffect, 5.0)},
        {"a gesture", param(clap::kEventParamGestureBegin, kEffect, 5.0)},
    };
    Case shortEvent{"too short for a value", param(clap::kEventParamValue, kEffect, 5.0)};
    shortEvent.event.header.size = sizeof(clap::ParamValueEvent) - 8;
    cases.push_back(shortEvent);
    Case otherSpace{"another event space", param(clap::kEventParamValue, kEffect, 5.0)};
    otherSpace.event.header.spaceId = 7;
    cases.push_back(otherSpace);
    Case shortTransport{"a transport too short", param(clap::kEventTransport, kEffect, 5.0)};
    cases.push_back(shortTransport);

    const std::vector<float> expected = run({value(kMix, 100.0), value(kEffect, 2.0)}, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clap = makeClap();
        ASSERT_TRUE(clap->start(kRate, kHostBlock));
        std::vector<float> outLeft(kHostBlock * kBlocks), outRight(kHostBlock * kBlocks);
        clap->queueValue(kMix, 100.0);
        clap->queueValue(kEffect, 2.0);
        for (uint32_t b = 0; b < kBlocks; ++b) {
            if (b == 1) {
                ASSERT_TRUE(clap->events().addRaw(&c.event, sizeof(c.event)));
            }
            const std::size_t at = std::size_t{b} * kHostBlock;
            clap->process(input.left.data() + at, input.right.data() + at, outLeft.data() + at,
                          outRight.data() + at, kHostBlock);
        }
        outLeft.insert(outLeft.end(), outRight.begin(), outRight.end());
        EXPECT_TRUE(sameSamples(outLeft, expected));
    }
}

// Values outside the range are held to it, and a stepped value takes its whole part, as the
// interface asks of stepped parameters.
TEST_F(ClapEvents, ValuesAreHeldToTheRangeAndSteppedValuesTruncated) {
    struct Case {
        std::vector<Event> given;
        std::vector<Event> meant;
    };
    const Case cases[] = {
        {{value(kMix, 1e9)}, {value(kMix, 100.0)}},
        {{value(kMix, 100.0), value(kOutput, -1e9)}, {value(kMix, 100.0), value(kOutput, -24.0)}},
        {{value(kMix, 100.0), value(kEffect, 40.0)}, {value(kMix, 100.0), value(kEffect, 15.0)}},
        {{value(kMix, 100.0), value(kEffect, -3.0)}, {value(kMix, 100.0), value(kEffect, 0.0)}},
        {{value(kMix, 100.0), value(kEffect, 6.99)}, {value(kMix, 100.0), value(kEffect, 6.0)}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(sameSamples(run(c.given, false), run(c.meant, false)));
    }
}

// A list out of time order acts on each event where the block has got to; an event past the
// block's end acts from the next block.
TEST_F(ClapEvents, LateAndOutOfOrderEventsActWhereTheBlockHasGot) {
    const auto raw = [](clap::Id id, double v, uint32_t time) {
        return claphost::parameterEvent(clap::kEventParamValue, id, v, time);
    };
    const auto runRaw = [&](const std::vector<std::vector<clap::ParamValueEvent>>& blocks) {
        auto plugin = makeClap();
        EXPECT_TRUE(plugin->start(kRate, kHostBlock));
        std::vector<float> out(kHostBlock * kBlocks);
        for (uint32_t b = 0; b < kBlocks; ++b) {
            if (b < blocks.size()) {
                for (const clap::ParamValueEvent& event : blocks[b]) {
                    plugin->events().addRaw(&event, sizeof(event));
                }
            }
            const std::size_t at = std::size_t{b} * kHostBlock;
            plugin->process(input.left.data() + at, input.right.data() + at, out.data() + at,
                            out.data() + at, kHostBlock);
        }
        return out;
    };
    EXPECT_TRUE(sameSamples(
        runRaw({{raw(kMix, 100.0, 0), raw(kEffect, 4.0, 100), raw(kEffect, 8.0, 50)}}),
        runRaw({{raw(kMix, 100.0, 0), raw(kEffect, 4.0, 100), raw(kEffect, 8.0, 100)}})));
    EXPECT_TRUE(sameSamples(runRaw({{raw(kMix, 100.0, 0), raw(kEffect, 4.0, 5000)}}),
                            runRaw({{raw(kMix, 100.0, 0)}, {raw(kEffect, 4.0, 0)}})));
}

// A transport event inside a block takes over from its sample, as a new block's transport
// would; before it the block's own transport plays on.
TEST_F(ClapEvents, ATransportEventTakesOverFromItsSample) {
    const hostcore::SteadyTimeline timeline{kRate, 131.0, 0.0, 4};
    constexpr uint32_t kJump = 150;
    // The host relocates by half the gate's period (a sixty-fourth note at 131 BPM): from the
    // jump on, the gate is open where it was closed.
    constexpr double kRelocation = 1262.0;
    const auto render = [&](bool withJump, bool split) {
        auto plugin = makeClap();
        EXPECT_TRUE(plugin->start(kRate, kHostBlock));
        plugin->queueValue(kEffect, 13.0);
        plugin->queueValue(kMix, 100.0);
        std::vector<float> out(kHostBlock * kBlocks);
        for (uint32_t b = 0; b < kBlocks; ++b) {
            const std::size_t at = std::size_t{b} * kHostBlock;
            const double moved = withJump && b > 3 ? kRelocation : 0.0;
            const clap::TransportEvent own = claphost::transportAt(timeline, at + moved);
            clap::TransportEvent jumped = claphost::transportAt(timeline, at + kJump + kRelocation);
            float* outAt = out.data() + at;
            if (!withJump || b != 3) {
                plugin->process(input.left.data() + at, input.right.data() + at, outAt, outAt,
                                kHostBlock, &own);
            } else if (!split) {
                jumped.header.time = kJump;
                plugin->events().addRaw(&jumped, sizeof(jumped));
                plugin->process(input.left.data() + at, input.right.data() + at, outAt, outAt,
                                kHostBlock, &own);
            } else {
                plugin->process(input.left.data() + at, input.right.data() + at, outAt, outAt,
                                kJump, &own);
                plugin->process(input.left.data() + at + kJump, input.right.data() + at + kJump,
                                outAt + kJump, outAt + kJump, kHostBlock - kJump, &jumped);
            }
        }
        return out;
    };
    const std::vector<float> jumped = render(true, false);
    EXPECT_TRUE(sameSamples(jumped, render(true, true)));
    EXPECT_FALSE(sameSamples(jumped, render(false, false))) << "the jump made no difference";
}

// The bypass fades to the exact dry input and reads back as set.
TEST_F(ClapEvents, BypassFadesToTheDryInput) {
    ASSERT_TRUE(clap->start(kRate, kHostBlock));
    clap->queueValue(kMix, 100.0);
    clap->queueValue(kEffect, 7.0);
    clap->queueValue(kBypass, 1.0, 40);
    std::vector<float> outLeft(kHostBlock), outRight(kHostBlock);
    for (uint32_t b = 0; b < kBlocks; ++b) {
        const std::size_t at = std::size_t{b} * kHostBlock;
        clap->process(input.left.data() + at, input.right.data() + at, outLeft.data(),
                      outRight.data(), kHostBlock);
    }
    const std::size_t last = std::size_t{kBlocks - 1} * kHostBlock;
    EXPECT_TRUE(std::equal(outLeft.begin(), outLeft.end(), input.left.begin() + last));
    EXPECT_TRUE(std::equal(outRight.begin(), outRight.end(), input.right.begin() + last));
    double bypass = 0.0;
    ASSERT_TRUE(clap->value(kBypass, bypass));
    EXPECT_EQ(bypass, 1.0);
}

} // namespace

} // namespace kravlon_clap_test
