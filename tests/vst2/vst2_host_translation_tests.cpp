// The VST 2 shell's translation of what the host hands over: its events into the core's MIDI
// queue, its time info into the core's transport, asked once per block.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "tests/support/recording_plugin.h"
#include "tests/support/vst2_event_block.h"
#include "tests/support/vst2_fake_host.h"
#include "vst2/record.h"
#include "vst2/vst2.h"

namespace {

using plx_test::Call;
using plx_test::EventBlock;
using plx_test::FakeHost;
using plx_test::RecordingPlugin;

constexpr int32_t kFrames = 512;

plx::Plugin* makeRecorder() { return new RecordingPlugin(); }

// A recording plug-in behind a record made by the entry code, wired to a fake host.
class HostTranslation : public ::testing::Test {
protected:
    HostTranslation()
        : record(plx::createRecord(&FakeHost::callback, &makeRecorder)),
          plugin(*static_cast<RecordingPlugin*>(record->object)) {
        for (int32_t channel = 0; channel < 2; ++channel) {
            inputs[channel] = in[channel];
            outputs[channel] = out[channel];
        }
    }
    ~HostTranslation() override { record->dispatcher(record, vst2::effClose, 0, 0, nullptr, 0.0f); }

    void run(int32_t frames) { record->processReplacing(record, inputs, outputs, frames); }

    void deliver(const vst2::VstEvents* events) {
        EXPECT_EQ(record->dispatcher(record, vst2::effProcessEvents, 0, 0,
                                     const_cast<vst2::VstEvents*>(events), 0.0f),
                  1);
    }
    void deliver(EventBlock& block) { deliver(block.get()); }

    FakeHost host;
    vst2::AEffect* record;
    RecordingPlugin& plugin;
    float in[2][kFrames] = {};
    float out[2][kFrames] = {};
    float* inputs[2];
    float* outputs[2];
};

TEST_F(HostTranslation, EventsAccumulateUpToTheQueueSize) {
    EventBlock first;
    for (int i = 0; i < 1000; ++i) {
        first.addMidi(i, 0x90, static_cast<uint8_t>(i & 0x7F));
    }
    EventBlock second;
    for (int i = 0; i < 30; ++i) {
        second.addMidi(1000 + i, 0x80);
    }
    deliver(first);
    deliver(second);
    ASSERT_EQ(plugin.midiQueue().count, plx::kMaxMidiEvents);
    EXPECT_EQ(plugin.midiQueue().events[999].sampleOffset, 999);
    EXPECT_EQ(plugin.midiQueue().events[1023].sampleOffset, 1023);
    EXPECT_EQ(plugin.midiQueue().events[1023].status, 0x80);
    deliver(second); // a full queue takes nothing more
    EXPECT_EQ(plugin.midiQueue().count, plx::kMaxMidiEvents);
}

TEST_F(HostTranslation, OnlyMidiEventsAreQueued) {
    EventBlock block;
    block.addNull();
    block.addOfKind(vst2::kVstSysExType, 4);
    block.addMidi(8, 0xB0, 7, 99);
    block.addOfKind(0, 4);
    block.addNull();
    deliver(block);
    deliver(static_cast<const vst2::VstEvents*>(nullptr));
    ASSERT_EQ(plugin.midiQueue().count, 1);
    const plx::MidiEvent& event = plugin.midiQueue().events[0];
    EXPECT_EQ(event.sampleOffset, 8);
    EXPECT_EQ(event.status, 0xB0);
    EXPECT_EQ(event.data1, 7);
    EXPECT_EQ(event.data2, 99);
    EXPECT_EQ(event.length, 3);
}

TEST_F(HostTranslation, AnEventBeforeTheBlockIsTakenAtItsStart) {
    EventBlock block;
    block.addMidi(-5, 0x90, 5);
    deliver(block);
    ASSERT_EQ(plugin.midiQueue().count, 1);
    EXPECT_EQ(plugin.midiQueue().events[0].sampleOffset, 0);
}

TEST_F(HostTranslation, NegativeEventCountQueuesNothing) {
    EventBlock block;
    block.addMidi(0, 0x90);
    auto* events = const_cast<vst2::VstEvents*>(block.get());
    events->numEvents = -3;
    deliver(events);
    EXPECT_EQ(plugin.midiQueue().count, 0);
}

TEST_F(HostTranslation, LengthFollowsTheStatusByte) {
    struct LengthCase {
        uint8_t status;
        uint8_t length;
    };
    const LengthCase cases[] = {{0xC5, 2}, {0x93, 3}, {0xF8, 1}, {0xF2, 3}, {0xF1, 2},
                                {0xF3, 2}, {0xDF, 2}, {0xE0, 3}, {0xC0, 2}, {0xBF, 3},
                                {0xF0, 1}, {0xFF, 1}, {0x40, 3}};
    EventBlock block;
    for (const LengthCase& c : cases) {
        block.addMidi(0, c.status);
    }
    deliver(block);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(plugin.midiQueue().events[i].length, cases[i].length)
            << std::hex << int{cases[i].status};
    }
}

TEST_F(HostTranslation, AsksTheHostForTimeOncePerBlock) {
    run(kFrames);
    run(kFrames);
    EXPECT_EQ(host.timeRequests, 2);
    EXPECT_EQ(host.lastTimeRequest.record, record);
    EXPECT_EQ(host.lastTimeRequest.index, 0);
    EXPECT_EQ(host.lastTimeRequest.value, 0x3E00);
    EXPECT_EQ(host.lastTimeRequest.ptr, nullptr);
    EXPECT_EQ(host.lastTimeRequest.opt, 0.0f);
}

void expectDefaults(const plx::TransportInfo& transport) {
    const plx::TransportInfo defaults;
    EXPECT_FALSE(transport.hostTimeValid);
    EXPECT_EQ(transport.tempo, defaults.tempo);
    EXPECT_EQ(transport.samplePosition, defaults.samplePosition);
    EXPECT_EQ(transport.timeSigNumerator, defaults.timeSigNumerator);
}

TEST_F(HostTranslation, WithoutAnAnswerTheTransportKeepsItsDefaults) {
    host.time.flags = vst2::kVstTempoValid;
    host.time.tempo = 90.0;
    host.time.samplePos = 1000.0;

    host.answerTime = false;
    run(kFrames);
    expectDefaults(plugin.lastContext.transport);

    host.answerTime = true;
    vst2::AEffect* withoutHost = plx::createRecord(nullptr, &makeRecorder);
    ASSERT_NE(withoutHost, nullptr);
    withoutHost->processReplacing(withoutHost, inputs, outputs, kFrames);
    expectDefaults(static_cast<RecordingPlugin*>(withoutHost->object)->lastContext.transport);
    withoutHost->dispatcher(withoutHost, vst2::effClose, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(host.timeRequests, 1);
}

TEST_F(HostTranslation, BlocksWithoutFramesOrOutputsAskNothing) {
    for (int32_t frames : {0, -1}) {
        run(frames);
    }
    record->processReplacing(record, inputs, nullptr, kFrames);
    EXPECT_EQ(host.timeRequests, 0);
    EXPECT_EQ(plugin.count(Call::Process), 0);
}

// Every field comes from the host only when its flag is set; samplePosition always does.
TEST_F(HostTranslation, TransportFieldsFollowTheirFlags) {
    host.time.samplePos = 12345.0;
    host.time.ppqPos = 7.5;
    host.time.tempo = 90.0;
    host.time.barStartPos = 4.0;
    host.time.cycleStartPos = 2.0;
    host.time.cycleEndPos = 6.0;
    host.time.timeSigNumerator = 7;
    host.time.timeSigDenominator = 8;
    using Expect = std::function<void(plx::TransportInfo&)>;
    struct FlagCase {
        int32_t flag;
        Expect apply;
    };
    const FlagCase cases[] = {
        {0, [](plx::TransportInfo&) {}},
        {vst2::kVstTransportPlaying, [](plx::TransportInfo& t) { t.playing = true; }},
        {vst2::kVstTransportRecording, [](plx::TransportInfo& t) { t.recording = true; }},
        {vst2::kVstTransportCycleActive, [](plx::TransportInfo& t) { t.cycleActive = true; }},
        {vst2::kVstTempoValid,
         [](plx::TransportInfo& t) {
             t.tempoValid = true;
             t.tempo = 90.0;
         }},
        {vst2::kVstPpqPosValid,
         [](plx::TransportInfo& t) {
             t.ppqPositionValid = true;
             t.ppqPosition = 7.5;
         }},
        {vst2::kVstBarsValid, [](plx::TransportInfo& t) { t.barStartPosition = 4.0; }},
        {vst2::kVstCyclePosValid,
         [](plx::TransportInfo& t) {
             t.cycleStartPosition = 2.0;
             t.cycleEndPosition = 6.0;
         }},
        {vst2::kVstTimeSigValid,
         [](plx::TransportInfo& t) {
             t.timeSigNumerator = 7;
             t.timeSigDenominator = 8;
         }},
    };
    for (const FlagCase& c : cases) {
        host.time.flags = c.flag;
        run(kFrames);
        plx::TransportInfo expected;
        expected.hostTimeValid = true;
        expected.samplePosition = 12345.0;
        c.apply(expected);
        const plx::TransportInfo& seen = plugin.lastContext.transport;
        SCOPED_TRACE(c.flag);
        EXPECT_EQ(seen.hostTimeValid, expected.hostTimeValid);
        EXPECT_EQ(seen.playing, expected.playing);
        EXPECT_EQ(seen.recording, expected.recording);
        EXPECT_EQ(seen.cycleActive, expected.cycleActive);
        EXPECT_EQ(seen.tempoValid, expected.tempoValid);
        EXPECT_EQ(seen.ppqPositionValid, expected.ppqPositionValid);
        EXPECT_EQ(seen.tempo, expected.tempo);
        EXPECT_EQ(seen.ppqPosition, expected.ppqPosition);
        EXPECT_EQ(seen.barStartPosition, expected.barStartPosition);
        EXPECT_EQ(seen.cycleStartPosition, expected.cycleStartPosition);
        EXPECT_EQ(seen.cycleEndPosition, expected.cycleEndPosition);
        EXPECT_EQ(seen.samplePosition, expected.samplePosition);
        EXPECT_EQ(seen.timeSigNumerator, expected.timeSigNumerator);
        EXPECT_EQ(seen.timeSigDenominator, expected.timeSigDenominator);
    }
}

} // namespace
