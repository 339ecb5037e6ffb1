// The state chunk through the built module: its exact bytes, save and load, older versions,
// the tolerance rule, and chunks a host might hand over damaged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/vst2/plugin_instance.h"
#include "tests/support/dialogue_chunk_builder.h"
#include "tests/support/host_fixture.h"
#include "vst2/vst2.h"

namespace kravlon_test {
namespace {

using dialogue_test::bitsOf;
using dialogue_test::ChunkBuilder;

using StateChunkBytes = HostFixture;
using StateChunkLoading = HostFixture;

const char* const kIds[kParamCount] = {
    "output", "effect", "mode", "mix",   "amt1",  "amt2",  "amt3",  "amt4",  "amt5",  "amt6",
    "amt7",   "amt8",   "amt9", "amt10", "amt11", "amt12", "amt13", "amt14", "amt15", "amt16",
};

TEST_F(StateChunkBytes, DefaultChunkIsExact) {
    ASSERT_NE(plugin->effect(), nullptr);
    const std::vector<uint8_t> chunk = plugin->getChunk();
    ASSERT_EQ(chunk.size(), 286u);
    // The plain value of "output" at its default: 0.6666667 * 36 - 24 in one fused step.
    const std::vector<uint8_t> head = {'P', 'L',  'X',  'P',  2,    0,    0,    0,    20,
                                       0,   0,    0,    6,    'o',  'u',  't',  'p',  'u',
                                       't', 0x00, 0x00, 0x40, 0x35, 0xAB, 0xAA, 0x2A, 0x3F};
    EXPECT_EQ(std::vector<uint8_t>(chunk.begin(), chunk.begin() + 27), head);
    EXPECT_EQ(std::vector<uint8_t>(chunk.end() - 4, chunk.end()), std::vector<uint8_t>(4, 0));

    // Every entry in index order, keyed by id, with its plain value and its cell bit for bit.
    std::size_t p = 12;
    for (int32_t i = 0; i < kParamCount; ++i) {
        const std::size_t length = chunk[p];
        ASSERT_EQ(std::string(chunk.begin() + static_cast<long>(p) + 1,
                              chunk.begin() + static_cast<long>(p + 1 + length)),
                  kIds[i]);
        p += 1 + length + 4;
        uint32_t bits = 0;
        for (int b = 3; b >= 0; --b) {
            bits = bits << 8 | chunk[p + static_cast<std::size_t>(b)];
        }
        EXPECT_EQ(bits, bitsOf(plugin->getParameter(i))) << kIds[i];
        p += 4;
    }
    EXPECT_EQ(p + 4, chunk.size());
}

TEST_F(StateChunkBytes, SaveAndLoadIsBitIdentical) {
    vsthost::PluginInstance& source = *plugin;
    const float settings[kParamCount] = {0.1234567f, 0.52f, 0.49f, 0.3333333f, 1.0f, 0.0f,   0.01f,
                                         0.999f,     0.5f,  0.25f, 0.75f,      0.6f, 0.123f, 0.876f,
                                         0.05f,      0.95f, 0.4f,  0.7f,       0.2f, 0.9f};
    for (int32_t i = 0; i < kParamCount; ++i) {
        source.setParameter(i, settings[i]);
    }
    const std::vector<uint8_t> saved = source.getChunk();

    const auto target = makeInstance(&host);
    ASSERT_EQ(target->setChunk(saved), 1);
    for (int32_t i = 0; i < kParamCount; ++i) {
        EXPECT_EQ(bitsOf(target->getParameter(i)), bitsOf(settings[i])) << kIds[i];
    }
    EXPECT_EQ(target->getChunk(), saved);
    EXPECT_EQ(target->dispatch(vst2::effGetProgram), 0);
}

struct LoadCase {
    const char* what;
    std::vector<uint8_t> bytes;
    intptr_t result;
    std::vector<std::pair<int32_t, float>> changed; // everything else keeps its value
};

std::vector<LoadCase> loadCases() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    return {
        {"version 1, plain values only",
         ChunkBuilder(1, 2).entry("output", -6.0f).entry("effect", 3.0f).build(),
         1,
         {{kOutput, 0.5f}, {kEffect, 3.0f / 15.0f}}},
        {"version 1, plain beyond the range is clamped",
         ChunkBuilder(1, 1).entry("output", 40.0f).build(),
         1,
         {{kOutput, 1.0f}}},
        {"version 0 reads like version 1",
         ChunkBuilder(0, 1).entry("mix", 20.0f).build(),
         1,
         {{kMix, 0.2f}}},
        {"normalized that does not fit the plain value",
         ChunkBuilder(2, 1).entry("output", -6.0f, 0.9f).build(),
         1,
         {{kOutput, 0.5f}}},
        {"normalized within the tolerance is kept bit for bit",
         ChunkBuilder(2, 1).entry("mix", 25.002f, 0.25f).build(),
         1,
         {{kMix, 0.25f}}},
        {"normalized outside 0..1",
         ChunkBuilder(2, 1).entry("mix", 30.0f, 1.5f).build(),
         1,
         {{kMix, 0.3f}}},
        {"a later version still carries normalized values",
         ChunkBuilder(7, 1).entry("effect", 8.0f, 0.52f).build(),
         1,
         {{kEffect, 0.52f}}},
        {"unknown id skipped",
         ChunkBuilder(2, 3)
             .entry("bogus", 1.0f, 1.0f)
             .entry("mix", 75.0f, 0.75f)
             .entry("Mix", 10.0f, 0.1f)
             .build(),
         1,
         {{kMix, 0.75f}}},
        {"entries in any order",
         ChunkBuilder(2, 2).entry("amt16", 40.0f, 0.4f).entry("output", 12.0f, 1.0f).build(),
         1,
         {{kFirstAmount + 15, 0.4f}, {kOutput, 1.0f}}},
        {"header alone, count 0", ChunkBuilder(5, 0).build(), 1, {}},
        {"extra block running past the end",
         ChunkBuilder(2, 1).entry("mix", 10.0f, 0.1f).u32(100).raw({1, 2, 3}).build(),
         1,
         {{kMix, 0.1f}}},
        {"bytes after the entries shorter than an extra length",
         ChunkBuilder(2, 1).entry("mix", 10.0f, 0.1f).raw({9, 9}).build(),
         1,
         {{kMix, 0.1f}}},
        {"not-a-number plain with a usable normalized",
         ChunkBuilder(2, 1).entry("mix", nan, 0.25f).build(),
         1,
         {{kMix, 0.25f}}},
        {"not-a-number plain without a usable normalized is skipped",
         ChunkBuilder(2, 3)
             .entry("mix", nan, 1.5f)
             .entry("output", nan, nan)
             .entry("amt1", 10.0f, 0.1f)
             .build(),
         1,
         {{kFirstAmount, 0.1f}}},
        {"version 1 with infinite and not-a-number plains",
         ChunkBuilder(1, 3).entry("effect", nan).entry("mix", inf).entry("amt2", 20.0f).build(),
         1,
         {{kFirstAmount + 1, 0.2f}}},
        {"not-a-number normalized lets the plain decide",
         ChunkBuilder(2, 1).entry("mix", 75.0f, nan).build(),
         1,
         {{kMix, 0.75f}}},
        {"count 3 with two entries",
         ChunkBuilder(2, 3).entry("mix", 75.0f, 0.75f).entry("output", -6.0f, 0.5f).build(),
         0,
         {}},
        {"cut inside the last entry's normalized value",
         ChunkBuilder(2, 2).entry("mix", 75.0f, 0.75f).entry("output", -6.0f, 0.5f).cut(1).build(),
         0,
         {}},
        {"cut inside an id",
         ChunkBuilder(1, 2).entry("mix", 75.0f).raw({6, 'o', 'u', 't'}).build(),
         0,
         {}},
        {"count far beyond the data",
         ChunkBuilder(2, 0xFFFFFFFFu).entry("mix", 75.0f, 0.75f).build(),
         0,
         {}},
        {"eleven bytes", ChunkBuilder(2, 0).cut(1).build(), 0, {}},
        {"magic differs in byte 0", ChunkBuilder(2, 0).build(), 0, {}},
        {"magic differs in byte 3", ChunkBuilder(2, 0).build(), 0, {}},
        {"magic in lower case", ChunkBuilder(2, 0).build(), 0, {}},
        {"empty", {}, 0, {}},
    };
}

TEST_F(StateChunkLoading, EachChunkAppliesWhatItMeansOrNothing) {
    std::vector<LoadCase> cases = loadCases();
    for (LoadCase& c : cases) {
        const std::string what = c.what;
        if (what == "magic differs in byte 0") {
            c.bytes[0] = 'Q';
        } else if (what == "magic differs in byte 3") {
            c.bytes[3] ^= 0x01;
        } else if (what == "magic in lower case") {
            c.bytes[0] = 'p';
            c.bytes[1] = 'l';
            c.bytes[2] = 'x';
            c.bytes[3] = 'p';
        }
    }
    for (const LoadCase& c : cases) {
        const auto fresh = makeInstance(&host);
        fresh->setProgram(19);
        const std::vector<float> before = parameters(*fresh);
        std::vector<float> expected = before;
        for (const auto& [index, normalized] : c.changed) {
            expected[static_cast<std::size_t>(index)] = normalized;
        }
        EXPECT_EQ(fresh->setChunk(c.bytes), c.result) << c.what;
        const std::vector<float> after = parameters(*fresh);
        for (int32_t i = 0; i < kParamCount; ++i) {
            EXPECT_EQ(bitsOf(after[static_cast<std::size_t>(i)]),
                      bitsOf(expected[static_cast<std::size_t>(i)]))
                << c.what << ": " << kIds[i];
        }
        EXPECT_EQ(fresh->dispatch(vst2::effGetProgram), 19) << c.what;
    }
}

TEST_F(StateChunkLoading, SizesAndPointersFromTheHostAreChecked) {
    std::vector<uint8_t> bytes = ChunkBuilder(2, 1).entry("mix", 75.0f, 0.75f).build();
    const std::vector<float> before = parameters(*plugin);
    std::vector<intptr_t> refused = {-1, -12, 0, 11, std::numeric_limits<intptr_t>::min()};
    if (sizeof(intptr_t) == 8) {
        refused.push_back(static_cast<intptr_t>(int64_t{1} << 32));
        refused.push_back(static_cast<intptr_t>((int64_t{1} << 31)));
        refused.push_back(std::numeric_limits<intptr_t>::max());
    }
    for (intptr_t size : refused) {
        EXPECT_EQ(plugin->dispatch(vst2::effSetChunk, 0, size, bytes.data()), 0) << size;
    }
    EXPECT_EQ(plugin->dispatch(vst2::effSetChunk, 0, static_cast<intptr_t>(bytes.size()), nullptr),
              0);
    EXPECT_EQ(parameters(*plugin), before);

    EXPECT_EQ(plugin->dispatch(vst2::effGetChunk, 0, 0, nullptr), 0);
    EXPECT_EQ(
        plugin->dispatch(vst2::effSetChunk, 7, static_cast<intptr_t>(bytes.size()), bytes.data()),
        1);
    EXPECT_EQ(plugin->getParameter(kMix), 0.75f);
}

// The pointer handed out stays valid, and its bytes unchanged, until the next effGetChunk.
TEST_F(StateChunkLoading, HandedOutChunkFollowsOnlyTheNextRequest) {
    void* first = nullptr;
    const intptr_t size = plugin->dispatch(vst2::effGetChunk, 1, 0, &first);
    ASSERT_EQ(size, 286);
    const std::vector<uint8_t> copy(static_cast<uint8_t*>(first),
                                    static_cast<uint8_t*>(first) + size);
    plugin->setParameter(kMix, 0.9f);
    EXPECT_EQ(std::memcmp(first, copy.data(), copy.size()), 0);
    void* second = nullptr;
    ASSERT_EQ(plugin->dispatch(vst2::effGetChunk, 0, 0, &second), 286);
    EXPECT_NE(std::memcmp(second, copy.data(), copy.size()), 0);
}

} // namespace
} // namespace kravlon_test
