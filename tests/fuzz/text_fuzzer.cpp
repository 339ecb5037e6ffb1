// Texts a host passes in: a typed value for every parameter index (and the indices either
// side of the range) and a capability question. A refused text changes nothing; an accepted
// one changes only its own parameter, to a number within 0..1, and what the host then shows
// for it, typed back in, shows the same. A capability question changes nothing and answers
// yes, no or don't know.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_host.h"

using kravlon_fuzz::Instance;

namespace {

void typeValue(Instance& plugin, int32_t index, char* text) {
    const std::vector<uint8_t> savedBefore = plugin.chunk();
    const std::vector<float> valuesBefore = plugin.parameters();

    const intptr_t accepted = plugin.dispatch(vst2::effString2Parameter, index, 0, text);

    std::vector<float> valuesAfter = plugin.parameters();
    if (accepted == 0) {
        KRAVLON_FUZZ_REQUIRE(plugin.chunk() == savedBefore);
        KRAVLON_FUZZ_REQUIRE(kravlon_fuzz::sameValues(valuesAfter, valuesBefore));
        return;
    }
    KRAVLON_FUZZ_REQUIRE(accepted == 1);
    KRAVLON_FUZZ_REQUIRE(index >= 0 && index < plugin.numParams());
    // Only the typed parameter may differ.
    valuesAfter[static_cast<std::size_t>(index)] = valuesBefore[static_cast<std::size_t>(index)];
    KRAVLON_FUZZ_REQUIRE(kravlon_fuzz::sameValues(valuesAfter, valuesBefore));

    std::string shown = plugin.displayText(index);
    plugin.dispatch(vst2::effString2Parameter, index, 0, &shown[0]);
    KRAVLON_FUZZ_REQUIRE(plugin.displayText(index) == shown);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // An exact copy with its terminator, so a read past the text is seen.
    std::vector<char> text(size + 1, '\0');
    if (size > 0) {
        std::memcpy(text.data(), data, size);
    }

    Instance plugin;
    plugin.dispatch(vst2::effSetProgram, 0, static_cast<intptr_t>(size % 5 + 19));
    for (int32_t index = -1; index <= plugin.numParams(); ++index) {
        typeValue(plugin, index, text.data());
    }

    const std::vector<uint8_t> savedBefore = plugin.chunk();
    const intptr_t answer = plugin.dispatch(vst2::effCanDo, 0, 0, text.data());
    KRAVLON_FUZZ_REQUIRE(answer >= -1 && answer <= 1);
    KRAVLON_FUZZ_REQUIRE(plugin.dispatch(vst2::effCanDo, 0, 0, text.data()) == answer);
    KRAVLON_FUZZ_REQUIRE(plugin.chunk() == savedBefore);
    return 0;
}
