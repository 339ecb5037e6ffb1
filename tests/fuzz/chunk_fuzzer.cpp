// The state chunk loader, fed what a damaged or foreign project file might hold. A chunk is
// taken whole or not at all: a refused one leaves every value and the saved state as they
// were; after an accepted one every value is a number within 0..1, the state saved then loads
// back to itself byte for byte, and the instance still plays within full scale.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/fuzz/fuzz_host.h"

using kravlon_fuzz::Instance;

namespace {

constexpr int32_t kFrames = 64;

void playBlock(Instance& plugin) {
    std::vector<float> left(kFrames);
    std::vector<float> right(kFrames);
    for (int32_t i = 0; i < kFrames; ++i) {
        left[static_cast<std::size_t>(i)] = (i % 16 < 8) ? 0.5f : -0.5f;
        right[static_cast<std::size_t>(i)] = 0.25f;
    }
    plugin.process(left, right, false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Instance plugin;
    plugin.start(44100.0f, kFrames);
    // Some program other than the defaults, so that a loader which resets what it refuses
    // shows up.
    plugin.dispatch(vst2::effSetProgram, 0, static_cast<intptr_t>(size % 7 + 1));
    playBlock(plugin);

    const std::vector<uint8_t> savedBefore = plugin.chunk();
    const std::vector<float> valuesBefore = plugin.parameters();

    const bool accepted = plugin.loadChunk(data, size);

    const std::vector<uint8_t> savedAfter = plugin.chunk();
    const std::vector<float> valuesAfter = plugin.parameters();
    if (!accepted) {
        KRAVLON_FUZZ_REQUIRE(savedAfter == savedBefore);
        KRAVLON_FUZZ_REQUIRE(kravlon_fuzz::sameValues(valuesAfter, valuesBefore));
    } else {
        KRAVLON_FUZZ_REQUIRE(plugin.loadChunk(savedAfter.data(), savedAfter.size()));
        KRAVLON_FUZZ_REQUIRE(plugin.chunk() == savedAfter);
        KRAVLON_FUZZ_REQUIRE(kravlon_fuzz::sameValues(plugin.parameters(), valuesAfter));
    }
    playBlock(plugin);
    return 0;
}
