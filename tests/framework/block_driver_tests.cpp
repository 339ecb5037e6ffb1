#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "framework/vst2.h"
#include "tests/support/framework_event_block.h"
#include "tests/support/framework_fake_host.h"
#include "tests/support/recording_plugin.h"

namespace {

using plx_test::Call;
using plx_test::EventBlock;
using plx_test::FakeHost;
using plx_test::RecordingPlugin;

constexpr int32_t kFrames = 512;
constexpr float kMark = 7.0f;

// A plug-in wired to a fake host, with two input and two output buffers of kFrames samples.
class BlockDriver : public ::testing::Test {
protected:
    BlockDriver() {
        plugin.effect = &record;
        plugin.hostCallback = &FakeHost::callback;
        for (int32_t channel = 0; channel < 2; ++channel) {
            for (int32_t i = 0; i < kFrames; ++i) {
                in[channel][i] = 0.5f + static_cast<float>(channel);
                out[channel][i] = kMark;
            }
            inputs[channel] = in[channel];
            outputs[channel] = out[channel];
        }
    }

    void run(int32_t frames) { plugin.processBlock(inputs, outputs, frames); }

    void deliver(EventBlock& block) { plugin.enqueueEvents(block.get()); }

    FakeHost host;
    vst2::AEffect record = {};
    RecordingPlugin plugin;
    float in[2][kFrames];
    float out[2][kFrames];
    float* inputs[2];
    float* outputs[2];
};

TEST_F(BlockDriver, BlocksWithoutFramesDoNothing) {
    EventBlock block;
    block.addMidi(0, 0x90, 60, 100);
    deliver(block);
    plugin.resetRequested = true;
    for (int32_t frames : {0, -1, -512}) {
        run(frames);
    }
    plugin.processBlock(inputs, nullptr, kFrames); // nowhere to write: no block either
    EXPECT_EQ(plugin.callCount, 0);
    EXPECT_FALSE(plugin.prepared);
    EXPECT_TRUE(plugin.resetRequested.load());
    EXPECT_EQ(host.timeRequests, 0);
    EXPECT_EQ(plugin.midiInQueue.count, 1);
    EXPECT_EQ(out[0][0], kMark);
    EXPECT_EQ(out[1][kFrames - 1], kMark);
}

TEST_F(BlockDriver, FirstBlockPreparesWithTheAnnouncedSizeThenRaisesIt) {
    plugin.resetRequested = true;
    run(kFrames);
    ASSERT_EQ(plugin.callCount, 3);
    EXPECT_EQ(plugin.calls[0], Call::Prepare);
    EXPECT_EQ(plugin.calls[1], Call::Reset);
    EXPECT_EQ(plugin.calls[2], Call::Process);
    EXPECT_EQ(plugin.preparedRate, 44100.0);
    EXPECT_EQ(plugin.preparedBlockSize, 128);
    EXPECT_TRUE(plugin.prepared);
    EXPECT_EQ(plugin.maxBlockSize, kFrames);

    run(64); // a smaller block lowers nothing and prepares nothing
    EXPECT_EQ(plugin.count(Call::Prepare), 1);
    EXPECT_EQ(plugin.maxBlockSize, kFrames);
}

TEST_F(BlockDriver, BlockSizeZeroFallsBackToTheSampleCount) {
    plugin.sampleRate = 96000.0;
    plugin.maxBlockSize = 0;
    plugin.prepared = false;
    run(256);
    EXPECT_EQ(plugin.preparedRate, 96000.0);
    EXPECT_EQ(plugin.preparedBlockSize, 256);
    EXPECT_EQ(plugin.maxBlockSize, 256);
}

TEST_F(BlockDriver, ContextDescribesTheBlock) {
    plugin.sampleRate = 48000.0;
    run(300);
    const plx::ProcessContext& context = plugin.lastContext;
    EXPECT_EQ(context.inputs, inputs);
    EXPECT_EQ(context.outputs, outputs);
    EXPECT_EQ(context.numInputs, 2);
    EXPECT_EQ(context.numOutputs, 2);
    EXPECT_EQ(context.sampleCount, 300);
    EXPECT_EQ(context.events, plugin.midiInQueue.events);
    EXPECT_EQ(context.sampleRate, 48000.0);
}

TEST_F(BlockDriver, EventsAreSortedStablyAndClippedToTheBlock) {
    EventBlock block;
    block.addMidi(10, 0x90, 1);
    block.addMidi(3, 0x90, 2);
    block.addMidi(600, 0x90, 3);
    block.addMidi(10, 0x90, 4);
    block.addMidi(-5, 0x90, 5);
    block.addMidi(511, 0x90, 6);
    deliver(block);
    run(kFrames);
    struct Seen {
        int32_t offset;
        uint8_t data1;
    };
    // Sorted first, then clipped: the late event stays behind the one at 511.
    const Seen expected[] = {{0, 5}, {3, 2}, {10, 1}, {10, 4}, {511, 6}, {511, 3}};
    ASSERT_EQ(plugin.eventsSeen, 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(plugin.events[i].sampleOffset, expected[i].offset) << i;
        EXPECT_EQ(plugin.events[i].data1, expected[i].data1) << i;
    }
    EXPECT_EQ(plugin.midiInQueue.count, 0);
}

TEST_F(BlockDriver, EventsAccumulateUpToTheQueueSize) {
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
    ASSERT_EQ(plugin.midiInQueue.count, plx::kMaxMidiEvents);
    EXPECT_EQ(plugin.midiInQueue.events[999].sampleOffset, 999);
    EXPECT_EQ(plugin.midiInQueue.events[1023].sampleOffset, 1023);
    EXPECT_EQ(plugin.midiInQueue.events[1023].status, 0x80);
    deliver(second); // a full queue takes nothing more
    EXPECT_EQ(plugin.midiInQueue.count, plx::kMaxMidiEvents);
}

TEST_F(BlockDriver, OnlyMidiEventsAreQueued) {
    EventBlock block;
    block.addNull();
    block.addOfKind(vst2::kVstSysExType, 4);
    block.addMidi(8, 0xB0, 7, 99);
    block.addOfKind(0, 4);
    block.addNull();
    deliver(block);
    plugin.enqueueEvents(nullptr);
    ASSERT_EQ(plugin.midiInQueue.count, 1);
    const plx::MidiEvent& event = plugin.midiInQueue.events[0];
    EXPECT_EQ(event.sampleOffset, 8);
    EXPECT_EQ(event.status, 0xB0);
    EXPECT_EQ(event.data1, 7);
    EXPECT_EQ(event.data2, 99);
    EXPECT_EQ(event.length, 3);
}

TEST_F(BlockDriver, NegativeEventCountQueuesNothing) {
    EventBlock block;
    block.addMidi(0, 0x90);
    auto* events = const_cast<vst2::VstEvents*>(block.get());
    events->numEvents = -3;
    plugin.enqueueEvents(events);
    EXPECT_EQ(plugin.midiInQueue.count, 0);
}

TEST_F(BlockDriver, LengthFollowsTheStatusByte) {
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
        EXPECT_EQ(plugin.midiInQueue.events[i].length, cases[i].length)
            << std::hex << int{cases[i].status};
    }
}

TEST_F(BlockDriver, AsksTheHostForTimeOncePerBlock) {
    run(kFrames);
    run(kFrames);
    EXPECT_EQ(host.timeRequests, 2);
    EXPECT_EQ(host.lastTimeRequest.effect, &record);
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

TEST_F(BlockDriver, WithoutAnAnswerTheTransportKeepsItsDefaults) {
    host.time.flags = vst2::kVstTempoValid;
    host.time.tempo = 90.0;
    host.time.samplePos = 1000.0;

    host.answerTime = false;
    run(kFrames);
    expectDefaults(plugin.lastContext.transport);

    host.answerTime = true;
    plugin.hostCallback = nullptr;
    run(kFrames);
    expectDefaults(plugin.lastContext.transport);

    plugin.hostCallback = &FakeHost::callback;
    plugin.effect = nullptr;
    run(kFrames);
    expectDefaults(plugin.lastContext.transport);
    EXPECT_EQ(host.timeRequests, 1);
}

// Every field comes from the host only when its flag is set; samplePosition always does.
TEST_F(BlockDriver, TransportFieldsFollowTheirFlags) {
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

TEST_F(BlockDriver, SeparateOutputsStartSilentAndInPlaceOnesKeepTheirInput) {
    outputs[1] = in[1]; // in place on the second channel
    run(kFrames);
    for (int32_t i = 0; i < RecordingPlugin::kRecordedSamples; ++i) {
        EXPECT_EQ(plugin.outputsSeen[0][i], 0.0f);
        EXPECT_EQ(plugin.outputsSeen[1][i], 1.5f);
    }
    EXPECT_EQ(out[0][kFrames - 1], 0.0f);
    EXPECT_EQ(in[1][kFrames - 1], 1.5f);
    EXPECT_EQ(out[1][0], kMark);
}

TEST_F(BlockDriver, InPlaceMatchesAnyInputChannel) {
    outputs[0] = in[1];
    outputs[1] = in[0];
    run(kFrames);
    EXPECT_EQ(plugin.outputsSeen[0][0], 1.5f);
    EXPECT_EQ(plugin.outputsSeen[1][0], 0.5f);
}

TEST_F(BlockDriver, NullInputArrayClearsAllOutputsAndNullOutputsAreSkipped) {
    outputs[1] = nullptr;
    plugin.processBlock(nullptr, outputs, kFrames);
    EXPECT_EQ(plugin.lastContext.inputs, nullptr);
    EXPECT_EQ(plugin.outputsSeen[0][0], 0.0f);
    EXPECT_EQ(out[0][kFrames - 1], 0.0f);
    EXPECT_EQ(out[1][0], kMark);
    EXPECT_EQ(plugin.count(Call::Process), 1);
}

TEST_F(BlockDriver, RequestedResetsAreTakenOnceAtTheNextBlock) {
    run(kFrames);
    plugin.resetRequested.store(true, std::memory_order_release);
    plugin.resetRequested.store(true, std::memory_order_release);
    run(kFrames);
    run(kFrames);
    EXPECT_EQ(plugin.count(Call::Reset), 1);
    EXPECT_FALSE(plugin.resetRequested.load());
}

TEST_F(BlockDriver, ResumePreparesOnceThenOnlyResets) {
    plugin.sampleRate = 48000.0;
    plugin.maxBlockSize = 256;
    EventBlock block;
    block.addMidi(0, 0x90);
    deliver(block);
    plugin.resume();
    ASSERT_EQ(plugin.callCount, 2);
    EXPECT_EQ(plugin.calls[0], Call::Prepare);
    EXPECT_EQ(plugin.calls[1], Call::Reset);
    EXPECT_EQ(plugin.preparedRate, 48000.0);
    EXPECT_EQ(plugin.preparedBlockSize, 256);
    EXPECT_TRUE(plugin.prepared);
    EXPECT_EQ(plugin.midiInQueue.count, 0);

    plugin.resume();
    run(kFrames);
    EXPECT_EQ(plugin.count(Call::Prepare), 1);
    EXPECT_EQ(plugin.count(Call::Reset), 2);
}

TEST_F(BlockDriver, ResumePassesTheBlockSizeAsItStands) {
    plugin.maxBlockSize = 0;
    plugin.resume();
    EXPECT_EQ(plugin.preparedBlockSize, 0);
}

// A plug-in whose preparation fails the first time, as an allocation in prepare can.
class FailingPrepare : public RecordingPlugin {
public:
    void prepare(double rate, int32_t blockSize) override {
        RecordingPlugin::prepare(rate, blockSize);
        if (failuresLeft > 0) {
            --failuresLeft;
            throw std::bad_alloc();
        }
    }
    int32_t failuresLeft = 1;
};

TEST(BlockDriverFailure, FailedPreparationGivesASilentBlockAndIsRetried) {
    FailingPrepare plugin;
    float left[8], right[8];
    float* outputs[2] = {left, right};
    std::fill(std::begin(left), std::end(left), kMark);
    std::fill(std::begin(right), std::end(right), kMark);
    EventBlock block;
    block.addMidi(0, 0x90);
    plugin.enqueueEvents(block.get());

    plugin.processBlock(nullptr, outputs, 8);
    EXPECT_FALSE(plugin.prepared);
    EXPECT_EQ(plugin.count(Call::Process), 0);
    EXPECT_EQ(plugin.midiInQueue.count, 0);
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(left[i], 0.0f);
        EXPECT_EQ(right[i], 0.0f);
    }

    plugin.processBlock(nullptr, outputs, 8);
    EXPECT_TRUE(plugin.prepared);
    EXPECT_EQ(plugin.count(Call::Prepare), 2);
    EXPECT_EQ(plugin.count(Call::Process), 1);
}

} // namespace
