#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "product/filter_design.h"
#include "tests/product/product_fixture.h"

namespace {

constexpr float kUnlisted = std::numeric_limits<float>::quiet_NaN();

struct DesignCase {
    const char* what;
    Effect effect;
    float q;
    Biquad* FilterSections::*left;
    Biquad* FilterSections::*right;
    float b0, b1, b2, a1, a2; // at 44100 Hz, to six decimals; kUnlisted is not checked
};

const DesignCase kDesignCases[] = {
    {"Fold post q0", Effect::Fold, 0.0f, &FilterSections::postFilterLeft,
     &FilterSections::postFilterRight, 0.213206f, 0.426413f, 0.213206f, -0.339150f, 0.191975f},
    {"Fold post q1", Effect::Fold, 1.0f, &FilterSections::postFilterLeft,
     &FilterSections::postFilterRight, 0.213206f, 0.426413f, 0.213206f, -0.339150f, 0.191975f},
    {"Tube pre q0", Effect::Tube, 0.0f, &FilterSections::preFilterLeft,
     &FilterSections::preFilterRight, 1.0f, -1.817562f, 0.832608f, -1.817562f, 0.832608f},
    {"Tube pre q1", Effect::Tube, 1.0f, &FilterSections::preFilterLeft,
     &FilterSections::preFilterRight, 1.029442f, -1.842014f, 0.827820f, -1.842014f, 0.857262f},
    {"Tube post q0", Effect::Tube, 0.0f, &FilterSections::postFilterLeft,
     &FilterSections::postFilterRight, 0.198865f, 0.397730f, 0.198865f, -0.316337f, 0.111797f},
    {"Tube post q1", Effect::Tube, 1.0f, &FilterSections::postFilterLeft,
     &FilterSections::postFilterRight, 0.198865f, 0.397730f, 0.198865f, -0.316337f, 0.111797f},
    {"Radio Fry pre", Effect::RadioFry, 0.5f, &FilterSections::preFilterLeft,
     &FilterSections::preFilterRight, 0.123878f, 0.0f, -0.123878f, -1.712380f, 0.752244f},
    {"Radio Fry post", Effect::RadioFry, 0.5f, &FilterSections::postFilterLeft,
     &FilterSections::postFilterRight, 0.950874f, -1.901747f, 0.950874f, -1.899333f, 0.904162f},
    {"Bitcrush post q0", Effect::Bitcrush, 0.0f, &FilterSections::postFilterLeft,
     &FilterSections::postFilterRight, 0.429083f, kUnlisted, kUnlisted, 0.500186f, 0.216147f},
    {"Bitcrush post q1", Effect::Bitcrush, 1.0f, &FilterSections::postFilterLeft,
     &FilterSections::postFilterRight, 0.177244f, kUnlisted, kUnlisted, -0.508716f, 0.217693f},
    {"Downsample post q1", Effect::Downsample, 1.0f, &FilterSections::postFilterLeft,
     &FilterSections::postFilterRight, 0.177244f, kUnlisted, kUnlisted, -0.508716f, 0.217693f},
    {"Stutter Drive post q0", Effect::StutterDrive, 0.0f, &FilterSections::postFilterLeft,
     &FilterSections::postFilterRight, 0.177244f, kUnlisted, kUnlisted, -0.508716f, 0.217693f},
    {"Stutter Drive post q1", Effect::StutterDrive, 1.0f, &FilterSections::postFilterLeft,
     &FilterSections::postFilterRight, 0.177244f, kUnlisted, kUnlisted, -0.508716f, 0.217693f},
    {"808 Purr post q0", Effect::Purr808, 0.0f, &FilterSections::postFilterLeft,
     &FilterSections::postFilterRight, 0.003801f, kUnlisted, kUnlisted, -1.836779f, kUnlisted},
    {"808 Purr post q1", Effect::Purr808, 1.0f, &FilterSections::postFilterLeft,
     &FilterSections::postFilterRight, 0.023932f, kUnlisted, kUnlisted, -1.557748f, kUnlisted},
    {"Blown Speaker pre q1", Effect::BlownSpeaker, 1.0f, &FilterSections::preFilterLeft,
     &FilterSections::preFilterRight, 1.002984f, -1.995807f, 0.993068f, -1.995807f, 0.996053f},
    {"Blown Speaker input q1", Effect::BlownSpeaker, 1.0f, &FilterSections::inputFilterLeft,
     &FilterSections::inputFilterRight, 0.992973f, kUnlisted, kUnlisted, -1.985896f, 0.985994f},
};

// Every word of every effect's own state, in slot order.
std::vector<float> stateWords(Kravlon& product, bool coefficients) {
    std::vector<float> words;
    for (int32_t slot = 0; slot < kEffectCount; ++slot) {
        const std::vector<float> own = partWords(product, slot, coefficients);
        words.insert(words.end(), own.begin(), own.end());
    }
    return words;
}

void expectCoefficient(const char* what, const char* field, float expected, float actual) {
    if (!std::isnan(expected)) {
        EXPECT_NEAR(expected, actual, 1e-6f) << what << " " << field;
    }
}

TEST(FilterDesign, CoefficientsAt44100MatchTheReferenceValues) {
    auto product = std::make_unique<Kravlon>();
    for (const DesignCase& c : kDesignCases) {
        product->updateCoefficients(c.effect, c.q);
        const FilterSections sections = filterSectionsOf(*product, slotOf(c.effect));
        ASSERT_NE(nullptr, sections.*c.left) << c.what;
        ASSERT_NE(nullptr, sections.*c.right) << c.what;
        const Biquad& left = *(sections.*c.left);
        const Biquad& right = *(sections.*c.right);
        expectCoefficient(c.what, "b0", c.b0, left.b0);
        expectCoefficient(c.what, "b1", c.b1, left.b1);
        expectCoefficient(c.what, "b2", c.b2, left.b2);
        expectCoefficient(c.what, "a1", c.a1, left.a1);
        expectCoefficient(c.what, "a2", c.a2, left.a2);
        EXPECT_EQ(0, std::memcmp(&left, &right, sizeof(Biquad))) << c.what << " pair differs";
    }
}

// The text for each amount-dependent design: which parameter moves, and where to.
TEST(FilterDesign, AmountMovesTheNamedFiltersOnly) {
    auto product = std::make_unique<Kravlon>();
    struct Moving {
        Effect effect;
        bool pre, post, input; // which pairs change between q = 0 and q = 1
    };
    const Moving cases[] = {
        {Effect::Tube, true, false, false},          {Effect::Tape, true, true, false},
        {Effect::Fuzz, false, false, false},         {Effect::Fold, false, false, false},
        {Effect::Bitcrush, false, true, false},      {Effect::Downsample, false, true, false},
        {Effect::Purr808, false, true, false},       {Effect::Crunch, false, false, false},
        {Effect::Destroy, false, false, false},      {Effect::DemonVox, false, false, false},
        {Effect::StutterDrive, false, false, false}, {Effect::RadioFry, false, false, false},
        {Effect::BlownSpeaker, true, false, false},
    };
    for (const Moving& c : cases) {
        const FilterSections sections = filterSectionsOf(*product, slotOf(c.effect));
        // A pair the effect does not have never moves.
        const auto leftOf = [](const Biquad* section) {
            return section != nullptr ? *section : Biquad{};
        };
        product->updateCoefficients(c.effect, 0.0f);
        const Biquad lowPre = leftOf(sections.preFilterLeft);
        const Biquad lowPost = leftOf(sections.postFilterLeft);
        const Biquad lowInput = leftOf(sections.inputFilterLeft);
        product->updateCoefficients(c.effect, 1.0f);
        auto differs = [](const Biquad& x, const Biquad& y) {
            return std::memcmp(&x, &y, sizeof(Biquad)) != 0;
        };
        EXPECT_EQ(c.pre, differs(lowPre, leftOf(sections.preFilterLeft))) << slotOf(c.effect);
        EXPECT_EQ(c.post, differs(lowPost, leftOf(sections.postFilterLeft))) << slotOf(c.effect);
        EXPECT_EQ(c.input, differs(lowInput, leftOf(sections.inputFilterLeft))) << slotOf(c.effect);
    }
}

// "Tape" at q = 0 is a 0 dB shelf, the identity; at q = 1 a +2 dB shelf at 100 Hz, whose gain
// at DC is 10^(2/20) and which leaves the top end alone.
TEST(FilterDesign, TapeShelfGainAtDcAndNyquist) {
    auto product = std::make_unique<Kravlon>();
    TapeState& tape = stateOf<TapeEffect>(product->effectStates);
    product->updateCoefficients(Effect::Tape, 0.0f);
    EXPECT_NEAR(tape.preFilterLeft.b0, 1.0f, 1e-6f);
    EXPECT_NEAR(tape.preFilterLeft.b1, tape.preFilterLeft.a1, 1e-6f);
    EXPECT_NEAR(tape.preFilterLeft.b2, tape.preFilterLeft.a2, 1e-6f);

    product->updateCoefficients(Effect::Tape, 1.0f);
    const Biquad& f = tape.preFilterLeft;
    const double dc = (double(f.b0) + f.b1 + f.b2) / (1.0 + f.a1 + f.a2);
    const double nyquist = (double(f.b0) - f.b1 + f.b2) / (1.0 - f.a1 + f.a2);
    EXPECT_NEAR(dc, std::pow(10.0, 2.0 / 20.0), 1e-3);
    EXPECT_NEAR(nyquist, 1.0, 1e-3);
}

TEST(FilterDesign, EffectsWithoutFiltersAndUnknownIndicesChangeNothing) {
    auto product = std::make_unique<Kravlon>();
    stateOf<RectifyEffect>(product->effectStates).dcCoeffLeft = 0.75f;
    stateOf<TubeEffect>(product->effectStates).preFilterLeft.b0 = 0.5f;
    stateOf<TubeEffect>(product->effectStates).postFilterRight.a2 = 0.25f;
    const std::vector<float> before = stateWords(*product, true);
    for (int32_t effect : {slotOf(Effect::SoftClip), slotOf(Effect::HardClip),
                           slotOf(Effect::Rectify), -1, kEffectCount, 1000}) {
        for (float q : {0.0f, 0.5f, 1.0f}) {
            product->updateCoefficients(effectAt(effect), q);
            EXPECT_EQ(before, stateWords(*product, true)) << effect << " q " << q;
        }
    }
}

// A design only rewrites coefficients: filter states and every other field stay, in its own
// state and every other, and in the frame's.
TEST(FilterDesign, DesignsLeaveStatesAndOtherFieldsUntouched) {
    auto product = std::make_unique<Kravlon>();
    float marker = 0.125f;
    for (int32_t effect = 0; effect < FxGrid::kNumEffects; ++effect) {
        FilterSections sections = filterSectionsOf(*product, effect);
        for (Biquad* filter :
             {sections.preFilterLeft, sections.preFilterRight, sections.postFilterLeft,
              sections.postFilterRight, sections.inputFilterLeft, sections.inputFilterRight}) {
            if (filter != nullptr) {
                filter->z1 = marker;
                filter->z2 = -marker;
                marker += 0.125f;
            }
        }
        product->frameStates[effect].autoGain = 1.7f;
        product->frameStates[effect].coeffStep = 12;
    }
    stateOf<TubeEffect>(product->effectStates).dcStateLeft = 0.3f;
    stateOf<DownsampleEffect>(product->effectStates).heldLeft = 0.4f;
    stateOf<Purr808Effect>(product->effectStates).lowStage1.ic1 = 0.6f;
    for (int32_t effect = 0; effect < FxGrid::kNumEffects; ++effect) {
        const std::vector<float> before = stateWords(*product, false);
        const FrameState frame = product->frameStates[effect];
        product->updateCoefficients(effectAt(effect), 0.6f);
        EXPECT_EQ(before, stateWords(*product, false)) << effect;
        EXPECT_EQ(0, std::memcmp(&frame, &product->frameStates[effect], sizeof(FrameState)))
            << effect;
    }
}

// Designs read the instance's rate: a fixed corner is redesigned for each rate, and the
// cookbook low-pass always has unity gain at DC.
TEST(FilterDesign, DesignsFollowTheInstancesSampleRate) {
    for (float sr : {32000.0f, 44100.0f, 96000.0f, 384000.0f}) {
        auto product = std::make_unique<Kravlon>();
        product->effectContext.sampleRate = sr;
        product->updateCoefficients(Effect::Fold, 0.0f);
        const Biquad& f = stateOf<FoldEffect>(product->effectStates).postFilterLeft;
        const double dc = (double(f.b0) + f.b1 + f.b2) / (1.0 + f.a1 + f.a2);
        EXPECT_NEAR(dc, 1.0, 1e-4) << sr;
        Biquad reference;
        designLowPass(reference, sr, 9000.0, static_cast<double>(1.4142f));
        EXPECT_EQ(0, std::memcmp(&reference, &f, sizeof(Biquad))) << sr;
    }
}

// Corners of up to 14 kHz at rates down to 8 kHz: every filter of every effect keeps both
// poles inside the unit circle (|a2| < 1 and |a1| < 1 + a2), so none can run away.
TEST(FilterDesign, EveryDesignIsStableAtEveryAcceptedRate) {
    for (float sr : {8000.0f, 11025.0f, 16000.0f, 22050.0f, 24000.0f, 32000.0f, 44100.0f, 192000.0f,
                     384000.0f}) {
        auto product = std::make_unique<Kravlon>();
        product->effectContext.sampleRate = sr;
        for (int32_t effect = 0; effect < FxGrid::kNumEffects; ++effect) {
            for (int32_t step = 0; step <= 40; step += 8) {
                product->updateCoefficients(effectAt(effect), static_cast<float>(step) / 40.0f);
                const FilterSections sections = filterSectionsOf(*product, effect);
                const Biquad* filters[] = {sections.preFilterLeft,   sections.preFilterRight,
                                           sections.postFilterLeft,  sections.postFilterRight,
                                           sections.inputFilterLeft, sections.inputFilterRight};
                for (int32_t f = 0; f < 6; ++f) {
                    if (filters[f] == nullptr) {
                        continue;
                    }
                    EXPECT_LT(std::fabs(filters[f]->a2), 1.0f)
                        << sr << " effect " << effect << " step " << step << " filter " << f;
                    EXPECT_LT(std::fabs(filters[f]->a1), 1.0f + filters[f]->a2)
                        << sr << " effect " << effect << " step " << step << " filter " << f;
                }
            }
        }
    }
}

} // namespace
