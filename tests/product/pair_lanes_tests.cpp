// The x86_64 forms of the recursions that take the flush of a state off the recursion (the
// followers' raw envelope, the sections, DC blockers and crossover stages of both channels as
// lanes) give the scalar functions' values bit for bit, above, across and below the flush
// threshold, in both code versions.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "product/crossover.h"
#include "product/level_followers.h"
#include "product/pair_lanes.h"
#include "product/signal_primitives.h"

namespace {

uint32_t bitsOf(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// States and levels at and around the flush threshold, with zeros, signs and ordinary sizes.
const std::vector<float> kNearTiny = {0.0f,      -0.0f,  1e-16f,  9.99e-16f, 1e-15f, -1e-15f,
                                      1.01e-15f, 3e-15f, -2e-15f, 1e-12f,    0.25f,  0.9f};

template <bool FmaCode>
void expectRawFollowerIsFollower() {
    for (float raw : kNearTiny) {
        for (float level : kNearTiny) {
            if (level < 0.0f) {
                continue; // levels are magnitudes
            }
            for (float attack : {0.01f, 0.00075f}) {
                const float release = attack * 0.1f;
                EXPECT_EQ(
                    bitsOf(followLevel<FmaCode>(flushFollower(raw), level, attack, release)),
                    bitsOf(flushFollower(followLevelRaw<FmaCode>(raw, level, attack, release))))
                    << "raw " << raw << ", level " << level << ", attack " << attack;
            }
        }
    }
    // A release through the threshold to zero, the raw envelope carried.
    float envelope = 4e-15f;
    float raw = envelope;
    for (int32_t n = 0; n < 3000; ++n) {
        envelope = followLevel<FmaCode>(envelope, 0.0f, 0.01f, 0.001f);
        raw = followLevelRaw<FmaCode>(raw, 0.0f, 0.01f, 0.001f);
        ASSERT_EQ(bitsOf(envelope), bitsOf(flushFollower(raw))) << "sample " << n;
    }
    EXPECT_EQ(0.0f, envelope);
}

TEST(PairLanes, RawFollowerGivesTheFollowersEnvelopes) {
    expectRawFollowerIsFollower<false>();
    expectRawFollowerIsFollower<true>();
}

#if KRAVLON_PAIR_LANES

// An input that decays from a burst to silence, so that the states pass the threshold.
std::vector<float> decayingInput(float scale) {
    std::vector<float> input;
    uint32_t noise = 0x9E3779B9u;
    for (int32_t n = 0; n < 4000; ++n) {
        noise = noise * 1664525u + 1013904223u;
        const float value = static_cast<float>(noise >> 8) / 16777216.0f - 0.5f;
        input.push_back(n < 40 ? value * scale : 0.0f);
    }
    return input;
}

Biquad section(float b0, float b1, float b2, float a1, float a2) {
    Biquad filter;
    filter.b0 = b0;
    filter.b1 = b1;
    filter.b2 = b2;
    filter.a1 = a1;
    filter.a2 = a2;
    return filter;
}

template <bool FmaCode>
void expectBiquadLanesAreBiquadSteps(Biquad left, Biquad right) {
    const std::vector<float> inputLeft = decayingInput(1e-12f);
    const std::vector<float> inputRight = decayingInput(-3e-13f);
    BiquadLanes both(left, right);
    for (size_t n = 0; n < inputLeft.size(); ++n) {
        const lanes::Four y = both.step<FmaCode>(lanes::pairLanes(inputLeft[n], inputRight[n]));
        ASSERT_EQ(bitsOf(biquadStep<FmaCode>(left, inputLeft[n])), bitsOf(y[0])) << "sample " << n;
        ASSERT_EQ(bitsOf(biquadStep<FmaCode>(right, inputRight[n])), bitsOf(y[1]))
            << "sample " << n;
    }
    Biquad storedLeft = left;
    Biquad storedRight = right;
    both.store(storedLeft, storedRight);
    EXPECT_EQ(bitsOf(left.z1), bitsOf(storedLeft.z1));
    EXPECT_EQ(bitsOf(left.z2), bitsOf(storedLeft.z2));
    EXPECT_EQ(bitsOf(right.z1), bitsOf(storedRight.z1));
    EXPECT_EQ(bitsOf(right.z2), bitsOf(storedRight.z2));
    EXPECT_EQ(0.0f, left.z1); // the decay reached the flush
}

TEST(PairLanes, SectionsGiveTheScalarSteps) {
    // A resonant low-pass and a high-pass, their states started just above the threshold.
    Biquad lowPass = section(0.0675f, 0.135f, 0.0675f, -1.4f, 0.67f);
    Biquad highPass = section(0.9908f, -1.9816f, 0.9908f, -1.9815f, 0.9817f);
    lowPass.z1 = 2e-15f;
    lowPass.z2 = -1.5e-15f;
    highPass.z1 = -1.2e-15f;
    highPass.z2 = 1.1e-15f;
    expectBiquadLanesAreBiquadSteps<false>(lowPass, highPass);
    expectBiquadLanesAreBiquadSteps<true>(lowPass, highPass);
    expectBiquadLanesAreBiquadSteps<true>(highPass, lowPass);
}

template <bool FmaCode>
void expectDcBlockLanesAreDcBlocks() {
    DcBlockers state;
    state.dcCoeffLeft = 0.0017f;
    state.dcCoeffRight = 0.02f;
    state.dcStateLeft = 1.3e-15f;
    state.dcStateRight = -1.05e-15f;
    DcBlockLanes both(state);
    const std::vector<float> inputLeft = decayingInput(1e-13f);
    const std::vector<float> inputRight = decayingInput(2e-14f);
    for (size_t n = 0; n < inputLeft.size(); ++n) {
        const lanes::Four y = both.step<FmaCode>(lanes::pairLanes(inputLeft[n], inputRight[n]));
        ASSERT_EQ(bitsOf(dcBlock<FmaCode>(inputLeft[n], state.dcCoeffLeft, state.dcStateLeft)),
                  bitsOf(y[0]))
            << "sample " << n;
        ASSERT_EQ(bitsOf(dcBlock<FmaCode>(inputRight[n], state.dcCoeffRight, state.dcStateRight)),
                  bitsOf(y[1]))
            << "sample " << n;
    }
    DcBlockers stored = state;
    both.store(stored);
    EXPECT_EQ(bitsOf(state.dcStateLeft), bitsOf(stored.dcStateLeft));
    EXPECT_EQ(bitsOf(state.dcStateRight), bitsOf(stored.dcStateRight));
    EXPECT_EQ(0.0f, state.dcStateRight);
}

TEST(PairLanes, DcBlockersGiveTheScalarSteps) {
    expectDcBlockLanesAreDcBlocks<false>();
    expectDcBlockLanesAreDcBlocks<true>();
}

template <bool FmaCode>
void expectCrossoverLanesAreTheSplit() {
    Crossover state;
    state.reset(48000.0f);
    state.lowStage1.ic1 = 1.5e-15f;
    state.highStage2.ic2 = -1.2e-15f;
    Crossover lanesState = state;
    CrossoverLanes both(lanesState);
    const std::vector<float> input = decayingInput(1e-12f);
    for (size_t n = 0; n < input.size(); ++n) {
        float low;
        float high;
        crossoverSplit<FmaCode>(state, input[n], low, high);
        ASSERT_EQ(bitsOf(low), bitsOf(both.low<FmaCode>(input[n]))) << "sample " << n;
    }
    both.store(lanesState);
    for (const auto stage : {&Crossover::lowStage1, &Crossover::lowStage2, &Crossover::highStage1,
                             &Crossover::highStage2}) {
        EXPECT_EQ(bitsOf((state.*stage).ic1), bitsOf((lanesState.*stage).ic1));
        EXPECT_EQ(bitsOf((state.*stage).ic2), bitsOf((lanesState.*stage).ic2));
        EXPECT_EQ(bitsOf((state.*stage).high), bitsOf((lanesState.*stage).high));
    }
}

TEST(PairLanes, CrossoverLanesGiveTheSplit) {
    expectCrossoverLanesAreTheSplit<false>();
    expectCrossoverLanesAreTheSplit<true>();
}

#endif

} // namespace
