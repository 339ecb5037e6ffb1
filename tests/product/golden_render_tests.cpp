// Same sound on every target: fixed renders through the whole object (block driver, grid,
// frame, algorithms) hashed bit for bit and compared with a stored table. Every operation on
// the audio path is fixed in single precision, so x86_64, AArch64 and ARM hard-float must
// agree exactly. Run with KRAVLON_REGENERATE_GOLDEN=1 to print the table after a deliberate
// change of the sound.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "product/effect_table.h"
#include "product/frame_code.h"
#include "tests/product/product_fixture.h"

namespace {

constexpr int32_t kRenderLength = 4096;
// Host block sizes in turn, so chunks of 64 also split and straddle host blocks.
constexpr int32_t kBlockSizes[] = {64, 100, 37, 128, 1, 200, 512, 63};

// A sine by rotation, in double, from constant cos/sin of its step: no math library, so the
// input is the same on every target.
class Oscillator {
public:
    Oscillator(double cosStep, double sinStep) : cosStep(cosStep), sinStep(sinStep) {}
    double next() {
        const double value = s;
        const double nextC = c * cosStep - s * sinStep;
        const double nextS = s * cosStep + c * sinStep;
        c = nextC;
        s = nextS;
        return value;
    }

private:
    double cosStep;
    double sinStep;
    double c = 1.0;
    double s = 0.0;
};

struct StereoInput {
    std::vector<float> left;
    std::vector<float> right;
};

// 110 Hz and 1.7 kHz plus noise and an impulse train on the left; 165 Hz and 2.3 kHz, other
// noise and other impulses on the right. Peaks pass 1.0 so the limiter works too.
StereoInput goldenInput() {
    Oscillator low(0.9998771913257585, 0.01567170273176101);       // 110 Hz at 44100 Hz
    Oscillator high(0.970810530481333, 0.23984768897480066);       // 1700 Hz
    Oscillator lowRight(0.9997236875527314, 0.023506351183641343); // 165 Hz
    Oscillator highRight(0.9467869188814022, 0.3218610418100662);  // 2300 Hz
    uint32_t noise = 0x1234567u;
    auto nextNoise = [&noise]() {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        return static_cast<float>(noise >> 8) / 16777216.0f * 2.0f - 1.0f;
    };
    StereoInput input;
    for (int32_t n = 0; n < kRenderLength; ++n) {
        float left = static_cast<float>(0.6 * low.next() + 0.3 * high.next());
        float right = static_cast<float>(0.5 * lowRight.next() + 0.35 * highRight.next());
        left += 0.08f * nextNoise();
        right += 0.05f * nextNoise();
        if (n % 441 == 0) {
            left += 0.8f;
        }
        if (n % 300 == 150) {
            right -= 0.7f;
        }
        input.left.push_back(left);
        input.right.push_back(right);
    }
    return input;
}

struct Setting {
    std::string name;
    float mode; // 0 "Single", 1 "Link"
    float effect;
    float mix;
    float amounts[FxGrid::kNumEffects];
};

std::vector<Setting> goldenSettings() {
    std::vector<Setting> settings;
    for (int32_t effect = 0; effect < FxGrid::kNumEffects; ++effect) {
        for (float mix : {20.0f, 60.0f, 100.0f}) {
            Setting s{std::string(kEffectNames[effect]) + " " + std::to_string(int(mix)),
                      0.0f,
                      static_cast<float>(effect),
                      mix,
                      {}};
            settings.push_back(s);
        }
    }
    Setting mixed{"Link all mixed",
                  1.0f,
                  0.0f,
                  50.0f,
                  {30, 25, 40, 35, 20, 30, 25, 30, 20, 35, 40, 15, 30, 50, 20, 25}};
    settings.push_back(mixed);
    Setting full{"Link all full", 1.0f, 0.0f, 50.0f, {}};
    for (float& amount : full.amounts) {
        amount = 100.0f;
    }
    settings.push_back(full);
    return settings;
}

uint64_t fnv1a(uint64_t hash, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int32_t byte = 0; byte < 4; ++byte) {
        hash ^= (bits >> (8 * byte)) & 0xFFu;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

// A fresh object, the setting applied before the first block (so the amounts ramp in from
// zero), no host callback (the grid's own transport from position 0 at 120 beats per minute),
// 44100 Hz; the output hashed sample by sample, left before right.
uint64_t render(const Setting& setting, const StereoInput& input) {
    auto product = std::make_unique<Kravlon>();
    product->setSampleRate(44100.0);
    product->setParameterPlain(FxGrid::kModeParam, setting.mode);
    product->setParameterPlain(FxGrid::kEffectParam, setting.effect);
    product->setParameterPlain(FxGrid::kMixParam, setting.mix);
    for (int32_t k = 0; k < FxGrid::kNumEffects; ++k) {
        product->setParameterPlain(FxGrid::kFirstAmountParam + k, setting.amounts[k]);
    }

    const int32_t length = static_cast<int32_t>(input.left.size());
    std::vector<float> inLeft = input.left;
    std::vector<float> inRight = input.right;
    std::vector<float> outLeft(length, 0.0f);
    std::vector<float> outRight(length, 0.0f);
    int32_t offset = 0;
    for (size_t b = 0; offset < length; ++b) {
        const int32_t size = std::min(kBlockSizes[b % std::size(kBlockSizes)], length - offset);
        float* inputs[2] = {&inLeft[offset], &inRight[offset]};
        float* outputs[2] = {&outLeft[offset], &outRight[offset]};
        product->processBlock(inputs, outputs, size, nullptr);
        offset += size;
    }

    uint64_t hash = 0xCBF29CE484222325ull;
    for (int32_t n = 0; n < length; ++n) {
        hash = fnv1a(hash, outLeft[n]);
        hash = fnv1a(hash, outRight[n]);
    }
    return hash;
}

struct Golden {
    const char* name;
    uint64_t hash;
};

// Regenerate with KRAVLON_REGENERATE_GOLDEN=1 and paste; only after a deliberate change.
const Golden kGolden[] = {
    {"Soft Clip 20", 0x47452AB3170057FDull},     {"Soft Clip 60", 0xC5F8F669C54EDF8Full},
    {"Soft Clip 100", 0x877114E7007B0381ull},    {"Hard Clip 20", 0xEC9672BC072771C9ull},
    {"Hard Clip 60", 0xB6130D402816A649ull},     {"Hard Clip 100", 0x7DDE76AB2F02AD5Cull},
    {"Tube 20", 0xBF244686BF5F546Aull},          {"Tube 60", 0x54196F99B30E9E73ull},
    {"Tube 100", 0x18E696672F182EFAull},         {"Tape 20", 0x6820C353012D74ABull},
    {"Tape 60", 0xF5372914B1DA11C0ull},          {"Tape 100", 0xD04D8B44F46E5705ull},
    {"Fuzz 20", 0xE4B4E80EA90CFA59ull},          {"Fuzz 60", 0x9442F99F0C17208Bull},
    {"Fuzz 100", 0x90B2A3616A93F40Cull},         {"Fold 20", 0x022E2737EE288D08ull},
    {"Fold 60", 0x0D9431970034B093ull},          {"Fold 100", 0x9DD5095F421D4390ull},
    {"Rectify 20", 0x7101E1099D2B9CABull},       {"Rectify 60", 0xF3C6FA55CCE6BAEFull},
    {"Rectify 100", 0x1CB5F951B0DC5ED4ull},      {"Bitcrush 20", 0x62F60C77987E1801ull},
    {"Bitcrush 60", 0xC4E4285B5C85204Aull},      {"Bitcrush 100", 0x7159145A8FDB6D27ull},
    {"Downsample 20", 0x4796ADB39E05FBE3ull},    {"Downsample 60", 0x6D56F433DAD50E89ull},
    {"Downsample 100", 0xF2F43E6FFF967D49ull},   {"808 Purr 20", 0x5A3FCC82CE26F72Aull},
    {"808 Purr 60", 0x09547C626F29B1AAull},      {"808 Purr 100", 0x825F868661D6FDB1ull},
    {"Crunch 20", 0xB64DDD8F8E10EDF4ull},        {"Crunch 60", 0x585B4EEA89C6882Dull},
    {"Crunch 100", 0x9652E20D0181F8B8ull},       {"Destroy 20", 0x4582E40C3C82FFE3ull},
    {"Destroy 60", 0xF62CA9C97893670Eull},       {"Destroy 100", 0x798B65CC85CD19C7ull},
    {"Demon Vox 20", 0x3056856D81120099ull},     {"Demon Vox 60", 0x8150DC311160CF9Cull},
    {"Demon Vox 100", 0x9FCC67DCE34993EAull},    {"Stutter Drive 20", 0x54D69073BD9FBF19ull},
    {"Stutter Drive 60", 0x981EAFADDB10C373ull}, {"Stutter Drive 100", 0x2E6A210604D09D0Aull},
    {"Radio Fry 20", 0x9E63C23EA02C1F89ull},     {"Radio Fry 60", 0x17B1E1AA3770CED2ull},
    {"Radio Fry 100", 0x168E0C130CD68095ull},    {"Blown Speaker 20", 0x8A9AC685A0BF9740ull},
    {"Blown Speaker 60", 0xF1DADBA3F3BE02A4ull}, {"Blown Speaker 100", 0x1877EE75F5C2E6B6ull},
    {"Link all mixed", 0xD261D7468F29021Cull},   {"Link all full", 0xC13E781D36E28B5Eull},
};

// Renders every setting and compares it with its stored hash, or prints the table when asked.
void expectStoredHashes(const char* codeName) {
    const StereoInput input = goldenInput();
    const char* regenerate = std::getenv("KRAVLON_REGENERATE_GOLDEN");
    const bool printing = regenerate != nullptr && std::strcmp(regenerate, "1") == 0;
    for (const Setting& setting : goldenSettings()) {
        const uint64_t hash = render(setting, input);
        if (printing) {
            std::printf("    {\"%s\", 0x%016" PRIX64 "ull},\n", setting.name.c_str(), hash);
            continue;
        }
        const Golden* stored = nullptr;
        for (const Golden& golden : kGolden) {
            if (setting.name == golden.name) {
                stored = &golden;
            }
        }
        ASSERT_NE(nullptr, stored) << "no stored hash for " << setting.name;
        char actual[32];
        std::snprintf(actual, sizeof actual, "0x%016" PRIX64, hash);
        EXPECT_EQ(stored->hash, hash)
            << setting.name << " renders " << actual << " with the " << codeName << " code";
    }
}

// Restores the version of the per-sample code the module chose when the scope ends.
class FrameCodeScope {
public:
    explicit FrameCodeScope(FrameCode code) : saved(activeFrameCode()) { selectFrameCode(code); }
    ~FrameCodeScope() { selectFrameCode(saved); }
    FrameCodeScope(const FrameCodeScope&) = delete;
    FrameCodeScope& operator=(const FrameCodeScope&) = delete;

private:
    FrameCode saved;
};

TEST(GoldenRender, EverySettingMatchesItsStoredHash) { expectStoredHashes("chosen"); }

// Each compiled version of the per-sample code that this CPU can run renders the same bits:
// the versions differ in instruction set only. Where the CPU has FMA, the chosen version must
// be the FMA one.
TEST(GoldenRender, BaselineAndFmaCodeRenderTheSameHashes) {
    {
        FrameCodeScope baseline(FrameCode::Baseline);
        ASSERT_EQ(FrameCode::Baseline, activeFrameCode());
        expectStoredHashes("baseline");
    }
    if (!fmaFrameCodeAvailable()) {
        EXPECT_EQ(FrameCode::Baseline, activeFrameCode());
        return;
    }
    EXPECT_EQ(FrameCode::Fma, activeFrameCode());
    FrameCodeScope fma(FrameCode::Fma);
    ASSERT_EQ(FrameCode::Fma, activeFrameCode());
    expectStoredHashes("FMA");
}

// The two versions agree where the states decay to silence too, which the golden input never
// does: the loud input, then silence long enough for the filters' and DC blockers' states to
// pass their flush to zero (the FMA code takes that flush off the recursions).
TEST(GoldenRender, BaselineAndFmaCodeAgreeThroughDecaysToSilence) {
    if (!fmaFrameCodeAvailable()) {
        GTEST_SKIP() << "this CPU runs the baseline code only";
    }
    StereoInput input = goldenInput();
    input.left.resize(input.left.size() + 44100, 0.0f);
    input.right.resize(input.right.size() + 44100, 0.0f);
    for (const Setting& setting : goldenSettings()) {
        uint64_t baseline = 0;
        {
            FrameCodeScope scope(FrameCode::Baseline);
            baseline = render(setting, input);
        }
        FrameCodeScope scope(FrameCode::Fma);
        EXPECT_EQ(baseline, render(setting, input)) << setting.name;
    }
}

// The renders depend on nothing but their setting: the same setting twice, in one process,
// gives the same bits, and distinct settings give distinct sound.
TEST(GoldenRender, RendersAreRepeatableAndDistinct) {
    const StereoInput input = goldenInput();
    const std::vector<Setting> settings = goldenSettings();
    std::vector<uint64_t> hashes;
    for (const Setting& setting : settings) {
        hashes.push_back(render(setting, input));
    }
    EXPECT_EQ(hashes.front(), render(settings.front(), input));
    EXPECT_EQ(hashes.back(), render(settings.back(), input));
    for (size_t i = 0; i < hashes.size(); ++i) {
        for (size_t j = i + 1; j < hashes.size(); ++j) {
            EXPECT_NE(hashes[i], hashes[j]) << settings[i].name << " and " << settings[j].name;
        }
    }
}

} // namespace
