// The audio path allocates and frees nothing: the fixture grid through the block driver, and
// the built module through our host, across block sizes, sample rates, parameter changes,
// resets and transport answers. The counter itself is checked first, so the proof cannot pass
// because nothing was counted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "host/vst2/plugin_instance.h"
#include "host/vst2/plugin_library.h"
#include "host/vst2/tool_host.h"
#include "tests/realtime/allocation_counter.h"
#include "tests/support/fixture_grid.h"
#include "vst2/vst2.h"

namespace realtime_test {
namespace {

constexpr int32_t kOutput = 0;
constexpr int32_t kMode = 2;
constexpr int32_t kMix = 3;
constexpr int32_t kFirstAmount = 4;
constexpr int32_t kMaxBlock = 4096;

// A fixed-seed generator, the same on every target.
class Random {
public:
    explicit Random(uint32_t seed) : state(seed) {}
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    float unit() { return static_cast<float>(next() >> 8) / 16777216.0f; }
    // 1..limit, with the largest size first drawn from 1, 2, 4 .. 4096 alike, so that small
    // and large blocks both occur often.
    int32_t blockSize(int32_t limit) {
        const uint32_t bits = next() % 13u;
        const uint32_t size = 1u + next() % (1u << bits);
        return static_cast<int32_t>(size > static_cast<uint32_t>(limit) ? limit : size);
    }

private:
    uint32_t state;
};

struct StereoBuffers {
    StereoBuffers() : left(kMaxBlock), right(kMaxBlock), outLeft(kMaxBlock), outRight(kMaxBlock) {}
    void fill(Random& random) {
        for (int32_t i = 0; i < kMaxBlock; ++i) {
            left[static_cast<std::size_t>(i)] = 2.0f * random.unit() - 1.0f;
            right[static_cast<std::size_t>(i)] = 1.5f * random.unit() - 0.75f;
        }
    }
    std::vector<float> left, right, outLeft, outRight;
    float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
};

void* volatile keptPointer = nullptr;

TEST(AllocationCounter, CountsEveryAllocatorEntry) {
    const AllocationCounts nothing = countAllocations([] {});
    EXPECT_EQ(nothing.allocations, 0u);
    EXPECT_EQ(nothing.frees, 0u);

    const AllocationCounts counted = countAllocations([] {
        keptPointer = std::malloc(32);
        std::free(keptPointer);
        keptPointer = std::calloc(4, 8);
        keptPointer = std::realloc(keptPointer, 64);
        std::free(keptPointer);
        auto* number = new int(7);
        keptPointer = number;
        delete number;
        std::vector<float> grown(100);
        keptPointer = grown.data();
    });
    EXPECT_EQ(counted.allocations, 5u);
    EXPECT_EQ(counted.frees, 4u);
}

TEST(RealtimeSafety, FixtureGridThroughTheBlockDriver) {
    auto grid = std::make_unique<grid_test::FixtureGrid>();
    Random random(0x6B72766Cu);
    StereoBuffers buffers;
    buffers.fill(random);

    uint64_t allocations = 0;
    uint64_t frees = 0;
    for (const double rate : {8000.0, 44100.0, 96000.0, 384000.0, 1000.0}) {
        grid->setSampleRate(rate);
        grid->setMaxBlockSize(kMaxBlock);
        grid->ensurePrepared();
        grid->setParameter(kMode, 1.0f);
        for (int32_t block = 0; block < 400; ++block) {
            const AllocationCounts counts = countAllocations([&] {
                if (block % 50 == 0) {
                    grid->requestReset();
                }
                const int32_t effect = static_cast<int32_t>(random.next() % 16u);
                const bool off = random.next() % 4u == 0u;
                grid->setParameter(kFirstAmount + effect, off ? 0.0f : random.unit());
                grid->setParameter(kMode, block % 100 < 70 ? 1.0f : 0.0f);
                grid->setParameter(kOutput, random.unit());
                grid->processBlock(buffers.inputs, buffers.outputs, random.blockSize(kMaxBlock),
                                   nullptr);
            });
            allocations += counts.allocations;
            frees += counts.frees;
        }
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
    EXPECT_GT(grid->logSize, 0);
}

TEST(RealtimeSafety, ModuleWithEveryEffectLinked) {
    vsthost::PluginLibrary library(KRAVLON_PLUGIN_PATH);
    ASSERT_TRUE(library.loaded()) << library.error();
    vsthost::ToolHost host;
    vst2::VstTimeInfo time{};
    time.sampleRate = 44100.0;
    time.tempo = 128.0;
    time.ppqPos = 0.0;
    time.flags = vst2::kVstTransportPlaying | vst2::kVstTempoValid | vst2::kVstPpqPosValid;
    host.answerTimeInfo(time);
    auto plugin = std::make_unique<vsthost::PluginInstance>(library.entry(), &host);
    ASSERT_TRUE(plugin->valid());
    plugin->open();
    plugin->setBlockSize(kMaxBlock);

    Random random(0x5EED1234u);
    StereoBuffers buffers;
    buffers.fill(random);

    const float rates[] = {8000.0f,  11025.0f, 22050.0f,  44100.0f,
                           48000.0f, 96000.0f, 192000.0f, 384000.0f};
    constexpr int32_t kBlocks = 10000;
    constexpr int32_t kRates = static_cast<int32_t>(sizeof rates / sizeof rates[0]);
    uint64_t allocations = 0;
    uint64_t frees = 0;
    int64_t frames = 0;
    for (int32_t r = 0; r < kRates; ++r) {
        plugin->suspend();
        plugin->setSampleRate(rates[r]);
        plugin->setParameter(kMode, 1.0f);
        plugin->setParameter(kMix, random.unit());
        for (int32_t k = 0; k < 16; ++k) {
            plugin->setParameter(kFirstAmount + k, 0.05f + 0.95f * random.unit());
        }
        vst2::VstTimeInfo& answer = host.timeInfo();
        answer.sampleRate = rates[r];
        answer.tempo = 60.0 + 20.0 * r;
        answer.flags = r % 2 == 0 ? time.flags : vst2::kVstTempoValid;
        const AllocationCounts preparing = countAllocations([&] { plugin->resume(); });
        if (r == 0) {
            EXPECT_GT(preparing.allocations, 0u) << "the counter sees the module's own heap";
        }

        for (int32_t block = r; block < kBlocks; block += kRates) {
            const int32_t size = random.blockSize(kMaxBlock);
            const AllocationCounts counts = countAllocations([&] {
                const int32_t effect = static_cast<int32_t>(random.next() % 16u);
                plugin->setParameter(kFirstAmount + effect, 0.05f + 0.95f * random.unit());
                plugin->setParameter(kOutput, 0.5f + 0.2f * random.unit());
                plugin->processReplacing(buffers.inputs, buffers.outputs, size);
            });
            allocations += counts.allocations;
            frees += counts.frees;
            frames += size;
            answer.ppqPos += answer.tempo / 60.0 / rates[r] * size;
        }
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
    EXPECT_GT(frames, int64_t{kBlocks});
    EXPECT_GE(host.count(vst2::audioMasterGetTime), kBlocks);
    for (float sample : buffers.outLeft) {
        ASSERT_LE(std::fabs(sample), 1.0f);
    }
    plugin.reset();
}

} // namespace
} // namespace realtime_test
