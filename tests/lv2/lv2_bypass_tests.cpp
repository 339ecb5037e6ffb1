// The host's bypass switch (the lv2:enabled port): switched off, the output fades to the dry
// input over the amount ramps' 25 ms and is then the input itself; while bypassed the effects'
// tails run out, so switched on again the instance sounds as one that was bypassed from the
// start. Switched on it changes no sample (the render equivalence tests run with it at 1).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/lv2/lv2_fixture.h"

namespace kravlon_lv2_test {

namespace {

constexpr uint32_t kPiece = 256;
constexpr std::size_t kFadeSamples = 1103; // 25 ms at 44.1 kHz, the last one exactly dry

class Bypass : public BothModules {
protected:
    // Effects whose whole memory is cleared when their tails end.
    const std::vector<Setting> linked = {
        {"mode", 1.0f}, {"amt3", 80.0f}, {"amt4", 60.0f}, {"amt10", 70.0f}, {"amt14", 90.0f}};
    const hostcore::SteadyTimeline timeline{kRate, 120.0, 0.0, 4};

    // Plays input[from, to) through `instance` with the enabled port at `enabled`, each block
    // told its position, into output[from, to).
    void play(lv2host::Lv2Instance& instance, const hostcore::StereoAudio& input,
              hostcore::StereoAudio& output, std::size_t from, std::size_t to, float enabled) {
        instance.setControl("enabled", enabled);
        for (std::size_t start = from; start < to; start += kPiece) {
            const auto frames = static_cast<uint32_t>(std::min<std::size_t>(kPiece, to - start));
            instance.sendPosition(timeline.at(static_cast<double>(start)));
            instance.run(&input.left[start], &input.right[start], &output.left[start],
                         &output.right[start], frames);
        }
    }
};

TEST_F(Bypass, FadesToTheExactDryInputAndComesBackWithNothingFromThePast) {
    const std::size_t off = 20 * kPiece;      // switched off here
    const std::size_t on = off + 80 * kPiece; // ~0.46 s later, past every tail
    const std::size_t end = on + 40 * kPiece;
    const hostcore::StereoAudio input = testSignal(end);
    hostcore::StereoAudio out = input;
    for (const Setting& setting : linked) {
        lv2->setControl(setting.id, setting.plain);
    }
    lv2->activate();
    play(*lv2, input, out, 0, off, 1.0f);
    play(*lv2, input, out, off, on, 0.0f);

    // A fade, not a cut: the early part of the window is still mostly processed.
    double early = 0.0;
    double late = 0.0;
    for (std::size_t i = 0; i < 100; ++i) {
        early += std::fabs(out.left[off + i] - input.left[off + i]);
        late += std::fabs(out.left[off + kFadeSamples - 101 + i] -
                          input.left[off + kFadeSamples - 101 + i]);
    }
    EXPECT_GT(early, 10.0 * late);
    EXPECT_NE(out.left[off + 900], input.left[off + 900]);
    // Then the input itself, sample for sample.
    for (std::size_t i = off + kFadeSamples - 1; i < on; ++i) {
        ASSERT_EQ(out.left[i], input.left[i]) << "sample " << i;
        ASSERT_EQ(out.right[i], input.right[i]) << "sample " << i;
    }

    // Back on: a fade in from the dry input, with the same samples as an instance that was
    // bypassed from its first block.
    play(*lv2, input, out, on, end, 1.0f);
    EXPECT_LT(std::fabs(out.left[on] - input.left[on]), 0.01f);
    auto fresh = makeLv2();
    for (const Setting& setting : linked) {
        fresh->setControl(setting.id, setting.plain);
    }
    fresh->activate();
    hostcore::StereoAudio freshOut = input;
    play(*fresh, input, freshOut, off, on, 0.0f);
    play(*fresh, input, freshOut, on, end, 1.0f);
    const std::vector<float> back(out.left.begin() + on, out.left.end());
    const std::vector<float> freshBack(freshOut.left.begin() + on, freshOut.left.end());
    EXPECT_TRUE(sameSamples(back, freshBack));
    EXPECT_NE(out.left[end - 1], input.left[end - 1]) << "the effects did not come back";
}

} // namespace

} // namespace kravlon_lv2_test
