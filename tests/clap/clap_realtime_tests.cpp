// The CLAP audio path allocates, frees, locks, sleeps, reads and writes nothing: blocks of
// changing sizes with values, modulations, bypass and transports at samples inside them, and
// blocks without any. The counters are seen counting first, so that the proof cannot pass
// because nothing was counted.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "tests/clap/blocking_call_counter.h"
#include "tests/clap/clap_editor_fixture.h"
#include "tests/clap/clap_fixture.h"
#include "tests/realtime/allocation_counter.h"
#include "tests/support/signals.h"

namespace kravlon_clap_test {

namespace {

constexpr uint32_t kMaxBlock = 4096;

class ClapRealtime : public ClapModule {};

std::mutex someMutex;

TEST_F(ClapRealtime, ProcessAllocatesAndBlocksOnNothing) {
    const realtime_test::AllocationCounts making =
        realtime_test::countAllocations([] { makeClap(); });
    ASSERT_GT(making.allocations, 0u) << "the counter does not see the module's heap";
    clap_realtime_test::armBlockingCallCounter();
    { const std::lock_guard<std::mutex> held(someMutex); }
    ASSERT_GT(clap_realtime_test::disarmBlockingCallCounter(), 0u)
        << "the counter does not see a lock";

    std::vector<float> left = kravlon_test::noise(kMaxBlock, 3, 0.8f);
    std::vector<float> right = kravlon_test::noise(kMaxBlock, 5, 0.8f);
    std::vector<float> outLeft(kMaxBlock), outRight(kMaxBlock);
    const hostcore::SteadyTimeline timeline{kRate, 97.0, 0.5, 4};
    ASSERT_TRUE(clap->start(kRate, kMaxBlock));
    clap->queueValue(kMode, 1.0);
    clap->process(left.data(), right.data(), outLeft.data(), outRight.data(), 64);

    constexpr uint32_t kSizes[] = {1, 7, 64, 65, 300, 1024, 4096};
    uint64_t blocking = 0;
    const realtime_test::AllocationCounts counts = realtime_test::countAllocations([&] {
        clap_realtime_test::armBlockingCallCounter();
        double position = 64.0;
        for (uint32_t round = 0; round < 60; ++round) {
            const uint32_t frames = kSizes[round % 7];
            clap->queueValue(kFirstAmount + round % 16, round * 7 % 101, 0);
            clap->queueValue(kOutput, round % 5 == 0 ? 6.0 : -3.0, frames / 2);
            clap->queueModulation(kMix, round % 3 == 0 ? -20.0 : 15.0, frames / 3);
            clap->queueModulation(kFirstAmount + round % 16, 30.0, frames - 1);
            if (round % 9 == 0) {
                clap->queueValue(kMode, round % 2, frames / 4);
                clap->queueValue(kEffect, round % 16, frames / 5);
            }
            clap->queueValue(kBypass, round % 4 == 0 ? 1.0 : 0.0, frames / 2);
            if (round % 5 == 1) {
                clap::TransportEvent moved = claphost::transportAt(timeline, position + 1000.0);
                moved.header.time = frames / 2;
                clap->events().addRaw(&moved, sizeof(moved));
            }
            const clap::TransportEvent transport = claphost::transportAt(timeline, position);
            clap->process(left.data(), right.data(), outLeft.data(), outRight.data(), frames,
                          round % 3 == 0 ? nullptr : &transport);
            position += frames;
        }
        blocking = clap_realtime_test::disarmBlockingCallCounter();
    });
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.frees, 0u);
    EXPECT_EQ(blocking, 0u);
}

// With an editor open: its edits taken into blocks and sent to the host, the host's values
// marked for it and the levels measured, all without allocation or lock on either side.
TEST_F(ClapRealtime, AnOpenEditorAddsNothingBlockingToTheAudioPath) {
    ModuleBesideEditor beside(EditorLibrary::Ok);
    claphost::ClapPlugin plugin(beside.library());
    ASSERT_TRUE(plugin.valid());
    ASSERT_TRUE(openEditor(plugin));
    const kravlon_fake_editor::State* editor = beside.state();
    ASSERT_TRUE(editor != nullptr && editor->host != nullptr);
    std::vector<float> left = kravlon_test::noise(kMaxBlock, 3, 0.8f);
    std::vector<float> outLeft(kMaxBlock), outRight(kMaxBlock);
    ASSERT_TRUE(plugin.start(kRate, kMaxBlock));
    plugin.process(left.data(), left.data(), outLeft.data(), outRight.data(), 64);

    uint64_t blocking = 0;
    const realtime_test::AllocationCounts counts = realtime_test::countAllocations([&] {
        clap_realtime_test::armBlockingCallCounter();
        for (uint32_t round = 0; round < 40; ++round) {
            const auto parameter = static_cast<int32_t>(kFirstAmount + round % 16);
            editor->host->beginGesture(editor->host->context, parameter);
            editor->host->setParameter(editor->host->context, parameter, round % 100);
            editor->host->endGesture(editor->host->context, parameter);
            plugin.queueValue(kOutput, round % 5 == 0 ? 6.0 : -3.0, 10);
            plugin.process(left.data(), left.data(), outLeft.data(), outRight.data(),
                           round % 2 == 0 ? 64 : 1024);
        }
        blocking = clap_realtime_test::disarmBlockingCallCounter();
    });
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.frees, 0u);
    EXPECT_EQ(blocking, 0u);
    EXPECT_EQ(plugin.sent().parameters.size(), 40u * 3u);
}

} // namespace

} // namespace kravlon_clap_test
