// The LV2 shell's reading of the host's time:Position objects into the transport the grid
// sees: a table of positions as hosts send them (jalv and Ardour send bar and barBeat, hosts on
// JACK add the beat within the bar, others a running beat alone), then how the shell carries
// the position on between them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lv2/lv2_transport.h"

namespace {

using plx::lv2::HostTransport;
using plx::lv2::PositionFields;

constexpr double kRate = 48000.0;

PositionFields rolling(double tempo, double bar, double barBeat, double beatsPerBar,
                       double beatUnit) {
    PositionFields fields;
    fields.hasFrame = fields.hasSpeed = fields.hasTempo = true;
    fields.hasBar = fields.hasBarBeat = fields.hasBeatsPerBar = fields.hasBeatUnit = true;
    fields.frame = 96000.0;
    fields.speed = 1.0;
    fields.tempo = tempo;
    fields.bar = bar;
    fields.barBeat = barBeat;
    fields.beatsPerBar = beatsPerBar;
    fields.beatUnit = beatUnit;
    return fields;
}

TEST(HostTransport, NothingSentGivesTheDefaults) {
    const HostTransport transport;
    const plx::TransportInfo info = transport.snapshot();
    EXPECT_FALSE(info.hostTimeValid);
    EXPECT_FALSE(info.playing);
    EXPECT_EQ(info.tempo, 120.0);
    EXPECT_EQ(info.ppqPosition, 0.0);
}

TEST(HostTransport, PositionsAsHostsSendThem) {
    constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        PositionFields fields;
        bool playing;
        double tempo;
        double quarterNotes;
        double barStart;
        int32_t numerator;
        int32_t denominator;
    };
    PositionFields stopped = rolling(90.0, 2.0, 1.5, 4.0, 4.0);
    stopped.speed = 0.0;
    PositionFields absolute = rolling(100.0, 0.0, 0.0, 4.0, 8.0);
    absolute.hasBar = absolute.hasBarBeat = false;
    absolute.hasBeat = true;
    absolute.beat = 13.0; // eighth notes
    PositionFields board = rolling(150.0, 2.0, 1.5, 4.0, 4.0);
    board.hasBeat = true;
    board.beat = 1.0; // the beat within the bar, as hosts on JACK send it
    PositionFields badMetre = rolling(120.0, 1.0, 0.0, 0.0, kNan);
    PositionFields noBbt;
    noBbt.hasFrame = noBbt.hasSpeed = true;
    noBbt.frame = 480.0;
    noBbt.speed = 1.0;
    const Case cases[] = {
        {"bar and beat in 4/4", rolling(93.0, 1.0, 0.5, 4.0, 4.0), true, 93.0, 4.5, 4.0, 4, 4},
        {"bar and beat in 6/8", rolling(120.0, 2.0, 3.0, 6.0, 8.0), true, 120.0, 7.5, 6.0, 6, 8},
        {"stopped", stopped, false, 90.0, 9.5, 8.0, 4, 4},
        {"beat within the bar beside bar and barBeat", board, true, 150.0, 9.5, 8.0, 4, 4},
        {"absolute beat in eighths", absolute, true, 100.0, 6.5, 0.0, 4, 8},
        {"metre out of range kept at 4/4", badMetre, true, 120.0, 4.0, 4.0, 4, 4},
        {"frame and speed only", noBbt, true, 120.0, 0.0, 0.0, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostTransport transport;
        transport.update(c.fields, 0, kRate);
        const plx::TransportInfo info = transport.snapshot();
        EXPECT_TRUE(info.hostTimeValid);
        EXPECT_EQ(info.playing, c.playing);
        EXPECT_EQ(info.tempoValid, c.fields.hasTempo);
        EXPECT_EQ(info.tempo, c.tempo);
        EXPECT_EQ(info.ppqPositionValid, c.fields.hasBeat || c.fields.hasBar);
        EXPECT_DOUBLE_EQ(info.ppqPosition, c.quarterNotes);
        EXPECT_DOUBLE_EQ(info.barStartPosition, c.barStart);
        EXPECT_EQ(info.samplePosition, c.fields.frame);
        EXPECT_EQ(info.timeSigNumerator, c.numerator);
        EXPECT_EQ(info.timeSigDenominator, c.denominator);
    }
}

// Hosts send a position when something changes; in between the shell moves it on by the
// frames played, and a position that holds later in the block is moved back to its start.
TEST(HostTransport, CarriesThePositionOnBetweenUpdates) {
    HostTransport transport;
    transport.update(rolling(120.0, 0.0, 3.5, 4.0, 4.0), 0, kRate);
    transport.advance(12000, kRate); // a quarter second at 120 is half a beat
    plx::TransportInfo info = transport.snapshot();
    EXPECT_DOUBLE_EQ(info.ppqPosition, 4.0);
    EXPECT_DOUBLE_EQ(info.barStartPosition, 4.0);
    EXPECT_EQ(info.samplePosition, 96000.0 + 12000.0);

    HostTransport late;
    late.update(rolling(120.0, 1.0, 0.0, 4.0, 4.0), 480, kRate);
    info = late.snapshot();
    EXPECT_DOUBLE_EQ(info.ppqPosition, 4.0 - 480.0 * 2.0 / kRate);
    EXPECT_EQ(info.samplePosition, 96000.0 - 480.0);

    PositionFields stop;
    stop.hasSpeed = true;
    stop.speed = 0.0;
    transport.update(stop, 0, kRate);
    transport.advance(24000, kRate);
    info = transport.snapshot();
    EXPECT_FALSE(info.playing);
    EXPECT_DOUBLE_EQ(info.ppqPosition, 4.0);
}

} // namespace
