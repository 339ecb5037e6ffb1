#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/recording_plugin.h"

namespace {

using plx_test::Call;
using plx_test::RecordingPlugin;

constexpr int32_t kFrames = 512;
constexpr float kMark = 7.0f;

plx::MidiEvent noteAt(int32_t sampleOffset, uint8_t data1 = 0) {
    return plx::MidiEvent{sampleOffset, 0x90, data1, 0, 3};
}

// A plug-in with two input and two output buffers of kFrames samples.
class BlockDriver : public ::testing::Test {
protected:
    BlockDriver() {
        for (int32_t channel = 0; channel < 2; ++channel) {
            for (int32_t i = 0; i < kFrames; ++i) {
                in[channel][i] = 0.5f + static_cast<float>(channel);
                out[channel][i] = kMark;
            }
            inputs[channel] = in[channel];
            outputs[channel] = out[channel];
        }
    }

    void run(int32_t frames, const plx::TransportInfo* transport = nullptr) {
        plugin.processBlock(inputs, outputs, frames, transport);
    }

    RecordingPlugin plugin;
    float in[2][kFrames];
    float out[2][kFrames];
    float* inputs[2];
    float* outputs[2];
};

TEST_F(BlockDriver, BlocksWithoutFramesDoNothing) {
    ASSERT_TRUE(plugin.queueMidi(noteAt(0, 60)));
    plugin.requestReset();
    for (int32_t frames : {0, -1, -512}) {
        run(frames);
    }
    plugin.processBlock(inputs, nullptr, kFrames, nullptr); // nowhere to write: no block either
    EXPECT_EQ(plugin.callCount, 0);
    EXPECT_FALSE(plugin.isPrepared());
    EXPECT_TRUE(plugin.resetPending());
    EXPECT_EQ(plugin.midiQueue().count, 1);
    EXPECT_EQ(out[0][0], kMark);
    EXPECT_EQ(out[1][kFrames - 1], kMark);
}

TEST_F(BlockDriver, FirstBlockPreparesWithTheAnnouncedSizeThenRaisesIt) {
    plugin.requestReset();
    run(kFrames);
    ASSERT_EQ(plugin.callCount, 3);
    EXPECT_EQ(plugin.calls[0], Call::Prepare);
    EXPECT_EQ(plugin.calls[1], Call::Reset);
    EXPECT_EQ(plugin.calls[2], Call::Process);
    EXPECT_EQ(plugin.preparedRate, 44100.0);
    EXPECT_EQ(plugin.preparedBlockSize, 128);
    EXPECT_TRUE(plugin.isPrepared());
    EXPECT_EQ(plugin.maxBlockSize(), kFrames);

    run(64); // a smaller block lowers nothing and prepares nothing
    EXPECT_EQ(plugin.count(Call::Prepare), 1);
    EXPECT_EQ(plugin.maxBlockSize(), kFrames);
}

TEST_F(BlockDriver, BlockSizeZeroFallsBackToTheSampleCount) {
    plugin.setSampleRate(96000.0);
    plugin.setMaxBlockSize(0);
    run(256);
    EXPECT_EQ(plugin.preparedRate, 96000.0);
    EXPECT_EQ(plugin.preparedBlockSize, 256);
    EXPECT_EQ(plugin.maxBlockSize(), 256);
}

TEST_F(BlockDriver, ConfiguringAgainPreparesAgain) {
    run(kFrames);
    plugin.setSampleRate(48000.0);
    EXPECT_FALSE(plugin.isPrepared());
    run(kFrames);
    EXPECT_EQ(plugin.preparedRate, 48000.0);
    plugin.setMaxBlockSize(1024);
    EXPECT_FALSE(plugin.isPrepared());
    plugin.ensurePrepared();
    plugin.ensurePrepared();
    EXPECT_EQ(plugin.preparedBlockSize, 1024);
    EXPECT_EQ(plugin.count(Call::Prepare), 3);
}

TEST_F(BlockDriver, ContextDescribesTheBlock) {
    plugin.setSampleRate(48000.0);
    run(300);
    const plx::ProcessContext& context = plugin.lastContext;
    EXPECT_EQ(context.inputs, inputs);
    EXPECT_EQ(context.outputs, outputs);
    EXPECT_EQ(context.numInputs, 2);
    EXPECT_EQ(context.numOutputs, 2);
    EXPECT_EQ(context.sampleCount, 300);
    EXPECT_EQ(context.events, plugin.midiQueue().events);
    EXPECT_EQ(context.sampleRate, 48000.0);
}

TEST_F(BlockDriver, EventsAreSortedStablyAndClippedToTheBlock) {
    for (const plx::MidiEvent& event : {noteAt(10, 1), noteAt(3, 2), noteAt(600, 3), noteAt(10, 4),
                                        noteAt(0, 5), noteAt(511, 6)}) {
        ASSERT_TRUE(plugin.queueMidi(event));
    }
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
    EXPECT_EQ(plugin.midiQueue().count, 0);
}

TEST_F(BlockDriver, TheQueueTakesEventsUntilFullAndEmptiesOnRequest) {
    for (int32_t i = 0; i < plx::kMaxMidiEvents; ++i) {
        ASSERT_TRUE(plugin.queueMidi(noteAt(i)));
    }
    EXPECT_FALSE(plugin.queueMidi(noteAt(0, 9)));
    EXPECT_EQ(plugin.midiQueue().count, plx::kMaxMidiEvents);
    EXPECT_EQ(plugin.midiQueue().events[plx::kMaxMidiEvents - 1].sampleOffset,
              plx::kMaxMidiEvents - 1);
    plugin.clearMidiQueue();
    EXPECT_EQ(plugin.midiQueue().count, 0);
}

TEST_F(BlockDriver, AGivenTransportReachesTheBlockAndNoneGivesTheDefaults) {
    plx::TransportInfo told;
    told.hostTimeValid = true;
    told.playing = true;
    told.tempoValid = true;
    told.tempo = 90.0;
    told.samplePosition = 1000.0;
    run(kFrames, &told);
    EXPECT_TRUE(plugin.lastContext.transport.playing);
    EXPECT_EQ(plugin.lastContext.transport.tempo, 90.0);
    EXPECT_EQ(plugin.lastContext.transport.samplePosition, 1000.0);
    run(kFrames);
    const plx::TransportInfo defaults;
    EXPECT_FALSE(plugin.lastContext.transport.hostTimeValid);
    EXPECT_FALSE(plugin.lastContext.transport.playing);
    EXPECT_EQ(plugin.lastContext.transport.tempo, defaults.tempo);
    EXPECT_EQ(plugin.lastContext.transport.samplePosition, defaults.samplePosition);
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
    plugin.processBlock(nullptr, outputs, kFrames, nullptr);
    EXPECT_EQ(plugin.lastContext.inputs, nullptr);
    EXPECT_EQ(plugin.outputsSeen[0][0], 0.0f);
    EXPECT_EQ(out[0][kFrames - 1], 0.0f);
    EXPECT_EQ(out[1][0], kMark);
    EXPECT_EQ(plugin.count(Call::Process), 1);
}

TEST_F(BlockDriver, RequestedResetsAreTakenOnceAtTheNextBlock) {
    run(kFrames);
    plugin.requestReset();
    plugin.requestReset();
    run(kFrames);
    run(kFrames);
    EXPECT_EQ(plugin.count(Call::Reset), 1);
    EXPECT_FALSE(plugin.resetPending());
}

TEST_F(BlockDriver, ResumePreparesOnceThenOnlyResets) {
    plugin.setSampleRate(48000.0);
    plugin.setMaxBlockSize(256);
    ASSERT_TRUE(plugin.queueMidi(noteAt(0)));
    plugin.resume();
    ASSERT_EQ(plugin.callCount, 2);
    EXPECT_EQ(plugin.calls[0], Call::Prepare);
    EXPECT_EQ(plugin.calls[1], Call::Reset);
    EXPECT_EQ(plugin.preparedRate, 48000.0);
    EXPECT_EQ(plugin.preparedBlockSize, 256);
    EXPECT_TRUE(plugin.isPrepared());
    EXPECT_EQ(plugin.midiQueue().count, 0);

    plugin.resume();
    run(kFrames);
    EXPECT_EQ(plugin.count(Call::Prepare), 1);
    EXPECT_EQ(plugin.count(Call::Reset), 2);
}

TEST_F(BlockDriver, ResumePassesTheBlockSizeAsItStands) {
    plugin.setMaxBlockSize(0);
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
    ASSERT_TRUE(plugin.queueMidi(noteAt(0)));

    plugin.processBlock(nullptr, outputs, 8, nullptr);
    EXPECT_FALSE(plugin.isPrepared());
    EXPECT_EQ(plugin.count(Call::Process), 0);
    EXPECT_EQ(plugin.midiQueue().count, 0);
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(left[i], 0.0f);
        EXPECT_EQ(right[i], 0.0f);
    }

    plugin.processBlock(nullptr, outputs, 8, nullptr);
    EXPECT_TRUE(plugin.isPrepared());
    EXPECT_EQ(plugin.count(Call::Prepare), 2);
    EXPECT_EQ(plugin.count(Call::Process), 1);
}

} // namespace
