// "Stutter Drive" chops at the host's tempo whatever shape of time:Position the host sends,
// block after block: board hosts on JACK (beat within the bar plus bar and barBeat), hosts
// sending bar and barBeat alone, and a host with a running beat alone. The LV2 module gives
// the VST 2 module's samples at the same musical position, and its gate opens and closes
// every thirty-second note at the tempo. barBeat goes as a double here (hosts also send a
// float) so that both modules are told the same position to the last bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/lv2/lv2_fixture.h"
#include "tests/lv2/position_sequence.h"

namespace kravlon_lv2_test {

namespace {

constexpr double kBoardRate = 48000.0;
constexpr uint32_t kPiece = 256;
constexpr double kStart = 5.25; // quarter notes, in the second bar

enum class Shape { BoardHost, BarOnly, RunningBeat, RunningBeatInEighths };

// The fields a host of `shape` sends for quarter-note position `q` in 4/4 (or 6/8 in eighths).
std::vector<PositionField> fieldsFor(Shape shape, double tempo, double q, double frame) {
    const bool eighths = shape == Shape::RunningBeatInEighths;
    const double beatsPerBar = eighths ? 6.0 : 4.0;
    const double beats = eighths ? q * 2.0 : q;
    const double bar = std::floor(beats / beatsPerBar);
    const double barBeat = beats - bar * beatsPerBar;
    std::vector<PositionField> fields = {
        {LV2_TIME__frame, Number::Long, frame},
        {LV2_TIME__speed, Number::Float, 1.0},
        {LV2_TIME__beatsPerMinute, Number::Float, tempo},
        {LV2_TIME__beatsPerBar, Number::Float, beatsPerBar},
        {LV2_TIME__beatUnit, Number::Int, eighths ? 8.0 : 4.0},
    };
    switch (shape) {
    case Shape::BoardHost: // beat is the whole beat within the bar
        fields.push_back({LV2_TIME__bar, Number::Long, bar});
        fields.push_back({LV2_TIME__barBeat, Number::Double, barBeat});
        fields.push_back({LV2_TIME__beat, Number::Double, std::floor(barBeat)});
        break;
    case Shape::BarOnly:
        fields.push_back({LV2_TIME__bar, Number::Long, bar});
        fields.push_back({LV2_TIME__barBeat, Number::Double, barBeat});
        break;
    case Shape::RunningBeat:
    case Shape::RunningBeatInEighths:
        fields.push_back({LV2_TIME__beat, Number::Double, beats});
        break;
    }
    return fields;
}

class PositionShapes : public BothModules {};

TEST_F(PositionShapes, StutterDriveChopsAtTheTempoAsThroughVst) {
    struct Case {
        const char* what;
        Shape shape;
        double tempo;
    };
    const Case cases[] = {
        {"board host at 90", Shape::BoardHost, 90.0},
        {"board host at 150", Shape::BoardHost, 150.0},
        {"bar and barBeat at 90", Shape::BarOnly, 90.0},
        {"bar and barBeat at 150", Shape::BarOnly, 150.0},
        {"running beat at 150", Shape::RunningBeat, 150.0},
        {"running beat in eighths at 90", Shape::RunningBeatInEighths, 90.0},
    };
    // Two quarter notes at the slower tempo.
    const std::size_t frames = static_cast<std::size_t>(2.0 * 60.0 / 90.0 * kBoardRate);
    hostcore::StereoAudio input = testSignal(frames);
    input.sampleRate = kBoardRate;
    const std::vector<Setting> stutter = {{"effect", 13.0f}, {"mix", 100.0f}};
    apply(stutter);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const hostcore::SteadyTimeline timeline{kBoardRate, c.tempo, kStart, 4};
        vst = std::make_unique<vsthost::PluginInstance>(vstLibrary().entry(), &host);
        apply(stutter);
        const hostcore::StereoAudio expected = renderVst(input, 0, timeline);

        auto board = makeLv2(kBoardRate);
        for (const Setting& setting : stutter) {
            board->setControl(setting.id, setting.plain);
        }
        board->activate();
        std::vector<float> left(frames), right(frames);
        for (std::size_t start = 0; start < frames; start += kPiece) {
            const hostcore::TimelinePosition p = timeline.at(static_cast<double>(start));
            board->sendSequence(positionSequence(
                bundle().urids(), fieldsFor(c.shape, c.tempo, p.quarterNotes, p.samplePosition)));
            const auto n = static_cast<uint32_t>(std::min<std::size_t>(kPiece, frames - start));
            board->run(&input.left[start], &input.right[start], &left[start], &right[start], n);
        }
        EXPECT_TRUE(sameSamples(expected.left, left));
        EXPECT_TRUE(sameSamples(expected.right, right));

        // The gate: in each of the first thirty-second notes from the next whole one, the
        // second half is loud on even steps and near silent on odd ones.
        const double stepSamples = kBoardRate * 60.0 / c.tempo / 8.0;
        const double firstStep = std::ceil(kStart * 8.0);
        for (int32_t k = 0; k < 6; ++k) {
            const double step = firstStep + k;
            const double begin = ((step + 0.5) / 8.0 - kStart) * 60.0 / c.tempo * kBoardRate;
            double level = 0.0;
            const auto from = static_cast<std::size_t>(begin);
            const auto count = static_cast<std::size_t>(stepSamples / 2.0) - 1;
            for (std::size_t i = from; i < from + count && i < frames; ++i) {
                level = std::max(level, static_cast<double>(std::fabs(left[i])));
            }
            const bool open = static_cast<int64_t>(step) % 2 == 0;
            EXPECT_EQ(level > 0.05, open) << "step " << step << " level " << level;
        }
    }
}

} // namespace

} // namespace kravlon_lv2_test
