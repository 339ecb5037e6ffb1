#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "product/effect_table.h"
#include "tests/product/product_fixture.h"

namespace {

class AlgorithmTest : public ::testing::Test {
protected:
    AlgorithmTest() : product(makePreparedProduct()) {}

    // Runs one sample of an effect with its own state; the right channel carries the input
    // negated unless given.
    float run(Effect effect, float input, float amount, int32_t sampleIndex = 0) {
        float left = input;
        float right = -input;
        product->processSample(effect, left, right, sampleIndex, amount);
        lastRight = right;
        return left;
    }

    // Resets an effect, whose filters have never been designed and so pass everything, and
    // opens its DC blockers (coefficient 0), so that a sample shows the effect's curve alone.
    void curveOnly(Effect effect) {
        product->resetEffect(effect);
        visitSlot(KravlonEffects{}, product->effectStates, slotOf(effect), [](auto, auto& state) {
            if constexpr (std::is_base_of_v<DcBlockers, std::decay_t<decltype(state)>>) {
                state.dcCoeffLeft = 0.0f;
                state.dcCoeffRight = 0.0f;
            }
        });
    }

    std::unique_ptr<Kravlon> product;
    float lastRight = 0.0f;
};

TEST_F(AlgorithmTest, CurvesOfSingleSamples) {
    const struct {
        Effect index;
        float amount;
        float input;
        float expected;
        float tolerance;
    } cases[] = {
        {Effect::SoftClip, 0.0f, 0.5f, 0.481481f, 1e-6f},
        {Effect::SoftClip, 0.0f, 1.0f, 0.851852f, 1e-6f},
        {Effect::SoftClip, 0.0f, 1.5f, 1.0f, 0.0f},
        {Effect::SoftClip, 0.0f, -2.0f, -1.0f, 0.0f},
        {Effect::SoftClip, 1.0f, 0.2f, 1.0f, 0.0f},
        {Effect::HardClip, 0.0f, 0.3f, 0.3f, 0.0f},
        {Effect::HardClip, 0.0f, 0.7f, 0.5f, 0.0f},
        {Effect::HardClip, 0.0f, -0.9f, -0.5f, 0.0f},
        {Effect::HardClip, 1.0f, 0.05f, 0.5f, 0.0f},
        {Effect::Tube, 0.0f, 0.5f, 0.462117f, 1e-6f},
        {Effect::Tube, 0.0f, -1.0f, -0.671312f, 1e-6f},
        {Effect::Tube, 0.0f, -10.0f, -1.25f, 0.0f},
        {Effect::Fuzz, 0.0f, 1.0f, 1.0f, 0.0f},
        {Effect::Fuzz, 0.0f, -0.5f, -0.646964f, 1e-6f},
        {Effect::Rectify, 1.0f, -0.5f, 0.7f, 1e-7f},
        {Effect::Rectify, 1.0f, 0.5f, 0.7f, 1e-7f},
        {Effect::Rectify, 0.0f, -0.5f, -0.5f, 0.0f},
        {Effect::Bitcrush, 1.0f, 0.3f, 0.25f, 0.0f},
        {Effect::Bitcrush, 1.0f, -0.3f, -0.25f, 0.0f},
        {Effect::Bitcrush, 1.0f, 0.0625f, 0.125f, 0.0f},
        {Effect::BlownSpeaker, 1.0f, 0.5f, 0.62f, 1e-7f},
        {Effect::BlownSpeaker, 1.0f, 0.0f, 0.0f, 0.0f},
        {Effect::BlownSpeaker, 1.0f, 1e-4f, 1e-4f * 7.9432f - 0.08f, 1e-7f},
        {Effect::BlownSpeaker, 0.0f, -1.0f, -0.604368f, 1e-6f},
    };
    for (const auto& c : cases) {
        curveOnly(c.index);
        EXPECT_NEAR(run(c.index, c.input, c.amount), c.expected, c.tolerance)
            << "effect " << slotOf(c.index) << ", a = " << c.amount << ", x = " << c.input;
    }
}

TEST_F(AlgorithmTest, FuzzCurve) {
    const struct {
        float s;
        float expected;
    } cases[] = {{-1.0f, -1.0f}, {1.0f, 1.0f}, {-0.5f, -0.7f}, {0.5f, 0.9f}, {0.0f, 0.0f}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(fuzzCurve(c.s), c.expected) << "s = " << c.s;
    }
}

TEST_F(AlgorithmTest, IndicesOutsideTheEffectsLeaveSamplesUnchanged) {
    for (int32_t index : {-1, kEffectCount, 1000, INT32_MIN}) {
        EXPECT_EQ(run(effectAt(index), 0.25f, 1.0f), 0.25f);
        EXPECT_EQ(lastRight, -0.25f);
    }
}

TEST_F(AlgorithmTest, DownsampleCapturesAtTheHoldPeriod) {
    const struct {
        float amount;
        std::vector<int> captures; // 1-based samples at which the output changes
    } cases[] = {{1.0f, {40, 80, 120, 160}},
                 {0.5f, {11, 22, 33, 43, 54, 65, 76, 86, 97, 108, 119, 129, 140, 151}},
                 {0.0f, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}};
    for (const auto& c : cases) {
        product->resetEffect(Effect::Downsample);
        std::vector<int> changes;
        float previous = 0.0f;
        const int length = c.captures.back();
        for (int n = 1; n <= length; ++n) {
            const float output = run(Effect::Downsample, static_cast<float>(n), c.amount);
            EXPECT_EQ(lastRight, -output);
            if (output != previous) {
                changes.push_back(n);
                EXPECT_EQ(output, static_cast<float>(n));
            }
            previous = output;
        }
        EXPECT_EQ(changes, c.captures) << "a = " << c.amount;
    }
}

TEST_F(AlgorithmTest, CrunchAtZeroAmountReturnsItsInputExactly) {
    product->updateCoefficients(Effect::Crunch, 0.0f);
    for (int n = 0; n < 2000; ++n) {
        const float x = static_cast<float>(std::sin(n * 0.37)) * 3.0f;
        EXPECT_EQ(run(Effect::Crunch, x, 0.0f), x);
        EXPECT_EQ(lastRight, -x);
    }
}

TEST_F(AlgorithmTest, RadioFryNoiseSequence) {
    uint32_t noise = 0x9E3779B9u;
    const struct {
        uint32_t state;
        float value;
    } expected[] = {
        {0x510C4619u, -0.0036681f}, {0xE02E553Eu, 0.0075141f}, {0x7BB98F3Au, -0.0003340f}};
    for (const auto& e : expected) {
        const float value = nextNoise(noise);
        EXPECT_EQ(noise, e.state);
        EXPECT_NEAR(value, e.value, 1e-7f);
    }

    // Through the effect: on silence with identity filters and a = 1 the output is the noise
    // itself, on both channels.
    uint32_t& noiseState = stateOf<RadioFryEffect>(product->effectStates).noiseState;
    noiseState = 0x9E3779B9u;
    for (const auto& e : expected) {
        const float output = run(Effect::RadioFry, 0.0f, 1.0f);
        EXPECT_NEAR(output, e.value, 1e-7f);
        EXPECT_EQ(lastRight, output);
    }
    EXPECT_EQ(noiseState, 0x7BB98F3Au);
}

TEST_F(AlgorithmTest, RadioFryIsMonoAndSilentWithoutAmount) {
    product->updateCoefficients(Effect::RadioFry, 0.7f);
    for (int n = 0; n < 500; ++n) {
        float left = static_cast<float>(std::sin(n * 0.21));
        float right = static_cast<float>(std::cos(n * 0.05)) * 0.3f;
        product->processSample(Effect::RadioFry, left, right, n % 64, 0.7f);
        EXPECT_EQ(left, right);
    }
    product->resetEffect(Effect::RadioFry);
    product->updateCoefficients(Effect::RadioFry, 0.0f);
    for (int n = 0; n < 200; ++n) {
        EXPECT_EQ(run(Effect::RadioFry, 0.0f, 0.0f), 0.0f);
        EXPECT_EQ(lastRight, 0.0f);
    }
}

// The gate as the 32-bit step formula defines it, where that step exists.
bool referenceGate(double position) {
    const int64_t step = static_cast<int64_t>(std::floor(position * 8.0));
    return (step & 24) == 24 || step % 2 == 0;
}

TEST(StutterGate, StepBoundariesAt120BeatsPerMinute) {
    const double beatsPerSample = 120.0 / (44100.0 * 60.0);
    auto openAt = [&](int sample) {
        return stutterGateOpen(std::fma(beatsPerSample, static_cast<double>(sample), 0.0));
    };
    const struct {
        int first;
        int last;
        bool open;
    } ranges[] = {{0, 2756, true},
                  {2757, 5512, false},
                  {5513, 8268, true},
                  {8269, 11024, false},
                  {66151, 88199, true},
                  {88200, 88200, true},
                  {88201 + 2756, 88201 + 2756 + 2, false}};
    for (const auto& r : ranges) {
        for (int n = r.first; n <= r.last; ++n) {
            ASSERT_EQ(openAt(n), r.open) << "sample " << n;
        }
    }
}

TEST(StutterGate, FarAndNegativePositionsFollowTheStepModulo32) {
    const double positions[] = {
        1e12,        -1e12,        -0.1,     -0.13, -3.9, 1099511627776.3, -1099511627776.3,
        268435455.9, -268435456.2, 12345.678};
    for (double position : positions) {
        EXPECT_EQ(stutterGateOpen(position), referenceGate(position)) << position;
    }
    for (int i = -20000; i <= 20000; ++i) {
        const double position = i * 0.0173 + 1e9;
        EXPECT_EQ(stutterGateOpen(position), referenceGate(position)) << position;
        EXPECT_EQ(stutterGateOpen(-position), referenceGate(-position)) << -position;
    }
    for (double position : {1e300, -1e300, HUGE_VAL, -HUGE_VAL, static_cast<double>(NAN)}) {
        EXPECT_TRUE(stutterGateOpen(position)) << position;
    }
}

TEST_F(AlgorithmTest, StutterGateFallsFivePercentPerSampleInAClosedStep) {
    const float& gate = stateOf<StutterDriveEffect>(product->effectStates).stutterGate;
    product->resetEffect(Effect::StutterDrive);
    EXPECT_EQ(gate, 1.0f);
    product->effectContext.beatsPerSample = 0.0;
    product->effectContext.chunkPosition = 0.125 + 0.01; // step 1, closed
    const float shaped = tanhApprox(0.5f);
    double expectedGate = 1.0;
    for (int n = 0; n < 100; ++n) {
        expectedGate *= 0.95;
        const float output = run(Effect::StutterDrive, 0.5f, 0.0f, n);
        EXPECT_NEAR(gate, expectedGate, 1e-6) << "sample " << n;
        EXPECT_FLOAT_EQ(output, shaped * gate);
        EXPECT_FLOAT_EQ(lastRight, -shaped * gate);
    }
    product->effectContext.chunkPosition = 0.0; // step 0, open: the gate rises again
    const float before = gate;
    run(Effect::StutterDrive, 0.5f, 0.0f, 0);
    EXPECT_NEAR(gate, before + (1.0f - before) * 0.05f, 1e-7f);
}

TEST_F(AlgorithmTest, StutterPositionAdvancesWithTheSampleIndex) {
    float& gate = stateOf<StutterDriveEffect>(product->effectStates).stutterGate;
    product->effectContext.beatsPerSample = 120.0 / (44100.0 * 60.0);
    product->effectContext.chunkPosition = 2700.0 * product->effectContext.beatsPerSample;
    gate = 1.0f;
    run(Effect::StutterDrive, 0.5f, 0.0f, 56); // sample 2756: open
    EXPECT_EQ(gate, 1.0f);
    run(Effect::StutterDrive, 0.5f, 0.0f, 57); // sample 2757: closed
    EXPECT_FLOAT_EQ(gate, 0.95f);
}

TEST_F(AlgorithmTest, DemonVoxPhaseIncrementAt44100) {
    PitchLines& lines = stateOf<DemonVoxEffect>(product->effectStates);
    ASSERT_EQ(lines.pitchWindow, 2425.5f);
    float left;
    float right;
    pitchDownAt<false>(lines, 0.0f, 0.0f, left, right);
    EXPECT_NEAR(lines.pitchPhase, 0.00020614f, 1e-8f);
    EXPECT_EQ(lines.pitchWrite, 1);
}

// An impulse written at sample 1000 is read back by the first tap around sample 2005, where
// its delay 2 + 0.5 (n + 1) meets the impulse's age: the tap moves through the line at half
// speed, so the interpolated impulse spreads over about four output samples whose sum is
// twice the tap's window weight 4 p (1 - p), p = 2006 / 4851.
TEST_F(AlgorithmTest, PitchDownReadsAnImpulseBackAtHalfSpeed) {
    PitchLines& lines = stateOf<DemonVoxEffect>(product->effectStates);
    std::vector<float> output;
    for (int n = 0; n < 4000; ++n) {
        const float x = n == 1000 ? 1.0f : 0.0f;
        float left;
        float right;
        pitchDownAt<false>(lines, x, -x, left, right);
        EXPECT_EQ(right, -left);
        output.push_back(left);
    }
    double sum = 0.0;
    double weightedTime = 0.0;
    int nonZero = 0;
    for (int n = 0; n < 4000; ++n) {
        if (output[n] != 0.0f) {
            EXPECT_GE(n, 2002);
            EXPECT_LE(n, 2008);
            sum += output[n];
            weightedTime += output[n] * n;
            ++nonZero;
        }
    }
    const double p = 2006.0 / 4851.0;
    EXPECT_NEAR(sum, 2.0 * 4.0 * p * (1.0 - p), 0.01);
    EXPECT_NEAR(weightedTime / sum, 2005.0, 0.5);
    EXPECT_GE(nonZero, 3);
    EXPECT_LE(nonZero, 4);
}

// The octave-down taps written out plainly: two separate lines, every index masked, the
// floors of the phase and of the weights taken, a sample written and read at a time. The
// lines of PitchLines (pairs, the first pair repeated after the last) and their part and
// sample readers must give exactly its outputs, over several wraps of the lines.
struct PlainTaps {
    std::vector<float> left;
    std::vector<float> right;
    int32_t size;
    float window;
    int32_t write = 0;
    float phase = 0.0f;

    PlainTaps(int32_t size, float window)
        : left(static_cast<size_t>(size)), right(static_cast<size_t>(size)), size(size),
          window(window) {}

    void step(float inLeft, float inRight, float& outLeft, float& outRight) {
        const int32_t mask = size - 1;
        left[write] = inLeft;
        right[write] = inRight;
        phase = phase + 0.5f / window;
        phase = phase - std::floor(phase);
        float phase2 = phase + 0.5f;
        if (phase2 >= 1.0f) {
            phase2 = phase2 - 1.0f;
        }
        const auto delayOf = [this](float p) {
            float delay = static_cast<float>(write) - std::fma(p, window, 2.0f);
            return delay < 0.0f ? delay + static_cast<float>(size) : delay;
        };
        const auto weightOf = [](float p) {
            const float half = p * 0.5f;
            const float u = std::fma(half - std::floor(half), -2.0f, 1.0f);
            return (u * 4.0f) * (1.0f - std::fabs(u));
        };
        const auto readOf = [mask](const std::vector<float>& line, float position) {
            const int32_t whole = static_cast<int32_t>(position);
            const float fraction = position - static_cast<float>(whole);
            const float here = line[whole & mask];
            return std::fma(line[(whole + 1) & mask] - here, fraction, here);
        };
        const float delay1 = delayOf(phase);
        const float delay2 = delayOf(phase2);
        const float weight1 = weightOf(phase);
        const float weight2 = weightOf(phase2);
        outLeft = std::fma(readOf(left, delay1), weight1, weight2 * readOf(left, delay2));
        outRight = std::fma(readOf(right, delay1), weight1, weight2 * readOf(right, delay2));
        write = (write + 1) & mask;
    }
};

TEST(PitchLines, PartsAndSamplesReadAsThePlainTapsAcrossTheWrap) {
    PitchLines parts;
    PitchLines samples;
    parts.prepare(8000.0f);
    samples.prepare(8000.0f);
    ASSERT_EQ(2048, parts.pitchSize);
    PlainTaps plain(parts.pitchSize, parts.pitchWindow);
    const int32_t length = 3 * parts.pitchSize + 300;
    // Part lengths that leave every remainder of four and straddle the end of the lines.
    const int32_t partLengths[] = {64, 37, 1, 5, 63, 4, 2, 64, 3};
    int32_t n = 0;
    for (int32_t part = 0; n < length; ++part) {
        const int32_t count = std::min(partLengths[part % 9], length - n);
        float left[kStagedPart];
        float right[kStagedPart];
        float expected[2 * kStagedPart];
        for (int32_t i = 0; i < count; ++i) {
            const float t = static_cast<float>(n + i);
            left[i] = 0.6f * std::sin(0.031f * t) + 0.2f * std::sin(0.57f * t);
            right[i] = 0.5f * std::sin(0.047f * t + 1.0f) - 0.25f * std::sin(0.83f * t);
            plain.step(left[i], right[i], expected[2 * i], expected[2 * i + 1]);
        }
        float frame[2 * kStagedPart];
        pitchDownWrite(parts, left, right, count);
        pitchDownReadPart<false>(parts, (parts.pitchWrite - count) & (parts.pitchSize - 1), frame,
                                 count);
        for (int32_t i = 0; i < count; ++i) {
            float sampleLeft;
            float sampleRight;
            pitchDownAt<false>(samples, left[i], right[i], sampleLeft, sampleRight);
            ASSERT_EQ(0, std::memcmp(&expected[2 * i], &frame[2 * i], 2 * sizeof(float)))
                << "part, sample " << n + i;
            ASSERT_EQ(0, std::memcmp(&expected[2 * i], &sampleLeft, sizeof(float))) << n + i;
            ASSERT_EQ(0, std::memcmp(&expected[2 * i + 1], &sampleRight, sizeof(float))) << n + i;
        }
        n += count;
        ASSERT_EQ(plain.phase, parts.pitchPhase) << n;
        ASSERT_EQ(plain.phase, samples.pitchPhase) << n;
        ASSERT_EQ(plain.write, parts.pitchWrite) << n;
    }
    for (const PitchLines* lines : {&parts, &samples}) {
        for (int32_t k = 0; k < lines->pitchSize; ++k) {
            ASSERT_EQ(plain.left[k], lines->leftAt(k)) << k;
            ASSERT_EQ(plain.right[k], lines->rightAt(k)) << k;
        }
        EXPECT_EQ(lines->leftAt(0), lines->pitchPairs[2 * 2048]);
        EXPECT_EQ(lines->rightAt(0), lines->pitchPairs[2 * 2048 + 1]);
    }
}

TEST_F(AlgorithmTest, DemonVoxMixesTheDrivenOctaveUnderTheDryInput) {
    // Right after preparation the delay lines hold zeros, so the first outputs are the dry
    // part alone: 1 at a = 0, 0.5 at a = 1.
    for (float amount : {0.0f, 1.0f}) {
        product->resetEffect(Effect::DemonVox);
        EXPECT_FLOAT_EQ(run(Effect::DemonVox, 0.8f, amount), 0.8f * (1.0f - 0.5f * amount));
        EXPECT_FLOAT_EQ(lastRight, -0.8f * (1.0f - 0.5f * amount));
    }
}

// Settles the bass effect on a constant input on both channels, with the post filters and DC
// blockers passing everything, and returns the curve's value: the output less the part above
// the bass band (input - low), which the float crossover leaves slightly above zero at DC.
float purrSteadyOutput(Kravlon& product, float input) {
    product.resetEffect(Effect::Purr808);
    Purr808State& state = stateOf<Purr808Effect>(product.effectStates);
    state.postFilterLeft = Biquad{};
    state.postFilterRight = Biquad{};
    state.dcCoeffLeft = 0.0f;
    state.dcCoeffRight = 0.0f;
    float left = 0.0f;
    for (int n = 0; n < 20000; ++n) {
        left = input;
        float right = input;
        product.processSample(Effect::Purr808, left, right, n % 64, 1.0f);
        EXPECT_EQ(left, right);
    }
    return left - (input - state.lowStage2.low);
}

TEST_F(AlgorithmTest, PurrCurveLimitsOfTheBass) {
    EXPECT_NEAR(purrSteadyOutput(*product, 10.0f), 0.95f, 2e-7f);
    EXPECT_NEAR(purrSteadyOutput(*product, -10.0f), -0.65f, 2e-7f);
    EXPECT_NEAR(purrSteadyOutput(*product, 0.05f),
                0.8f * std::tanh(0.05f * 15.8489f) + 0.15f * std::tanh(0.05f * 15.8489f), 1e-4f);
}

TEST_F(AlgorithmTest, PurrPassesHighFrequenciesNearlyUnchanged) {
    product->resetEffect(Effect::Purr808);
    product->updateCoefficients(Effect::Purr808, 1.0f);
    constexpr double kPi = 3.14159265358979323846;
    float worst = 0.0f;
    for (int n = 0; n < 22050; ++n) {
        const float left = 0.5f * static_cast<float>(std::sin(2.0 * kPi * 2000.0 * n / 44100.0));
        const float right = 0.4f * static_cast<float>(std::sin(2.0 * kPi * 3100.0 * n / 44100.0));
        float outLeft = left;
        float outRight = right;
        product->processSample(Effect::Purr808, outLeft, outRight, n % 64, 1.0f);
        if (n >= 4410) {
            worst = std::fmax(worst, std::fabs(outLeft - left));
            worst = std::fmax(worst, std::fabs(outRight - right));
        }
    }
    // The 12 Hz DC blocker alone shifts a 2 kHz sine of 0.5 by about 0.003.
    EXPECT_LT(worst, 0.01f);
}

} // namespace
