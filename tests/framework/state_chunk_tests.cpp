// The state chunk from the framework's side: the notifications and the reset request a host
// cannot see, the extra block, ids longer than an entry holds, and the chunk buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/support/dialogue_chunk_builder.h"
#include "tests/support/dialogue_test_plugin.h"
#include "vst2/record.h"
#include "vst2/vst2.h"

namespace dialogue_test {
namespace {

TEST(FrameworkStateChunk, LayoutCarriesIdsValuesAndTheExtraBlock) {
    DialoguePlugin plugin;
    plugin.setParameter(kShape, 0.52f);
    plugin.extraToSave = {0xDE, 0xAD, 0xBE};
    const std::vector<uint8_t> chunk = plugin.getChunk();

    ChunkBuilder expected(2, kTestParamCount);
    expected.entry("gain", plugin.plainValue(kGain), plugin.getParameter(kGain))
        .entry("shape", 1.0f, 0.52f)
        .entry("bypass", 0.0f, 0.0f)
        .entry("steps", plugin.plainValue(kSteps), plugin.getParameter(kSteps))
        .entry(longId().substr(0, 255), 0.0f, 0.0f)
        .u32(3)
        .raw({0xDE, 0xAD, 0xBE});
    EXPECT_EQ(chunk, expected.build());
    EXPECT_EQ(plugin.changes.size(), 1u);
    EXPECT_FALSE(plugin.resetPending());
}

TEST(FrameworkStateChunk, LoadingNotifiesInEntryOrderAndRequestsOneReset) {
    DialoguePlugin source;
    source.setParameter(kGain, 0.25f);
    source.setParameter(kShape, 0.52f);
    source.setParameter(kBypass, 1.0f);
    source.setParameter(kSteps, 0.7f);
    source.setParameter(kLongId, 0.125f);
    source.extraToSave = {1, 2, 3, 4, 5};
    const std::vector<uint8_t> saved = source.getChunk();

    DialoguePlugin target;
    ASSERT_TRUE(target.setChunk(saved.data(), saved.size()));
    EXPECT_EQ(target.cells(), source.cells());
    const std::vector<Change> expected = {{kGain, -15.0f},
                                          {kShape, 1.0f},
                                          {kBypass, 1.0f},
                                          {kSteps, source.plainValue(kSteps)},
                                          {kLongId, 0.125f}};
    EXPECT_EQ(target.changes, expected);
    EXPECT_EQ(target.loadedExtra, (std::vector<std::vector<uint8_t>>{{1, 2, 3, 4, 5}}));
    EXPECT_TRUE(target.takeResetRequest());
    EXPECT_FALSE(target.resetPending());
}

// A damaged chunk is refused whole: no cell, no notification, no extra block, no reset.
TEST(FrameworkStateChunk, DamagedChunksChangeNothing) {
    const std::vector<uint8_t> goodEntries =
        ChunkBuilder(2, 2).entry("gain", -6.0f, 0.5f).entry("steps", 4.0f, 0.5f).build();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"count beyond the entries", ChunkBuilder(2, 3)
                                         .entry("gain", -6.0f, 0.5f)
                                         .entry("steps", 4.0f, 0.5f)
                                         .u32(2)
                                         .raw({7, 7})
                                         .build()},
        {"cut inside the second entry",
         std::vector<uint8_t>(goodEntries.begin(), goodEntries.end() - 3)},
        {"cut right after the first entry's plain value",
         ChunkBuilder(2, 1).entry("gain", -6.0f).build()},
        {"id length past the end", ChunkBuilder(1, 1).raw({200, 'g', 'a', 'i', 'n'}).build()},
        {"null data", {}},
    };
    for (const Case& c : cases) {
        DialoguePlugin plugin;
        const std::vector<float> before = plugin.cells();
        const bool null = c.bytes.empty();
        EXPECT_FALSE(plugin.setChunk(null ? nullptr : c.bytes.data(), null ? 100 : c.bytes.size()))
            << c.what;
        EXPECT_EQ(plugin.cells(), before) << c.what;
        EXPECT_TRUE(plugin.changes.empty()) << c.what;
        EXPECT_TRUE(plugin.loadedExtra.empty()) << c.what;
        EXPECT_FALSE(plugin.resetPending()) << c.what;
    }
}

TEST(FrameworkStateChunk, ExtraBlockIsDeliveredOnlyWhenComplete) {
    struct Case {
        const char* what;
        std::vector<uint8_t> tail;
        std::vector<std::vector<uint8_t>> delivered;
    };
    const Case cases[] = {
        {"complete, trailing bytes ignored", {2, 0, 0, 0, 8, 9, 10}, {{8, 9}}},
        {"length zero", {0, 0, 0, 0, 1}, {}},
        {"length past the end", {3, 0, 0, 0, 8, 9}, {}},
        {"huge length", {0xFF, 0xFF, 0xFF, 0xFF, 8}, {}},
        {"fewer than four bytes", {1, 0, 0}, {}},
        {"absent", {}, {}},
    };
    for (const Case& c : cases) {
        DialoguePlugin plugin;
        const std::vector<uint8_t> bytes =
            ChunkBuilder(2, 1).entry("bypass", 1.0f, 1.0f).raw(c.tail).build();
        EXPECT_TRUE(plugin.setChunk(bytes.data(), bytes.size())) << c.what;
        EXPECT_EQ(plugin.loadedExtra, c.delivered) << c.what;
        EXPECT_EQ(plugin.getParameter(kBypass), 1.0f) << c.what;
        EXPECT_TRUE(plugin.resetPending()) << c.what;
    }
}

// What is stored is always a finite value in 0..1, whatever the entry holds.
TEST(FrameworkStateChunk, StoredValuesStayFiniteAndInRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float plains[] = {nan, inf, -inf, 1e30f, -1e30f, 0.5f, -0.0f};
    const float normalizeds[] = {nan, inf, -0.5f, 2.0f, 0.3f};
    for (int32_t index = 0; index < kTestParamCount - 1; ++index) {
        const char* id[] = {"gain", "shape", "bypass", "steps"};
        for (float plain : plains) {
            for (int32_t version : {1, 2}) {
                for (float normalized : normalizeds) {
                    DialoguePlugin plugin;
                    ChunkBuilder builder(static_cast<uint32_t>(version), 1);
                    if (version == 1) {
                        builder.entry(id[index], plain);
                    } else {
                        builder.entry(id[index], plain, normalized);
                    }
                    const std::vector<uint8_t> bytes = builder.build();
                    ASSERT_TRUE(plugin.setChunk(bytes.data(), bytes.size()));
                    const float stored = plugin.getParameter(index);
                    EXPECT_TRUE(stored >= 0.0f && stored <= 1.0f)
                        << id[index] << " plain " << plain << " normalized " << normalized;
                    for (const Change& change : plugin.changes) {
                        EXPECT_TRUE(std::isfinite(change.plain)) << id[index];
                    }
                }
            }
        }
    }
}

TEST(FrameworkStateChunk, RebuildingKeepsTheBuffer) {
    DialoguePlugin plugin;
    const uint8_t* first = plugin.getChunk().data();
    plugin.setParameter(kGain, 0.9f);
    const std::vector<uint8_t>& again = plugin.getChunk();
    EXPECT_EQ(again.data(), first);
    EXPECT_EQ(&again, &plugin.chunk);
}

TEST(FrameworkStateChunk, HostWithoutAPointerGetsNoChunkBuilt) {
    vst2::AEffect* record =
        plx::createRecord(nullptr, [] { return static_cast<plx::Plugin*>(new DialoguePlugin()); });
    ASSERT_NE(record, nullptr);
    auto* plugin = static_cast<DialoguePlugin*>(record->object);
    EXPECT_EQ(record->dispatcher(record, vst2::effGetChunk, 0, 0, nullptr, 0.0f), 0);
    EXPECT_TRUE(plugin->chunk.empty());
    EXPECT_EQ(plugin->chunk.capacity(), 0u);

    const std::vector<uint8_t> bytes = ChunkBuilder(2, 1).entry("steps", 4.0f).build();
    EXPECT_EQ(record->dispatcher(record, vst2::effSetChunk, 0, static_cast<intptr_t>(bytes.size()),
                                 const_cast<uint8_t*>(bytes.data()), 0.0f),
              0);
    EXPECT_FALSE(plugin->resetPending());
    record->dispatcher(record, vst2::effClose, 0, 0, nullptr, 0.0f);
}

} // namespace
} // namespace dialogue_test
