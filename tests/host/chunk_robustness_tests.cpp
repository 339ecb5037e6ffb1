// Damaged chunks as a host might hand them over (a truncated project file, a flipped byte, a
// chunk of some other plug-in): thousands of mutations of a real chunk never crash, never
// read past the data, and never leave a value outside 0..1 or a parameter that is not a
// number. A refused chunk changes nothing at all.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/host_fixture.h"
#include "tests/support/xorshift32.h"

namespace kravlon_test {
namespace {

using ChunkRobustness = HostFixture;

// A small deterministic generator, so every target mutates the same way.
class Mutator {
public:
    uint32_t next() { return draws.next(); }
    uint32_t below(uint32_t bound) { return next() % bound; }

    // One to four damages of one kind or another: flipped, replaced, dropped or inserted
    // bytes, a cut-off end, or a rewritten header or id-length field.
    std::vector<uint8_t> damage(std::vector<uint8_t> chunk) {
        const uint32_t damages = 1 + below(4);
        for (uint32_t d = 0; d < damages && !chunk.empty(); ++d) {
            const std::size_t at = below(static_cast<uint32_t>(chunk.size()));
            switch (below(6)) {
            case 0:
                chunk[at] ^= static_cast<uint8_t>(1u << below(8));
                break;
            case 1:
                chunk[at] = static_cast<uint8_t>(next());
                break;
            case 2:
                chunk.erase(chunk.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            case 3:
                chunk.insert(chunk.begin() + static_cast<std::ptrdiff_t>(at),
                             static_cast<uint8_t>(next()));
                break;
            case 4:
                chunk.resize(at);
                break;
            default:
                // The version or the entry count, where damage is most telling.
                if (chunk.size() >= 12) {
                    chunk[4 + below(8)] = static_cast<uint8_t>(next());
                }
                break;
            }
        }
        return chunk;
    }

private:
    Xorshift32 draws{0x2545F491u};
};

TEST_F(ChunkRobustness, DamagedChunksAreRefusedOrAppliedCleanly) {
    prepare(44100.0f, 64);
    for (int32_t i = 0; i < kParamCount; ++i) {
        plugin->setParameter(i, static_cast<float>(i) / 19.0f);
    }
    const std::vector<uint8_t> original = plugin->getChunk();
    ASSERT_EQ(original.size(), 286u);

    Mutator mutator;
    float silence[64] = {};
    float left[64];
    float right[64];
    float* inputs[2] = {silence, silence};
    float* outputs[2] = {left, right};
    int32_t accepted = 0;
    for (int32_t trial = 0; trial < 4000; ++trial) {
        const std::vector<float> before = parameters(*plugin);
        const std::vector<uint8_t> damaged = mutator.damage(original);
        const bool applied = plugin->setChunk(damaged) == 1;
        accepted += applied ? 1 : 0;
        const std::vector<float> after = parameters(*plugin);
        for (int32_t i = 0; i < kParamCount; ++i) {
            ASSERT_TRUE(after[i] >= 0.0f && after[i] <= 1.0f)
                << "trial " << trial << " param " << i << " = " << after[i];
        }
        if (!applied) {
            ASSERT_EQ(after, before) << "a refused chunk changed parameters, trial " << trial;
        }
        plugin->processReplacing(inputs, outputs, 64);
        for (int32_t j = 0; j < 64; ++j) {
            ASSERT_TRUE(std::isfinite(left[j]) && std::isfinite(right[j])) << "trial " << trial;
        }
    }
    // Both outcomes occur, so the trials exercise the checks and the application alike.
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, 4000);
}

} // namespace
} // namespace kravlon_test
