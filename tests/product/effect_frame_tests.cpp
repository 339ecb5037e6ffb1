#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "product/kravlon.h"
#include "tests/product/product_fixture.h"

namespace {

constexpr int32_t kChunk = FxGrid::kChunkSize;
constexpr double kTwoPi = 6.283185307179586;

// A loud stereo test signal with different content per channel: two partials and a little
// deterministic noise on each side.
struct StereoSignal {
    std::vector<float> left;
    std::vector<float> right;
};

StereoSignal loudSignal(int32_t length, float level) {
    StereoSignal signal;
    uint32_t noise = 0x2545F491u;
    for (int32_t n = 0; n < length; ++n) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        const double hiss = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.1;
        const double t = static_cast<double>(n) / 44100.0;
        signal.left.push_back(
            static_cast<float>(level * (0.7 * std::sin(kTwoPi * 110.0 * t) +
                                        0.25 * std::sin(kTwoPi * 1700.0 * t) + hiss)));
        signal.right.push_back(
            static_cast<float>(level * (0.6 * std::sin(kTwoPi * 165.0 * t + 1.0) +
                                        0.3 * std::sin(kTwoPi * 2500.0 * t) - hiss)));
    }
    return signal;
}

// Runs `signal` through the frame of one effect in chunks of 64 at a constant amount.
void runChunks(Kravlon& product, int32_t effect, StereoSignal& signal, float amount) {
    const int32_t length = static_cast<int32_t>(signal.left.size());
    const std::vector<float> amounts(kChunk, amount);
    for (int32_t offset = 0; offset < length; offset += kChunk) {
        const int32_t n = std::min(kChunk, length - offset);
        product.processEffect(effect, &signal.left[offset], &signal.right[offset], amounts.data(),
                              n);
    }
}

double rmsDifference(const std::vector<float>& a, const std::vector<float>& b) {
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    return std::sqrt(sum / static_cast<double>(a.size()));
}

TEST(EffectFrame, ZeroAmountsPassEveryEffectExactly) {
    for (int32_t effect = 0; effect < FxGrid::kNumEffects; ++effect) {
        auto product = makePreparedProduct();
        StereoSignal signal = loudSignal(1024, 0.9f);
        const StereoSignal input = signal;
        runChunks(*product, effect, signal, 0.0f);
        EXPECT_EQ(0, std::memcmp(input.left.data(), signal.left.data(), 1024 * sizeof(float)))
            << effect;
        EXPECT_EQ(0, std::memcmp(input.right.data(), signal.right.data(), 1024 * sizeof(float)))
            << effect;
        // The algorithm and the followers kept running underneath.
        EXPECT_GT(product->frameStates[effect].inputEnvelope, 0.0f) << effect;
        EXPECT_NE(1.0f, product->frameStates[effect].autoGain) << effect;
    }
}

TEST(EffectFrame, NothingHappensForEmptyChunksOrUnknownEffects) {
    auto product = makePreparedProduct();
    float left[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    float right[4] = {-0.1f, -0.2f, -0.3f, -0.4f};
    const float amounts[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const FrameState before = product->frameStates[2];
    const TubeState tubeBefore = stateOf<TubeEffect>(product->effectStates);
    product->processEffect(slotOf(Effect::Tube), left, right, amounts, 0);
    product->processEffect(slotOf(Effect::Tube), left, right, amounts, -5);
    product->processEffect(-1, left, right, amounts, 4);
    product->processEffect(kEffectCount, left, right, amounts, 4);
    EXPECT_EQ(0, std::memcmp(&before, &product->frameStates[2], sizeof(FrameState)));
    EXPECT_EQ(0, std::memcmp(&tubeBefore, &stateOf<TubeEffect>(product->effectStates),
                             sizeof(TubeState)));
    EXPECT_EQ(0.1f, left[0]);
    EXPECT_EQ(-0.4f, right[3]);
}

// From amount 0.5 on there is no dry part: each output is the algorithm's sample times the
// make-up gain of that sample. A twin product runs the algorithm alone on the same input.
TEST(EffectFrame, FullBlendIsProcessedTimesAutoGain) {
    for (int32_t effect = 0; effect < FxGrid::kNumEffects; ++effect) {
        for (float amount : {0.5f, 0.8f}) {
            auto framed = makePreparedProduct();
            auto twin = makePreparedProduct();
            const StereoSignal signal = loudSignal(512, 0.7f);
            twin->updateCoefficients(
                effectAt(effect), static_cast<float>(static_cast<int32_t>(amount * 40.0f)) / 40.0f);
            for (size_t i = 0; i < signal.left.size(); ++i) {
                float left = signal.left[i];
                float right = signal.right[i];
                framed->processEffect(effect, &left, &right, &amount, 1);
                float wetL = signal.left[i];
                float wetR = signal.right[i];
                twin->processSample(effectAt(effect), wetL, wetR, 0, amount);
                // The blend rounds twice around the dry sample: allow one unit of the larger
                // of the two, far below any dry part that leaked through.
                const float gain = framed->frameStates[effect].autoGain;
                const float gainedL = wetL * gain;
                const float gainedR = wetR * gain;
                ASSERT_NEAR(gainedL, left,
                            1.2e-7f * (std::fabs(gainedL) + std::fabs(signal.left[i])))
                    << effect << " a " << amount << " at " << i;
                ASSERT_NEAR(gainedR, right,
                            1.2e-7f * (std::fabs(gainedR) + std::fabs(signal.right[i])))
                    << effect << " a " << amount << " at " << i;
            }
        }
    }
}

// The coefficients follow the last amount of the chunk, truncated to a step of 1/40.
TEST(EffectFrame, CoefficientStepFromTheLastAmount) {
    struct Case {
        float first;
        float last;
        int32_t step;
    };
    const Case cases[] = {
        {0.3f, 0.62f, 24}, {0.0f, 0.0249f, 0}, {1.0f, 1.0f, 40},   {0.5f, 0.025f, 1},
        {0.0f, 0.5f, 20},  {0.9f, 0.0f, 0},    {0.0f, 0.999f, 39},
    };
    for (const Case& c : cases) {
        auto product = makePreparedProduct();
        float amounts[kChunk];
        float left[kChunk] = {};
        float right[kChunk] = {};
        for (int32_t j = 0; j < kChunk; ++j) {
            amounts[j] = c.first + (c.last - c.first) * static_cast<float>(j) / (kChunk - 1);
        }
        amounts[kChunk - 1] = c.last;
        product->processEffect(slotOf(Effect::Purr808), left, right, amounts, kChunk);
        EXPECT_EQ(c.step, product->frameStates[slotOf(Effect::Purr808)].coeffStep) << c.last;
        const Purr808State& state = stateOf<Purr808Effect>(product->effectStates);
        auto reference = makePreparedProduct();
        reference->updateCoefficients(Effect::Purr808, static_cast<float>(c.step) / 40.0f);
        const Purr808State& expected = stateOf<Purr808Effect>(reference->effectStates);
        EXPECT_EQ(expected.postFilterLeft.b0, state.postFilterLeft.b0) << c.last;
        EXPECT_EQ(expected.postFilterRight.a1, state.postFilterRight.a1) << c.last;
    }
}

// Amounts a host can never produce still give a defined step inside 0..40.
TEST(EffectFrame, CoefficientStepOfOutOfRangeAmounts) {
    struct Case {
        float amount;
        int32_t step;
    };
    const Case cases[] = {{-0.5f, 0}, {std::nanf(""), 0}, {3.0f, 40}, {1e30f, 40}};
    for (const Case& c : cases) {
        auto product = makePreparedProduct();
        float left = 0.0f;
        float right = 0.0f;
        product->processEffect(slotOf(Effect::Tape), &left, &right, &c.amount, 1);
        EXPECT_EQ(c.step, product->frameStates[3].coeffStep) << c.amount;
    }
}

// A design runs only when the step changes, and again after a reset. Observed through a
// coefficient overwritten between chunks: a redesign restores it.
TEST(EffectFrame, CoefficientsAreRecomputedOnlyOnAStepChangeOrAfterReset) {
    auto product = makePreparedProduct();
    BitcrushState& state = stateOf<BitcrushEffect>(product->effectStates);
    const FrameState& frame = product->frameStates[slotOf(Effect::Bitcrush)];
    float left[kChunk] = {};
    float right[kChunk] = {};
    float amounts[kChunk];
    std::fill(amounts, amounts + kChunk, 0.4f);

    product->processEffect(slotOf(Effect::Bitcrush), left, right, amounts, kChunk);
    const float designed = state.postFilterLeft.b0;
    ASSERT_EQ(16, frame.coeffStep);

    state.postFilterLeft.b0 = 0.0f;
    amounts[kChunk - 1] = 0.41f; // still step 16
    product->processEffect(slotOf(Effect::Bitcrush), left, right, amounts, kChunk);
    EXPECT_EQ(0.0f, state.postFilterLeft.b0);

    product->resetEffect(Effect::Bitcrush);
    product->processEffect(slotOf(Effect::Bitcrush), left, right, amounts, kChunk);
    EXPECT_EQ(designed, state.postFilterLeft.b0);

    amounts[kChunk - 1] = 0.425f; // step 17
    state.postFilterLeft.b0 = 0.0f;
    product->processEffect(slotOf(Effect::Bitcrush), left, right, amounts, kChunk);
    EXPECT_NE(0.0f, state.postFilterLeft.b0);
    EXPECT_EQ(17, frame.coeffStep);
}

// In silence both followers reach exact zeros and the gain settles at 0.92, for every effect
// at zero amount (its tail).
TEST(EffectFrame, SilenceDrivesAutoGainTowards092) {
    for (int32_t effect = 0; effect < FxGrid::kNumEffects; ++effect) {
        auto product = makePreparedProduct();
        StereoSignal silence{std::vector<float>(8192, 0.0f), std::vector<float>(8192, 0.0f)};
        runChunks(*product, effect, silence, 0.0f);
        const FrameState& state = product->frameStates[effect];
        EXPECT_EQ(0.0f, state.inputEnvelope) << effect;
        EXPECT_EQ(0.0f, state.outputEnvelope) << effect;
        // 0.92 + 0.08 (1 - 0.0015)^8192, until a step of 0.0015 of the distance falls below
        // half a unit of the gain and it stands still, about 2e-5 above.
        EXPECT_NEAR(0.92f, state.autoGain, 3e-5f) << effect;
        EXPECT_GT(state.autoGain, 0.92f) << effect;
    }
}

// The gain stays within 0.08..4: noise on near silence ("Radio Fry") pushes it to the floor,
// a level that "Bitcrush" at eight steps rounds to zero pushes it to the ceiling.
TEST(EffectFrame, AutoGainLimits) {
    struct Case {
        int32_t effect;
        float input;
        float limit;
    };
    const Case cases[] = {{slotOf(Effect::RadioFry), 1e-7f, 0.08f},
                          {slotOf(Effect::Bitcrush), 0.06f, 4.0f}};
    for (const Case& c : cases) {
        auto product = makePreparedProduct();
        const float amount = 1.0f;
        float lowest = 10.0f;
        float highest = 0.0f;
        for (int32_t i = 0; i < 20000; ++i) {
            float left = c.input;
            float right = c.input;
            product->processEffect(c.effect, &left, &right, &amount, 1);
            lowest = std::min(lowest, product->frameStates[c.effect].autoGain);
            highest = std::max(highest, product->frameStates[c.effect].autoGain);
        }
        EXPECT_GE(lowest, 0.08f) << c.effect;
        EXPECT_LE(highest, 4.0f) << c.effect;
        EXPECT_NEAR(c.limit, product->frameStates[c.effect].autoGain, c.limit * 1e-4f) << c.effect;
    }
}

// 30 ms attack: after a step from silence the input follower passes 1 - 1/e of the level
// after about 1323 samples at 44100 Hz; the release is 400 ms.
TEST(EffectFrame, FollowerTimeConstants) {
    auto product = makePreparedProduct();
    const float amount = 0.0f;
    const float level = 0.5f;
    const float threshold = level * 0.63212056f;
    int32_t reached = -1;
    for (int32_t i = 0; i < 4000 && reached < 0; ++i) {
        float left = level;
        float right = -level;
        product->processEffect(slotOf(Effect::SoftClip), &left, &right, &amount, 1);
        if (product->frameStates[0].inputEnvelope >= threshold) {
            reached = i + 1;
        }
    }
    EXPECT_NEAR(1323, reached, 2);

    for (int32_t i = 0; i < 40000; ++i) {
        float left = level;
        float right = level;
        product->processEffect(slotOf(Effect::SoftClip), &left, &right, &amount, 1);
    }
    const float settled = product->frameStates[0].inputEnvelope;
    int32_t released = -1;
    for (int32_t i = 0; i < 40000 && released < 0; ++i) {
        float left = 0.0f;
        float right = 0.0f;
        product->processEffect(slotOf(Effect::SoftClip), &left, &right, &amount, 1);
        if (product->frameStates[0].inputEnvelope <= settled * 0.36787944f) {
            released = i + 1;
        }
    }
    EXPECT_NEAR(17640, released, 3);
}

// Every effect at full amount on a loud signal: audibly different, finite, bounded.
TEST(EffectFrame, EveryEffectChangesALoudSignalAndStaysBounded) {
    for (int32_t effect = 0; effect < FxGrid::kNumEffects; ++effect) {
        auto product = makePreparedProduct();
        const StereoSignal input = loudSignal(8192, 1.0f);
        StereoSignal output = input;
        runChunks(*product, effect, output, 1.0f);
        const double inputLevel =
            rmsDifference(input.left, std::vector<float>(input.left.size(), 0.0f));
        EXPECT_GT(rmsDifference(input.left, output.left), 0.05 * inputLevel) << effect;
        EXPECT_GT(rmsDifference(input.right, output.right), 0.05 * inputLevel) << effect;
        for (size_t i = 0; i < output.left.size(); ++i) {
            ASSERT_TRUE(std::isfinite(output.left[i]) && std::isfinite(output.right[i]))
                << effect << " at " << i;
            ASSERT_LT(std::fabs(output.left[i]), 4.0f) << effect << " at " << i;
            ASSERT_LT(std::fabs(output.right[i]), 4.0f) << effect << " at " << i;
        }
    }
}

// "Radio Fry" is mono; "808 Purr" mixes a mono bass band into both sides; every other effect
// keeps the two channels apart, so the right output does not depend on the left input.
TEST(EffectFrame, ChannelIndependence) {
    for (int32_t effect = 0; effect < FxGrid::kNumEffects; ++effect) {
        auto first = makePreparedProduct();
        auto second = makePreparedProduct();
        const StereoSignal signal = loudSignal(2048, 0.8f);
        const StereoSignal other = loudSignal(2048, 0.3f);
        first->updateCoefficients(effectAt(effect), 1.0f);
        second->updateCoefficients(effectAt(effect), 1.0f);
        bool rightDiffers = false;
        bool outputsEqual = true;
        for (size_t i = 0; i < signal.left.size(); ++i) {
            float l1 = signal.left[i];
            float r1 = signal.right[i];
            float l2 = other.right[i];
            float r2 = signal.right[i];
            first->processSample(effectAt(effect), l1, r1, static_cast<int32_t>(i % 64), 1.0f);
            second->processSample(effectAt(effect), l2, r2, static_cast<int32_t>(i % 64), 1.0f);
            rightDiffers = rightDiffers || r1 != r2;
            outputsEqual = outputsEqual && l1 == r1;
        }
        const bool mixesChannels =
            effectAt(effect) == Effect::Purr808 || effectAt(effect) == Effect::RadioFry;
        EXPECT_EQ(mixesChannels, rightDiffers) << effect;
        EXPECT_EQ(effectAt(effect) == Effect::RadioFry, outputsEqual) << effect;
    }
}

// Channels that share one array are processed like two equal channels, the right one written
// last; amounts that share memory with a channel are read before that sample is written.
// Checked bit for bit against the same chunks through separate arrays, ramps included.
TEST(EffectFrame, SharedArraysProcessLikeSeparateOnes) {
    const StereoSignal signal = loudSignal(4 * kChunk, 0.8f);
    std::vector<float> ramp(kChunk);
    for (int32_t j = 0; j < kChunk; ++j) {
        ramp[j] = 0.01f * static_cast<float>(j + 1);
    }
    for (int32_t effect = 0; effect < FxGrid::kNumEffects; ++effect) {
        SCOPED_TRACE(effect);
        auto shared = makePreparedProduct();
        auto separate = makePreparedProduct();
        for (int32_t offset = 0; offset < 4 * kChunk; offset += kChunk) {
            const bool ramping = offset == 0;
            std::vector<float> one(signal.left.begin() + offset,
                                   signal.left.begin() + offset + kChunk);
            std::vector<float> left = one;
            std::vector<float> right = one;
            const std::vector<float> amounts = ramping ? ramp : std::vector<float>(kChunk, 0.9f);
            shared->processEffect(effect, one.data(), one.data(), amounts.data(), kChunk);
            separate->processEffect(effect, left.data(), right.data(), amounts.data(), kChunk);
            for (int32_t j = 0; j < kChunk; ++j) {
                ASSERT_EQ(0, std::memcmp(&one[j], &right[j], sizeof(float))) << offset + j;
            }
        }
        // Amounts inside the left channel: each sample's amount is read before it is written.
        std::vector<float> left(signal.left.begin(), signal.left.begin() + kChunk);
        std::vector<float> right(signal.right.begin(), signal.right.begin() + kChunk);
        for (float& x : left) {
            x = std::fabs(x);
        }
        std::vector<float> separateLeft = left;
        std::vector<float> separateRight = right;
        const std::vector<float> amounts = left;
        shared->processEffect(effect, left.data(), right.data(), left.data(), kChunk);
        separate->processEffect(effect, separateLeft.data(), separateRight.data(), amounts.data(),
                                kChunk);
        EXPECT_EQ(0, std::memcmp(left.data(), separateLeft.data(), sizeof(float) * kChunk));
        EXPECT_EQ(0, std::memcmp(right.data(), separateRight.data(), sizeof(float) * kChunk));
    }
}

// A non-finite input sample must not silence the effect for good: the chunk that carried it
// comes out as computed, the next chunks are clean again.
TEST(EffectFrame, RecoversFromANonFiniteInput) {
    for (float bad : {std::nanf(""), INFINITY, -INFINITY}) {
        for (int32_t effect = 0; effect < FxGrid::kNumEffects; ++effect) {
            auto product = makePreparedProduct();
            StereoSignal signal = loudSignal(64 * 40, 0.5f);
            signal.left[70] = bad;
            runChunks(*product, effect, signal, 0.7f);
            const FrameState& state = product->frameStates[effect];
            EXPECT_TRUE(std::isfinite(state.autoGain)) << effect << " " << bad;
            EXPECT_TRUE(std::isfinite(state.inputEnvelope)) << effect << " " << bad;
            for (size_t i = 64 * 2; i < signal.left.size(); ++i) {
                ASSERT_TRUE(std::isfinite(signal.left[i]) && std::isfinite(signal.right[i]))
                    << effect << " " << bad << " at " << i;
            }
        }
    }
}

// A chunk far beyond any real signal would hold the followers, and with them the make-up gain
// at a limit, for many seconds: the effect is reset and from the next chunk on sounds exactly
// like one reset in place of that chunk. Hot but real signals are processed as they are.
TEST(EffectFrame, AHugeChunkResetsTheEffectAHotOneDoesNot) {
    struct Case {
        float level;
        bool reset;
    };
    const Case cases[] = {{1e30f, true}, {1e10f, true}, {1000.0f, false}, {10.0f, false}};
    for (const Case& c : cases) {
        for (int32_t effect = 0; effect < FxGrid::kNumEffects; ++effect) {
            auto product = makePreparedProduct();
            auto twin = makePreparedProduct();
            StereoSignal lead = loudSignal(kChunk * 8, 0.5f);
            StereoSignal twinLead = lead;
            runChunks(*product, effect, lead, 0.7f);
            runChunks(*twin, effect, twinLead, 0.7f);

            StereoSignal burst = loudSignal(kChunk, c.level);
            runChunks(*product, effect, burst, 0.7f);
            StereoSignal stand = loudSignal(kChunk, 0.5f);
            runChunks(*twin, effect, stand, 0.7f);
            twin->resetEffect(effect);
            const FrameState& state = product->frameStates[effect];
            EXPECT_EQ(c.reset, state.coeffStep == -1) << effect << " at " << c.level;
            EXPECT_EQ(c.reset, state.inputEnvelope == 0.0f) << effect << " at " << c.level;

            StereoSignal after = loudSignal(kChunk * 20, 0.5f);
            StereoSignal twinAfter = after;
            runChunks(*product, effect, after, 0.7f);
            runChunks(*twin, effect, twinAfter, 0.7f);
            if (c.reset) {
                EXPECT_EQ(0, std::memcmp(after.left.data(), twinAfter.left.data(),
                                         after.left.size() * sizeof(float)))
                    << effect << " at " << c.level;
                EXPECT_EQ(0, std::memcmp(after.right.data(), twinAfter.right.data(),
                                         after.right.size() * sizeof(float)))
                    << effect << " at " << c.level;
            }
        }
    }
}

} // namespace
