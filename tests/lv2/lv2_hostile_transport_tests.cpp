// Hostile transports give the same samples on every target: "Stutter Drive" runs over many
// blocks while the host reports ordinary positions mixed with NaN, infinities, +-1e300,
// negative tempos and speeds, through LV2 time:Position objects and through VST 2's time
// info. The output is hashed bit for bit and compared with a stored digest, as the golden
// renders are; x86_64, AArch64 and ARM hard-float must all give it. Positions come in every
// host's shape, at frame offsets and two in a block, and as a host that sends anything sends
// them: any field in any number type, up to four a block, timed before the block or after it,
// into a state built up while another effect played. A bar goes as time:Long only when it is a
// whole number a host could hold in one: converting any other would give INT64_MIN on x86_64
// and a saturated value on ARM, and the targets would be told different positions. Every draw
// is a statement of its own: the order in which a call's arguments are evaluated is not the same
// on every target, and two draws in one call would give the targets different positions too.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/lv2/lv2_fixture.h"
#include "tests/lv2/position_sequence.h"
#include "tests/support/xorshift32.h"

namespace kravlon_lv2_test {

namespace {

constexpr int32_t kBlocks = 3000;
// Recorded once all three targets gave them.
constexpr uint64_t kLv2Digest = 0x01f612923a2968a1ull;
constexpr uint64_t kVstDigest = 0xe709e4eff79a14b4ull;
constexpr uint64_t kAnyFieldDigest = 0x2b429772cfed6a8full;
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
    uint32_t next() { return draws.next(); }
    bool chance(uint32_t outOf) { return next() % outOf == 0; }
    double hostile() { return kHostile[next() % (sizeof kHostile / sizeof kHostile[0])]; }

private:
    kravlon_test::Xorshift32 draws{0x2545F491u};
};

// What the host reports for one block: an ordinary rolling position at 90 or 150 BPM, with
// each field now and then replaced by a hostile value.
struct Report {
    double frame, speed, tempo, quarterNotes, barStart, bar, barBeat, beatsPerBar;
};

Report nextReport(Draws& draws, double samples) {
    const double tempo = draws.chance(2) ? 90.0 : 150.0;
    const double quarterNotes = samples / kRate * tempo / 60.0;
    const double bar = std::floor(quarterNotes / 4.0);
    Report report{samples, 1.0, tempo, quarterNotes, 4.0 * bar, bar, quarterNotes - 4.0 * bar, 4.0};
    double* fields[] = {&report.frame,    &report.speed, &report.tempo,   &report.quarterNotes,
                        &report.barStart, &report.bar,   &report.barBeat, &report.beatsPerBar};
    for (double* field : fields) {
        if (draws.chance(3)) {
            *field = draws.hostile();
        }
    }
    return report;
}

// What a host that holds `value` in an atom of `type` sends: a whole-number type carries it
// truncated and saturated at the type's limits, and not-a-number as 0.
double heldAs(Number type, double value) {
    if (type == Number::Float || type == Number::Double) {
        return value;
    }
    if (std::isnan(value)) {
        return 0.0;
    }
    // The largest doubles an int32_t and an int64_t hold: 2^31 - 1 and 2^63 - 1024.
    const double largest = type == Number::Int ? 2147483647.0 : 9223372036854774784.0;
    const double smallest = type == Number::Int ? -2147483648.0 : -9223372036854775808.0;
    return value > largest ? largest : (value < smallest ? smallest : value);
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
    const hostcore::StereoAudio input = testSignal(kMaxBlock);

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
        std::vector<PositionEvent> events;
        const int32_t count = draws.chance(4) ? 0 : (draws.chance(5) ? 2 : 1);
        for (int32_t e = 0; e < count; ++e) {
            const int64_t at = e == 0 ? 0 : static_cast<int64_t>(draws.next() % frames);
            const Report r = nextReport(draws, samples + static_cast<double>(at));
            std::vector<PositionField> fields = {
                {LV2_TIME__frame, Number::Double, r.frame},
                {LV2_TIME__speed, Number::Float, r.speed},
                {LV2_TIME__beatsPerMinute, Number::Double, r.tempo},
                {LV2_TIME__beatsPerBar, Number::Double, r.beatsPerBar},
                {LV2_TIME__beatUnit, Number::Int, 4.0},
            };
            const bool wholeBar = r.bar == std::floor(r.bar) && std::fabs(r.bar) < 1e15;
            switch (draws.next() % 3) {
            case 0: // a board host: the beat within the bar besides bar and barBeat
                fields.push_back({LV2_TIME__bar, wholeBar ? Number::Long : Number::Double, r.bar});
                fields.push_back({LV2_TIME__barBeat, Number::Double, r.barBeat});
                fields.push_back({LV2_TIME__beat, Number::Double, std::floor(r.barBeat)});
                break;
            case 1:
                fields.push_back({LV2_TIME__bar, wholeBar ? Number::Long : Number::Double, r.bar});
                fields.push_back({LV2_TIME__barBeat, Number::Float, r.barBeat});
                break;
            default:
                fields.push_back({LV2_TIME__beat, Number::Double, r.quarterNotes});
                break;
            }
            if (draws.chance(5)) {
                fields.resize(draws.next() % fields.size());
            }
            events.push_back({at, fields});
        }
        if (!events.empty()) {
            lv2->sendSequence(positionSequence(urids, events));
        }
        lv2->run(input.left.data(), input.right.data(), left.data(), right.data(), frames);
        digest.add(left.data(), frames);
        digest.add(right.data(), frames);
        samples += frames;
    }
    EXPECT_EQ(digest.value, kLv2Digest) << std::hex << digest.value;
}

// A host that sends anything: each field of time:Position, the metre's too, present or not,
// ordinary or hostile, in any of the four number types; one to four objects a block, some timed
// before the block or long after its end. Another effect plays while the transport's state
// builds up over the first half; then "Stutter Drive" takes over from that state.
TEST_F(HostileTransport, LV2AnyFieldOfAnyTypeAtAnyTime) {
    apply({{"effect", 0.0f}, {"mix", 100.0f}});
    lv2->activate();
    lv2host::UridTable& urids = bundle().urids();
    const char* const properties[] = {
        LV2_TIME__frame, LV2_TIME__speed,   LV2_TIME__beatsPerMinute, LV2_TIME__beat,
        LV2_TIME__bar,   LV2_TIME__barBeat, LV2_TIME__beatsPerBar,    LV2_TIME__beatUnit};
    std::vector<float> left(kMaxBlock), right(kMaxBlock);
    Draws draws;
    Digest digest;
    for (int32_t block = 0; block < kBlocks; ++block) {
        if (block == kBlocks / 2) {
            stutter();
        }
        const uint32_t frames = kBlockSizes[block % 8];
        std::vector<PositionEvent> events(1 + draws.next() % 4);
        for (PositionEvent& event : events) {
            if (draws.chance(5)) {
                event.frame = draws.chance(3) ? 1000000 : -5;
            } else {
                event.frame = static_cast<int64_t>(draws.next() % (frames + 1));
            }
            for (const char* property : properties) {
                if (draws.chance(3)) {
                    continue;
                }
                const double value = draws.chance(2)
                                         ? draws.hostile()
                                         : static_cast<double>(draws.next() % 20000) / 100.0;
                const auto type = static_cast<Number>(draws.next() % 4);
                event.fields.push_back({property, type, heldAs(type, value)});
            }
        }
        lv2->sendSequence(positionSequence(urids, events));
        lv2->run(input.left.data(), input.right.data(), left.data(), right.data(), frames);
        digest.add(left.data(), frames);
        digest.add(right.data(), frames);
    }
    EXPECT_EQ(digest.value, kAnyFieldDigest) << std::hex << digest.value;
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
    EXPECT_EQ(digest.value, kVstDigest) << std::hex << digest.value;
}

} // namespace

} // namespace kravlon_lv2_test
