#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "grid/output_limiter.h"
#include "tests/grid/grid_test_support.h"

namespace grid_test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// What the fixture's effect k does to one sample at amount a.
float fixtureEffect(int32_t k, float x, float a) {
    return x + a * (0.5f * x + FixtureGrid::wetOffset(k) - x);
}

TEST(GridProcess, ChunksNeverExceedSixtyFourNorSpanBlocks) {
    struct Case {
        int32_t frames;
        std::vector<int32_t> chunks;
    };
    const std::vector<Case> cases = {
        {100, {64, 36}}, {50, {50}}, {64, {64}}, {1, {1}}, {129, {64, 64, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        auto grid = makeGrid();
        StereoBlock block(c.frames, 0.25f, 0.25f);
        block.run(*grid);
        const std::vector<HookCall> runs = runsOf(*grid, 0);
        ASSERT_EQ(runs.size(), c.chunks.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].count, c.chunks[i]);
        }
        for (int32_t k = 1; k < FxGrid::kNumEffects; ++k) {
            EXPECT_EQ(grid->runs[k], 0) << "idle effect " << k << " was called";
        }
    }
}

TEST(GridProcess, LinkRunsTheChainInSlotOrder) {
    auto grid = makeGrid();
    grid->setPlain(FxGrid::kModeParam, 1.0f);
    grid->setPlain(FxGrid::kMixParam, 90.0f);
    grid->setPlain(FxGrid::kFirstAmountParam + 0, 100.0f);
    grid->setPlain(FxGrid::kFirstAmountParam + 2, 40.0f);
    grid->requestReset();
    StereoBlock block(80, 0.3f, -0.2f);
    block.run(*grid);

    std::vector<int32_t> order;
    for (int32_t i = 0; i < grid->logSize; ++i) {
        if (grid->calls[i].hook == Hook::ProcessEffect) {
            order.push_back(grid->calls[i].index);
        }
    }
    EXPECT_EQ(order, (std::vector<int32_t>{0, 2, 0, 2}));
    const float amount2 = grid->targetAmount(2);
    EXPECT_FLOAT_EQ(amount2, 0.4f);
    const float gain = gainTarget(*grid);
    const float left = fixtureEffect(2, fixtureEffect(0, 0.3f, 1.0f), amount2) * gain;
    const float right = fixtureEffect(2, fixtureEffect(0, -0.2f, 1.0f), amount2) * gain;
    for (int32_t j = 0; j < 80; ++j) {
        EXPECT_EQ(block.outLeft[j], left);
        EXPECT_EQ(block.outRight[j], right);
    }
}

TEST(GridProcess, RampsTravelTheFullRangeInTwentyFiveMilliseconds) {
    struct Case {
        float fromMix;
        float toMix;
    };
    for (const Case c : {Case{0.0f, 100.0f}, Case{100.0f, 0.0f}}) {
        SCOPED_TRACE(c.toMix);
        auto grid = makeGrid(44100.0);
        selectSingle(*grid, 0, c.fromMix);
        StereoBlock settle(64);
        settle.run(*grid);
        grid->requestReset();
        settle.run(*grid);
        selectSingle(*grid, 0, c.toMix);
        grid->clearLog();

        StereoBlock block(64 * 20);
        block.run(*grid);
        const std::vector<HookCall> runs = runsOf(*grid, 0);
        ASSERT_GE(runs.size(), 18u);
        const float perChunk = 64.0f / (44100.0f * 0.025f);
        const float from = c.fromMix * 0.01f;
        const float to = c.toMix * 0.01f;
        for (std::size_t i = 0; i < 17; ++i) {
            const float travelled = std::fabs(runs[i].lastAmount - from);
            EXPECT_NEAR(travelled, perChunk * static_cast<float>(i + 1), 1e-5f) << i;
            EXPECT_NE(runs[i].lastAmount, to) << "reached too early in chunk " << i + 1;
        }
        EXPECT_EQ(runs[17].lastAmount, to) << "the 18th chunk reaches the target";
        EXPECT_NEAR(std::fabs(runs[0].firstAmount - from), perChunk / 64.0f, 1e-6f);
    }
}

// The block's targets are kept while the parameters they come from keep their values: a
// change of any of them between blocks still takes every amount to its new target.
TEST(GridProcess, TargetsFollowEveryParameterTheyComeFrom) {
    struct Case {
        const char* name;
        bool linked; // the mode before the change
        int32_t index;
        float plain;
    };
    const Case cases[] = {
        {"mix", false, FxGrid::kMixParam, 20.0f},
        {"effect", false, FxGrid::kEffectParam, 7.0f},
        {"mode to Link", false, FxGrid::kModeParam, 1.0f},
        {"an amount in Single", false, FxGrid::kFirstAmountParam + 3, 90.0f},
        {"an amount in Link", true, FxGrid::kFirstAmountParam + 4, 10.0f},
        {"an unused mix in Link", true, FxGrid::kMixParam, 20.0f},
        {"mode to Single", true, FxGrid::kModeParam, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto grid = makeGrid(44100.0);
        selectSingle(*grid, 3, 60.0f);
        grid->setPlain(FxGrid::kFirstAmountParam + 0, 30.0f);
        grid->setPlain(FxGrid::kFirstAmountParam + 4, 80.0f);
        grid->setPlain(FxGrid::kModeParam, c.linked ? 1.0f : 0.0f);
        StereoBlock block(64 * 20, 0.25f, -0.25f);
        block.run(*grid);
        grid->setPlain(c.index, c.plain);
        block.run(*grid);
        for (int32_t k = 0; k < FxGrid::kNumEffects; ++k) {
            EXPECT_EQ(grid->currentAmount[k], grid->targetAmount(k)) << k;
        }
    }
}

// The grid keeps its targets and gain between blocks until the core reports a change, so
// every way of changing a value must reach them: each case changes what the targets or the
// gain come from, and the next block must ramp to the new ones.
TEST(GridProcess, TargetsFollowEveryWayAValueChanges) {
    struct Case {
        const char* name;
        std::function<void(FixtureGrid&)> change;
    };
    const Case cases[] = {
        {"normalized mix", [](FixtureGrid& g) { g.setParameter(FxGrid::kMixParam, 0.2f); }},
        {"plain output", [](FixtureGrid& g) { g.setPlain(FxGrid::kOutputParam, 6.0f); }},
        {"mix modulated", [](FixtureGrid& g) { g.setModulation(FxGrid::kMixParam, -30.0f); }},
        {"output modulated", [](FixtureGrid& g) { g.setModulation(FxGrid::kOutputParam, 3.0f); }},
        {"program",
         [](FixtureGrid& g) {
             std::vector<float> values(static_cast<std::size_t>(g.parameterCount()), 0.0f);
             values[FxGrid::kOutputParam] = -6.0f;
             values[FxGrid::kEffectParam] = 5.0f;
             values[FxGrid::kMixParam] = 80.0f;
             g.addProgram("changed", values);
             g.setProgram(g.programCount() - 1);
         }},
        {"state chunk",
         [](FixtureGrid& g) {
             FixtureGrid other;
             selectSingle(other, 9, 40.0f);
             other.setPlain(FxGrid::kOutputParam, -3.0f);
             const std::vector<uint8_t> state = other.getChunk();
             ASSERT_TRUE(g.setChunk(state.data(), state.size()));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto grid = makeGrid(44100.0);
        selectSingle(*grid, 3, 60.0f);
        StereoBlock block(64 * 20, 0.25f, -0.25f);
        block.run(*grid);
        const float targetBefore[2] = {grid->targetAmount(3), gainTarget(*grid)};
        c.change(*grid);
        const float targetAfter[2] = {grid->targetAmount(3), gainTarget(*grid)};
        ASSERT_TRUE(targetAfter[0] != targetBefore[0] || targetAfter[1] != targetBefore[1]);
        block.run(*grid);
        for (int32_t k = 0; k < FxGrid::kNumEffects; ++k) {
            EXPECT_EQ(grid->currentAmount[k], grid->targetAmount(k)) << k;
        }
        EXPECT_EQ(grid->lastGainTarget, targetAfter[1]);
    }
}

TEST(GridProcess, TailsRunWithZeroAmountThenReset) {
    struct Case {
        const char* name;
        double rate;
        int32_t effect;
        float tailSeconds;
        int32_t counter;
        int32_t tailChunks;
    };
    const std::vector<Case> cases = {
        {"default tail at 44100", 44100.0, 0, 0.05f, 2205, 35},
        {"0.12 s tail at 44100", 44100.0, 12, 0.12f, 5292, 83},
        {"default tail at 48000", 48000.0, 5, 0.05f, 2400, 38},
        {"no tail", 44100.0, 3, 0.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto grid = makeGrid(c.rate);
        grid->tailSeconds[c.effect] = c.tailSeconds;
        selectSingle(*grid, c.effect, 100.0f);
        StereoBlock block(64, 0.1f, 0.1f);
        block.run(*grid);
        EXPECT_EQ(grid->tailCounter[c.effect], c.counter);

        grid->setPlain(FxGrid::kMixParam, 0.0f);
        int32_t rampChunks = 0;
        while (grid->currentAmount[c.effect] != 0.0f) {
            block.run(*grid);
            ++rampChunks;
            ASSERT_LT(rampChunks, 100);
        }
        EXPECT_EQ(grid->tailCounter[c.effect], c.counter) << "reloaded by the last ramp chunk";

        grid->clearLog();
        for (int32_t i = 0; i < c.tailChunks + 5; ++i) {
            block.run(*grid);
        }
        const std::vector<HookCall> tail = runsOf(*grid, c.effect);
        ASSERT_EQ(static_cast<int32_t>(tail.size()), c.tailChunks);
        for (const HookCall& call : tail) {
            EXPECT_EQ(call.firstAmount, 0.0f);
            EXPECT_EQ(call.lastAmount, 0.0f);
        }
        EXPECT_EQ(grid->resets[c.effect], 1);
        EXPECT_FALSE(grid->effectActive[c.effect]);
        for (int32_t i = 0; i < grid->logSize; ++i) {
            if (grid->calls[i].hook == Hook::ResetEffect) {
                EXPECT_EQ(i, c.tailChunks * 2 + 1)
                    << "reset in the chunk after the last tail chunk, after its beginBlock";
            }
        }
    }
}

TEST(GridProcess, ResetJumpsAmountsAndGainToTheirTargets) {
    auto grid = makeGrid();
    StereoBlock block(64, 0.5f, 0.5f);
    block.run(*grid);

    grid->setPlain(FxGrid::kOutputParam, -24.0f);
    grid->setPlain(FxGrid::kModeParam, 1.0f);
    grid->setPlain(FxGrid::kFirstAmountParam + 4, 70.0f);
    grid->freeRunPosition = 3.0;
    grid->clearLog();
    grid->reset();

    EXPECT_EQ(grid->outputGain, std::pow(10.0f, -1.2f));
    EXPECT_EQ(grid->freeRunPosition, 0.0);
    for (int32_t k = 0; k < FxGrid::kNumEffects; ++k) {
        EXPECT_EQ(grid->currentAmount[k], k == 4 ? 0.7f : 0.0f) << k;
        EXPECT_EQ(grid->effectActive[k], k == 4) << k;
        EXPECT_EQ(grid->tailCounter[k], 0) << k;
    }
    ASSERT_EQ(grid->logSize, FxGrid::kNumEffects + 1);
    for (int32_t k = 0; k < FxGrid::kNumEffects; ++k) {
        EXPECT_EQ(grid->calls[k].hook, Hook::ResetEffect);
        EXPECT_EQ(grid->calls[k].index, k);
    }
    EXPECT_EQ(grid->calls[FxGrid::kNumEffects].hook, Hook::AfterReset);

    grid->clearLog();
    block.run(*grid);
    const float expected = fixtureEffect(4, 0.5f, 0.7f) * std::pow(10.0f, -1.2f);
    EXPECT_EQ(block.outLeft[0], expected) << "no fade after a reset";
    EXPECT_EQ(runsOf(*grid, 4).front().firstAmount, 0.7f);
}

TEST(GridProcess, OutputGainIsSmoothedPerSample) {
    auto grid = makeGrid();
    makeIdle(*grid);
    StereoBlock block(64, 0.5f, 0.5f);
    block.run(*grid);
    ASSERT_EQ(grid->outputGain, 1.0f)
        << "the step to 0.6666667 is below one unit in the last place";
    grid->setPlain(FxGrid::kOutputParam, -6.0f);
    block.run(*grid);
    const float target = gainTarget(*grid);
    float gain = 1.0f;
    for (int32_t j = 0; j < 64; ++j) {
        gain = gain + grid->gainSmoothing * (target - gain);
        EXPECT_EQ(block.outLeft[j], 0.5f * gain) << j;
    }
    EXPECT_EQ(grid->outputGain, gain);
}

TEST(GridProcess, PrepareFallsBackToFortyFourOneOutsideTheSupportedRates) {
    struct Case {
        double requested;
        float rate;
    };
    const std::vector<Case> cases = {
        {4000.0, 44100.0f},
        {7999.5, 44100.0f},
        {8000.0, 8000.0f},
        {48000.0, 48000.0f},
        {384000.0, 384000.0f},
        {384000.5, 44100.0f},
        {-44100.0, 44100.0f},
        {0.0, 44100.0f},
        {std::numeric_limits<double>::quiet_NaN(), 44100.0f},
        {std::numeric_limits<double>::infinity(), 44100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        auto grid = makeGrid(c.requested);
        grid->currentAmount[3] = 0.25f;
        grid->outputGain = 0.5f;
        grid->freeRunPosition = 2.0;
        grid->ensurePrepared();
        EXPECT_EQ(grid->effectContext.sampleRate, c.rate);
        EXPECT_EQ(grid->rampStep, 1.0f / (c.rate * 0.025f));
        EXPECT_EQ(grid->gainSmoothing, 1.0f - std::exp(-1.0f / (c.rate * 0.02f)));
        ASSERT_EQ(grid->logSize, 1);
        EXPECT_EQ(grid->calls[0].hook, Hook::PrepareEffects);
        EXPECT_EQ(grid->currentAmount[3], 0.25f);
        EXPECT_EQ(grid->outputGain, 0.5f);
        EXPECT_EQ(grid->freeRunPosition, 2.0);

        StereoBlock block(64);
        block.run(*grid);
        EXPECT_EQ(grid->tailCounter[0], static_cast<int32_t>(0.05f * c.rate));
    }
    auto grid = makeGrid(4000.0);
    StereoBlock block(64);
    block.run(*grid);
    EXPECT_EQ(grid->tailCounter[0], 2205);
    EXPECT_EQ(grid->rampStep, 1.0f / (44100.0f * 0.025f));
}

TEST(GridProcess, TempoFallsBackToOneTwentyWhenInvalid) {
    struct Case {
        bool valid;
        double tempo;
        double expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {true, 90.0, 90.0},
        {false, 90.0, 120.0},
        {true, 1.0, 120.0},
        {true, 0.5, 120.0},
        {true, -140.0, 120.0},
        {true, 1.5, 1.5},
        {true, std::numeric_limits<double>::quiet_NaN(), 120.0},
        {true, inf, 120.0},
        {true, -inf, 120.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tempo);
        auto grid = makeGrid();
        grid->prepare(48000.0, 64);
        StereoBlock block(10);
        plx::ProcessContext context = contextFor(block.in(), block.out(), 10);
        context.transport.tempoValid = c.valid;
        context.transport.tempo = c.tempo;
        grid->process(context);
        const double expected = c.expected / (48000.0 * 60.0);
        EXPECT_EQ(grid->effectContext.beatsPerSample, expected);
        ASSERT_EQ(grid->calls[1].hook, Hook::BeginBlock);
        EXPECT_EQ(grid->calls[1].beatsPerSample, expected) << "known before beginBlock";
    }
}

TEST(GridProcess, PositionFollowsTheHostOrRunsFree) {
    auto grid = makeGrid();
    grid->prepare(44100.0, 128);
    const double bps = 120.0 / (44100.0 * 60.0);
    StereoBlock block(100);
    plx::ProcessContext context = contextFor(block.in(), block.out(), 100);

    grid->process(context);
    std::vector<HookCall> runs = runsOf(*grid, 0);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].chunkPosition, 0.0);
    EXPECT_EQ(runs[1].chunkPosition, bps * 64.0);
    EXPECT_EQ(grid->freeRunPosition, bps * 64.0 + bps * 36.0);

    grid->clearLog();
    grid->process(context);
    EXPECT_EQ(grid->calls[0].chunkPosition, bps * 64.0) << "beginBlock sees the last chunk";
    const double secondStart = bps * 64.0 + bps * 36.0;
    EXPECT_EQ(runsOf(*grid, 0)[0].chunkPosition, secondStart);

    context.transport.playing = true;
    context.transport.ppqPositionValid = true;
    context.transport.ppqPosition = 8.0;
    const double freeRun = grid->freeRunPosition;
    grid->clearLog();
    grid->process(context);
    runs = runsOf(*grid, 0);
    EXPECT_EQ(runs[0].chunkPosition, 8.0);
    EXPECT_EQ(runs[1].chunkPosition, 8.0 + bps * 64.0);
    EXPECT_EQ(grid->freeRunPosition, freeRun) << "left alone while the host gives a position";

    context.transport.playing = false;
    grid->clearLog();
    grid->process(context);
    EXPECT_EQ(runsOf(*grid, 0)[0].chunkPosition, freeRun) << "continues its own count";

    grid->reset();
    grid->clearLog();
    grid->process(context);
    EXPECT_EQ(runsOf(*grid, 0)[0].chunkPosition, 0.0);
}

TEST(GridProcess, AbsurdHostPositionsAreHandled) {
    struct Case {
        double ppq;
        bool used;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {std::numeric_limits<double>::quiet_NaN(), false},
        {inf, false},
        {-inf, false},
        {1e300, true},
        {-1e300, true},
        {-3.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ppq);
        auto grid = makeGrid();
        grid->prepare(44100.0, 128);
        grid->freeRunPosition = 5.0;
        StereoBlock block(100, 0.5f, 0.5f);
        plx::ProcessContext context = contextFor(block.in(), block.out(), 100);
        context.transport.playing = true;
        context.transport.ppqPositionValid = true;
        context.transport.ppqPosition = c.ppq;
        grid->process(context);
        const std::vector<HookCall> runs = runsOf(*grid, 0);
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[0].chunkPosition, c.used ? c.ppq : 5.0);
        EXPECT_TRUE(std::isfinite(runs[1].chunkPosition));
        EXPECT_EQ(grid->freeRunPosition == 5.0, c.used);
        EXPECT_TRUE(std::isfinite(block.outLeft[99]));
    }
}

TEST(GridProcess, LimiterShapesTheOutputOfAnIdleGrid) {
    const std::vector<float> inputs = {0.5f, 1.0f, 2.0f, -2.0f, kNaN, kInf, -kInf, 0.0f};
    auto grid = makeGrid();
    makeIdle(*grid);
    StereoBlock block(static_cast<int32_t>(inputs.size()));
    block.inLeft = inputs;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        block.inRight[i] = -inputs[i];
    }
    block.run(*grid);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(inputs[i]);
        EXPECT_EQ(block.outLeft[i], limitOutput(inputs[i]));
        EXPECT_EQ(block.outRight[i], limitOutput(-inputs[i]));
    }
    EXPECT_EQ(block.outLeft[0], 0.5f);
    EXPECT_NEAR(block.outLeft[1], 0.98808f, 1e-5f);
    EXPECT_EQ(block.outLeft[2], 1.0f);
    EXPECT_EQ(block.outLeft[3], -1.0f);
    EXPECT_EQ(block.outLeft[4], 0.0f);
    EXPECT_EQ(block.outLeft[5], 0.0f);
}

TEST(GridProcess, NonFiniteEffectOutputIsWrittenAsSilence) {
    auto grid = makeGrid();
    makeIdle(*grid);
    grid->setPlain(FxGrid::kOutputParam, 12.0f);
    grid->requestReset();
    StereoBlock block(4);
    block.inLeft = {3e38f, -3e38f, kNaN, 1e-3f};
    block.inRight = block.inLeft;
    block.run(*grid);
    EXPECT_EQ(block.outLeft[0], 0.0f) << "overflows to infinity after the gain";
    EXPECT_EQ(block.outLeft[1], 0.0f);
    EXPECT_EQ(block.outLeft[2], 0.0f);
    EXPECT_FLOAT_EQ(block.outLeft[3], 1e-3f * std::pow(10.0f, 0.6f));
}

// The buffer layouts hosts use, each with the first effect at full amount so that a silent
// input shows as the effect's offset.
TEST(GridProcess, BufferLayouts) {
    const float unity = std::pow(10.0f, 0.05f * FixtureGrid().plainValue(FxGrid::kOutputParam));
    const float offset = fixtureEffect(0, 0.0f, 1.0f) * unity;
    struct Case {
        const char* name;
        bool nullInputArray;
        bool nullLeftInput;
        bool nullLeftOutput;
        int32_t numInputs;
        int32_t numOutputs;
        bool inPlace;
        float expectedLeft; // NaN: must stay untouched
        float expectedRight;
    };
    const float untouched = kNaN;
    const float left = fixtureEffect(0, 0.3f, 1.0f) * unity;
    const float right = fixtureEffect(0, 0.6f, 1.0f) * unity;
    const std::vector<Case> cases = {
        {"stereo", false, false, false, 2, 2, false, left, right},
        {"in place", false, false, false, 2, 2, true, left, right},
        {"null input array", true, false, false, 2, 2, false, offset, offset},
        {"null left input", false, true, false, 2, 2, false, offset, right},
        {"null left output", false, false, true, 2, 2, false, untouched, right},
        {"one input channel", false, false, false, 1, 2, false, left, left},
        {"one output channel gets the right result", false, false, false, 2, 1, false, right,
         untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto grid = makeGrid();
        grid->setPlain(FxGrid::kModeParam, 1.0f);
        grid->setPlain(FxGrid::kFirstAmountParam, 100.0f);
        grid->prepare(44100.0, 128);
        grid->reset();
        StereoBlock block(70, 0.3f, 0.6f);
        block.outLeft.assign(70, -7.0f);
        block.outRight.assign(70, -7.0f);
        float* inputs[2] = {c.nullLeftInput ? nullptr : block.inLeft.data(), block.inRight.data()};
        float* outputs[2] = {c.nullLeftOutput ? nullptr : block.outLeft.data(),
                             block.outRight.data()};
        if (c.inPlace) {
            outputs[0] = inputs[0];
            outputs[1] = inputs[1];
        }
        const plx::ProcessContext context =
            contextFor(c.nullInputArray ? nullptr : inputs, outputs, 70, c.numInputs, c.numOutputs);
        grid->process(context);
        const std::vector<float>& outLeft = c.inPlace ? block.inLeft : block.outLeft;
        const std::vector<float>& outRight = c.inPlace ? block.inRight : block.outRight;
        for (int32_t j = 0; j < 70; ++j) {
            EXPECT_EQ(outLeft[j], std::isnan(c.expectedLeft) ? -7.0f : c.expectedLeft) << j;
            EXPECT_EQ(outRight[j], std::isnan(c.expectedRight) ? -7.0f : c.expectedRight) << j;
        }
        (void)untouched;
    }
    auto grid = makeGrid();
    grid->prepare(44100.0, 128);
    const plx::ProcessContext noOutputs = contextFor(nullptr, nullptr, 100);
    grid->process(noOutputs);
    EXPECT_EQ(grid->runs[0], 2) << "the chain still runs without outputs";
}

TEST(GridProcess, NoOutputSampleExceedsFullScale) {
    auto grid = makeGrid();
    grid->setPlain(FxGrid::kOutputParam, 12.0f);
    grid->setPlain(FxGrid::kModeParam, 1.0f);
    for (int32_t k = 0; k < FxGrid::kNumEffects; ++k) {
        grid->setPlain(FxGrid::kFirstAmountParam + k, static_cast<float>(k * 6));
    }
    StereoBlock block(4096);
    uint32_t seed = 12345u;
    for (int32_t j = 0; j < 4096; ++j) {
        seed = seed * 1664525u + 1013904223u;
        const float unit = static_cast<float>(seed >> 8) / 16777216.0f;
        block.inLeft[static_cast<std::size_t>(j)] = (unit - 0.5f) * 40.0f;
        block.inRight[static_cast<std::size_t>(j)] = (0.5f - unit) * 4e5f;
    }
    block.run(*grid);
    for (int32_t j = 0; j < 4096; ++j) {
        EXPECT_LE(std::fabs(block.outLeft[static_cast<std::size_t>(j)]), 1.0f);
        EXPECT_LE(std::fabs(block.outRight[static_cast<std::size_t>(j)]), 1.0f);
    }
}

} // namespace
} // namespace grid_test
