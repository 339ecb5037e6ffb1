// Hostile process contexts give the same samples on every target, and the samples VST 2 gives
// for the same transport: "Stutter Drive" runs while each block's context sets any of the
// transport flags and holds ordinary or hostile musical positions, tempos, bar starts, sample
// positions and metres (NaN, infinities, +-1e300, the integer types' limits). The output is
// hashed bit for bit and compared with a digest recorded once all three targets gave it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/support/xorshift32.h"
#include "tests/vst3/vst3_fixture.h"

namespace kravlon_vst3_test {

namespace {

constexpr vst3::ParamID kEffect = 1;
constexpr vst3::ParamID kMix = 3;
constexpr int32_t kBlocks = 3000;
constexpr int32_t kMaxBlock = 512;
constexpr uint32_t kBlockSizes[] = {64, 100, 37, 256, 1, 500, 63, 128};
constexpr uint64_t kDigest = 0xca56a7637b364b9bull;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kHostile[] = {
    kNan,   kInf,      -kInf,  1e300, -1e300, -120.0, 0.0,  1.7e308,           -1.7e308,
    1e-310, -4.9e-324, 9.3e18, 1e16,  3.0e9,  2.0,    -7.5, 4503599627370496.5};
constexpr int64_t kHostileSamples[] = {std::numeric_limits<int64_t>::min(),
                                       std::numeric_limits<int64_t>::max(), -1, 0};
constexpr int32_t kHostileMetres[] = {0, -1, std::numeric_limits<int32_t>::min(),
                                      std::numeric_limits<int32_t>::max(), 1000000};

// Each transport flag of the process context and the VST 2 time-info flag that says the same.
struct FlagPair {
    uint32_t vst3;
    int32_t vst2;
};
constexpr FlagPair kFlags[] = {
    {vst3::ProcessContext::kPlaying, vst2::kVstTransportPlaying},
    {vst3::ProcessContext::kCycleActive, vst2::kVstTransportCycleActive},
    {vst3::ProcessContext::kRecording, vst2::kVstTransportRecording},
    {vst3::ProcessContext::kProjectTimeMusicValid, vst2::kVstPpqPosValid},
    {vst3::ProcessContext::kTempoValid, vst2::kVstTempoValid},
    {vst3::ProcessContext::kBarPositionValid, vst2::kVstBarsValid},
    {vst3::ProcessContext::kCycleValid, vst2::kVstCyclePosValid},
    {vst3::ProcessContext::kTimeSigValid, vst2::kVstTimeSigValid},
};

// The same pseudo-random draws on every target; each draw is a statement of its own, since
// the order in which a call's arguments are evaluated differs between targets.
class Draws {
public:
    uint32_t next() { return draws.next(); }
    bool chance(uint32_t outOf) { return next() % outOf == 0; }
    template <typename T, std::size_t N>
    T pick(const T (&values)[N]) {
        return values[next() % N];
    }
    // `ordinary` now and then replaced by a hostile value.
    double orHostile(double ordinary) { return chance(3) ? pick(kHostile) : ordinary; }

private:
    kravlon_test::Xorshift32 draws{0x9E3779B9u};
};

// One block's context: a rolling position at 90 or 150 BPM, each field now and then hostile,
// each flag set or not.
vst3::ProcessContext nextContext(Draws& draws, int64_t samples) {
    vst3::ProcessContext context{};
    context.sampleRate = kRate;
    for (const FlagPair& flag : kFlags) {
        if (!draws.chance(4)) {
            context.state |= flag.vst3;
        }
    }
    const double tempo = draws.chance(2) ? 90.0 : 150.0;
    const double quarterNotes = static_cast<double>(samples) / kRate * tempo / 60.0;
    context.tempo = draws.orHostile(tempo);
    context.projectTimeMusic = draws.orHostile(quarterNotes);
    context.barPositionMusic = draws.orHostile(4.0 * std::floor(quarterNotes / 4.0));
    context.cycleStartMusic = draws.orHostile(0.0);
    context.cycleEndMusic = draws.orHostile(16.0);
    context.projectTimeSamples = draws.chance(3) ? draws.pick(kHostileSamples) : samples;
    context.timeSigNumerator = draws.chance(3) ? draws.pick(kHostileMetres) : 4;
    context.timeSigDenominator = draws.chance(3) ? draws.pick(kHostileMetres) : 4;
    return context;
}

// The time info a VST 2 host reports for the same transport.
vst2::VstTimeInfo timeInfoFor(const vst3::ProcessContext& context) {
    vst2::VstTimeInfo info{};
    info.samplePos = static_cast<double>(context.projectTimeSamples);
    info.sampleRate = context.sampleRate;
    info.ppqPos = context.projectTimeMusic;
    info.tempo = context.tempo;
    info.barStartPos = context.barPositionMusic;
    info.cycleStartPos = context.cycleStartMusic;
    info.cycleEndPos = context.cycleEndMusic;
    info.timeSigNumerator = context.timeSigNumerator;
    info.timeSigDenominator = context.timeSigDenominator;
    for (const FlagPair& flag : kFlags) {
        if ((context.state & flag.vst3) != 0) {
            info.flags |= flag.vst2;
        }
    }
    return info;
}

void addToDigest(uint64_t& digest, const float* samples, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t bits = 0;
        std::memcpy(&bits, &samples[i], sizeof bits);
        for (int byte = 0; byte < 4; ++byte) {
            digest = (digest ^ ((bits >> (8 * byte)) & 0xFFu)) * 0x100000001B3ull;
        }
    }
}

class Vst3HostileTransport : public BothModules {};

TEST_F(Vst3HostileTransport, DigestIsTheSameOnEveryTargetAndMatchesVst2) {
    apply({{kEffect, 13 / 15.0}, {kMix, 1.0}});
    ASSERT_TRUE(vst3->start(kRate, kMaxBlock));
    vst2->setSampleRate(static_cast<float>(kRate));
    vst2->setBlockSize(kMaxBlock);
    vst2->resume();
    const hostcore::StereoAudio input = testSignal(kMaxBlock);
    std::vector<float> inL(input.left), inR(input.right);
    std::vector<float> left3(kMaxBlock), right3(kMaxBlock), left2(kMaxBlock), right2(kMaxBlock);
    float* inputs[] = {inL.data(), inR.data()};
    float* outputs[] = {left2.data(), right2.data()};
    Draws draws;
    uint64_t digest = 0xCBF29CE484222325ull;
    int64_t samples = 0;
    int32_t differing = 0;
    for (int32_t block = 0; block < kBlocks; ++block) {
        const uint32_t frames = kBlockSizes[block % 8];
        const vst3::ProcessContext context = nextContext(draws, samples);
        vst3->process(inL.data(), inR.data(), left3.data(), right3.data(),
                      static_cast<int32_t>(frames), &context);
        host.answerTimeInfo(timeInfoFor(context));
        vst2->processReplacing(inputs, outputs, static_cast<int32_t>(frames));
        addToDigest(digest, left3.data(), frames);
        addToDigest(digest, right3.data(), frames);
        const std::size_t bytes = frames * sizeof(float);
        if (std::memcmp(left3.data(), left2.data(), bytes) != 0 ||
            std::memcmp(right3.data(), right2.data(), bytes) != 0) {
            ++differing;
        }
        samples += frames;
    }
    vst2->suspend();
    vst3->stop();
    EXPECT_EQ(differing, 0) << "blocks where VST 3 and VST 2 parted";
    EXPECT_EQ(digest, kDigest) << std::hex << digest;
}

} // namespace

} // namespace kravlon_vst3_test
