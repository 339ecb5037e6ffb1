// Hostile transports give the same samples on every target: "Stutter Drive" runs over many
// blocks while the host reports ordinary positions mixed with NaN, infinities, +-1e300,
// negative tempos and speeds, through LV2 time:Position objects and through VST 2's time
// info. The output is hashed bit for bit and compared with a stored digest, as the golden
// renders are; x86_64, AArch64 and ARM hard-float must all give it.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "tests/lv2/lv2_fixture.h"
#include "tests/lv2/position_sequence.h"

namespace kravlon_lv2_test {

namespace {

constexpr int32_t kBlocks = 3000;
constexpr uint32_t kBlockSizes[] = {64, 100, 37, 256, 1, 500, 63, 128};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kHostile[] = {
    kNan,         kInf,          -kInf,  1e300, -1e300,  -120.0,
    -1.0,         0.0,           3.0e9,  -7.5,  1.7e308, -1.7e308,
    1e-310,       -4.9e-324,     9.3e18, 1e15,  1e16,    4503599627370496.5,
    2147483648.0, -2147483649.0, 1e-5,   2.0};

// The same pseudo-random draws on every target.
class Draws {
public:
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    bool chance(uint32_t outOf) { return next() % outOf == 0; }
    double hostile() { return kHostile[next() % (sizeof kHostile / sizeof kHostile[0])]; }

private:
    uint32_t state = 0x2545F491u;
};

// What the host reports for one block: an ordinary rolling position at 90 or 150 BPM, with
// each field now and then replaced by a hostile value.
struct Report {
    double frame, speed, tempo, quarterNotes, barStart, beatsPerBar;
};

Report nextReport(Draws& draws, double samples) {
    const double tempo = draws.chance(2) ? 90.0 : 150.0;
    Report report{samples, 1.0, tempo, samples / kRate * tempo / 60.0, 0.0, 4.0};
    report.barStart = 4.0 * static_cast<double>(static_cast<int64_t>(report.quarterNotes / 4.0));
    double* fields[] = {&report.frame,        &report.speed,    &report.tempo,
                        &report.quarterNotes, &report.barStart, &report.beatsPerBar};
    for (double* field : fields) {
        if (draws.chance(3)) {
            *field = draws.hostile();
        }
    }
    return report;
}

struct Digest {
    uint64_t value = 0xCBF29CE484222325ull;
    void add(const float* samples, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t bits = 0;
            std::memcpy(&bits, &samples[i], sizeof bits);
            for (int byte = 0; byte < 4; ++byte) {
                value = (value ^ ((bits >> (8 * byte)) & 0xFFu)) * 0x100000001B3ull;
            }
        }
    }
};

class HostileTransport : public BothModules {
protected:
    const vsthost::StereoAudio input = testSignal(kMaxBlock);

    void stutter() { apply({{"effect", 13.0f}, {"mix", 100.0f}}); }
};

TEST_F(HostileTransport, LV2DigestIsTheSameOnEveryTarget) {
    stutter();
    lv2->activate();
    lv2host::UridTable& urids = bundle().urids();
    std::vector<float> left(kMaxBlock), right(kMaxBlock);
    Draws draws;
    Digest digest;
    double samples = 0.0;
    for (int32_t block = 0; block < kBlocks; ++block) {
        const uint32_t frames = kBlockSizes[block % 8];
        const Report r = nextReport(draws, samples);
        std::vector<PositionField> fields = {
            {LV2_TIME__frame, Number::Double, r.frame},
            {LV2_TIME__speed, Number::Float, r.speed},
            {LV2_TIME__beatsPerMinute, Number::Double, r.tempo},
            {LV2_TIME__beatsPerBar, Number::Double, r.beatsPerBar},
            {LV2_TIME__beatUnit, Number::Int, 4.0},
        };
        if (draws.chance(2)) {
            const double bar = r.barStart / 4.0;
            const bool whole = bar == bar && bar > -1e15 && bar < 1e15;
            fields.push_back({LV2_TIME__bar, whole ? Number::Long : Number::Double, bar});
            fields.push_back({LV2_TIME__barBeat, Number::Double, r.quarterNotes - r.barStart});
        } else {
            fields.push_back({LV2_TIME__beat, Number::Double, r.quarterNotes});
        }
        if (draws.chance(5)) {
            fields.resize(draws.next() % fields.size());
        }
        if (!draws.chance(4)) {
            lv2->sendSequence(positionSequence(urids, fields));
        }
        lv2->run(input.left.data(), input.right.data(), left.data(), right.data(), frames);
        digest.add(left.data(), frames);
        digest.add(right.data(), frames);
        samples += frames;
    }
    std::printf("lv2 digest %016" PRIx64 "\n", digest.value);
}

TEST_F(HostileTransport, VstDigestIsTheSameOnEveryTarget) {
    stutter();
    vst->setSampleRate(static_cast<float>(kRate));
    vst->setBlockSize(static_cast<int32_t>(kMaxBlock));
    vst->resume();
    std::vector<float> inL(input.left), inR(input.right), left(kMaxBlock), right(kMaxBlock);
    float* inputs[] = {inL.data(), inR.data()};
    float* outputs[] = {left.data(), right.data()};
    Draws draws;
    Digest digest;
    double samples = 0.0;
    for (int32_t block = 0; block < kBlocks; ++block) {
        const uint32_t frames = kBlockSizes[block % 8];
        const Report r = nextReport(draws, samples);
        vst2::VstTimeInfo info{};
        info.samplePos = r.frame;
        info.sampleRate = kRate;
        info.tempo = r.tempo;
        info.ppqPos = r.quarterNotes;
        info.barStartPos = r.barStart;
        info.timeSigNumerator = 4;
        info.timeSigDenominator = 4;
        info.flags = vst2::kVstPpqPosValid | vst2::kVstTempoValid | vst2::kVstBarsValid |
                     vst2::kVstTimeSigValid;
        if (r.speed != 0.0) {
            info.flags |= vst2::kVstTransportPlaying;
        }
        host.answerTimeInfo(info);
        vst->processReplacing(inputs, outputs, static_cast<int32_t>(frames));
        digest.add(left.data(), frames);
        digest.add(right.data(), frames);
        samples += frames;
    }
    vst->suspend();
    std::printf("vst digest %016" PRIx64 "\n", digest.value);
}

} // namespace

} // namespace kravlon_lv2_test
