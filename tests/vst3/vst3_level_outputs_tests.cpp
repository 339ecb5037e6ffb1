// The levels the processor publishes for the editor, as a VST 3 host meets them: two read-only
// parameters after every other, reported as output parameter changes when they move, read by
// the controller, and kept out of the automation and the state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/vst3/host_text.h"
#include "tests/vst3/vst3_fixture.h"

namespace kravlon_vst3_test {

namespace {

constexpr vst3::ParamID kInputLevel = 1002;
constexpr vst3::ParamID kOutputLevel = 1003;
constexpr double kLevelTop = 2.0; // the level of normalized 1, +6 dB

class Vst3LevelOutputs : public BothModules {
protected:
    // One block of `left` and `right`; the output into outLeft and outRight.
    void block(const std::vector<float>& left, const std::vector<float>& right) {
        outLeft.resize(left.size());
        outRight.resize(left.size());
        vst3->process(left.data(), right.data(), outLeft.data(), outRight.data(),
                      static_cast<int32_t>(left.size()));
    }
    bool reported(vst3::ParamID id, double& normalized) {
        return vst3->outputChanges.lastValue(id, normalized);
    }
    std::vector<float> outLeft, outRight;
};

TEST_F(Vst3LevelOutputs, AreReadOnlyParametersAfterEveryOther) {
    ASSERT_EQ(vst3->controller->getParameterCount(), kParameters + 4);
    const vst3::ParamID ids[] = {kInputLevel, kOutputLevel};
    const char* titles[] = {"Input Level", "Output Level"};
    for (int32_t i = 0; i < 2; ++i) {
        vst3::ParameterInfo info{};
        ASSERT_EQ(vst3->controller->getParameterInfo(kParameters + 2 + i, info), vst3::kResultOk);
        EXPECT_EQ(info.id, ids[i]);
        EXPECT_EQ(vst3host::fromUtf16(info.title), titles[i]);
        EXPECT_EQ(vst3host::fromUtf16(info.units), "dB");
        EXPECT_EQ(info.flags, vst3::ParameterInfo::kIsReadOnly) << "neither automated nor listed";
        EXPECT_EQ(vst3->text(ids[i], 0.0), "-inf");
        EXPECT_EQ(vst3->text(ids[i], 0.25), "-6.0");
        EXPECT_EQ(vst3->text(ids[i], 1.0), "6.0");
        EXPECT_DOUBLE_EQ(vst3->controller->normalizedParamToPlain(ids[i], 0.25), 0.5);
        EXPECT_DOUBLE_EQ(vst3->controller->plainParamToNormalized(ids[i], 3.0), 1.0);
    }
    vst3::ParameterInfo none{};
    EXPECT_EQ(vst3->controller->getParameterInfo(kParameters + 4, none), vst3::kInvalidArgument);
}

// Peaks of both channels of the block's input (measured before an in-place block overwrites
// it) and of its output; in silence they fall back over 300 ms to exactly zero, reported once
// there and no more.
TEST_F(Vst3LevelOutputs, MoveWithTheSignalAndFallBackInSilence) {
    vst3->queueChange(1, 4 / 15.0); // "Fuzz": an output unlike its input
    ASSERT_TRUE(vst3->start(kRate, kBlock));
    std::vector<float> left(kBlock, 0.0f), right(kBlock, 0.0f);
    right[100] = -0.75f;
    left[10] = 0.5f;
    block(left, right);
    double input = -1.0, output = -1.0;
    ASSERT_TRUE(reported(kInputLevel, input));
    ASSERT_TRUE(reported(kOutputLevel, output));
    EXPECT_EQ(input, 0.75 / kLevelTop);
    float peak = 0.0f;
    for (int32_t i = 0; i < kBlock; ++i) {
        peak = std::max({peak, std::fabs(outLeft[i]), std::fabs(outRight[i])});
    }
    EXPECT_GT(peak, 0.0f);
    EXPECT_DOUBLE_EQ(output, std::min(1.0, peak / kLevelTop));
    EXPECT_EQ(vst3->controller->getParamNormalized(kInputLevel), input);
    EXPECT_EQ(vst3->controller->getParamNormalized(kOutputLevel), output);

    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    block(left, right);
    ASSERT_TRUE(reported(kInputLevel, input));
    EXPECT_NEAR(input * kLevelTop, 0.75 * std::exp(-kBlock / (kRate * 0.3)), 1e-6);
    int32_t blocks = 0;
    while (reported(kInputLevel, input) && input > 0.0 && blocks < 2000) {
        block(left, right);
        ++blocks;
    }
    EXPECT_EQ(input, 0.0) << "after " << blocks << " blocks";
    block(left, right);
    block(left, right);
    EXPECT_FALSE(reported(kInputLevel, input)) << "zero is reported once";
    EXPECT_FALSE(reported(kOutputLevel, output));
    EXPECT_EQ(vst3->controller->getParamNormalized(kOutputLevel), 0.0);

    // In place, the input as the host gave it.
    std::vector<float> loud(kBlock, 0.5f);
    vst3->process(loud.data(), loud.data(), loud.data(), loud.data(), kBlock);
    ASSERT_TRUE(reported(kInputLevel, input));
    EXPECT_EQ(input, 0.5 / kLevelTop);
}

TEST_F(Vst3LevelOutputs, StayAtZeroInSilenceAndOutOfTheState) {
    ASSERT_TRUE(vst3->start(kRate, kBlock));
    const std::vector<uint8_t> before = vst3->saveState();
    std::vector<float> silence(kBlock, 0.0f);
    for (int32_t b = 0; b < 8; ++b) {
        block(silence, silence);
        double value = -1.0;
        EXPECT_FALSE(reported(kInputLevel, value) || reported(kOutputLevel, value)) << b;
    }
    EXPECT_EQ(vst3->controller->getParamNormalized(kInputLevel), 0.0);

    const hostcore::StereoAudio signal = testSignal(kBlock);
    block(signal.left, signal.right);
    EXPECT_GT(vst3->controller->getParamNormalized(kInputLevel), 0.0);
    EXPECT_EQ(vst3->saveState(), before) << "the levels are no part of the state";

    // What a host hands back, or sends to them, changes nothing: they are the processor's.
    const double level = vst3->controller->getParamNormalized(kInputLevel);
    EXPECT_EQ(vst3->controller->setParamNormalized(kInputLevel, 0.9), vst3::kResultOk);
    EXPECT_EQ(vst3->controller->getParamNormalized(kInputLevel), level);
    vst3->queueChange(kOutputLevel, 0.9);
    block(silence, silence);
    EXPECT_LT(vst3->controller->getParamNormalized(kOutputLevel), 0.9);
}

} // namespace

} // namespace kravlon_vst3_test
