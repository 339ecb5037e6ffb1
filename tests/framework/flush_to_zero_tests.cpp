#include <cfloat>

#include <gtest/gtest.h>

#include "framework/fp_mode.h"
#include "tests/support/recording_plugin.h"

namespace {

using plx_test::RecordingPlugin;

// 1e-30 * 1e-10 lies far below the smallest normal float: a denormal unless flushed.
float denormalProduct() {
    volatile float tiny = 1e-30f;
    volatile float scale = 1e-10f;
    return tiny * scale;
}

bool isDenormal(float x) { return x != 0.0f && x < FLT_MIN && x > -FLT_MIN; }

class FlushToZero : public ::testing::Test {
protected:
    void run() { plugin.processBlock(inputs, outputs, 8, nullptr); }

    RecordingPlugin plugin;
    float left[8] = {};
    float right[8] = {};
    float* inputs[2] = {left, right};
    float* outputs[2] = {left, right};
};

TEST_F(FlushToZero, BlocksRunFlushedAndRestoreTheCallersMode) {
    ASSERT_TRUE(isDenormal(denormalProduct())) << "the caller's mode must keep denormals";
    run();
    EXPECT_EQ(plugin.denormalProduct, 0.0f);
    EXPECT_TRUE(isDenormal(denormalProduct()));
}

// The block writes back the mode it found rather than clearing the bits it set.
TEST_F(FlushToZero, ACallerAlreadyFlushingKeepsFlushing) {
    {
        const plx::ScopedFlushToZero callersMode;
        EXPECT_EQ(denormalProduct(), 0.0f);
        run();
        EXPECT_EQ(plugin.denormalProduct, 0.0f);
        EXPECT_EQ(denormalProduct(), 0.0f);
    }
    EXPECT_TRUE(isDenormal(denormalProduct()));
}

} // namespace
