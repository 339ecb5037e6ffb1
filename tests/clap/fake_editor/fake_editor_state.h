// What a stand-in for the editor library records of the calls the CLAP module makes, and the
// module's callbacks it was given: the tests call those as the real editor would on a click,
// with no display needed. The stand-in exports kravlon_fake_editor_state() beside the
// library's own entry.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "framework/editor_library.h"

namespace kravlon_fake_editor {

constexpr int kFakeFd = 1000; // never read: the tests serve it by hand

struct State {
    const plx::EditorHost* host = nullptr; // of the open editor, null when none is open
    unsigned long parent = 0;
    int32_t width = 0;
    int32_t height = 0;
    int opened = 0;
    int closed = 0;
    int idles = 0;
    std::vector<std::pair<int32_t, float>> changes; // parameterChanged, in order
    int levelCalls = 0;
    float input = -1.0f;
    float output = -1.0f;
    std::vector<std::pair<int32_t, int32_t>> resizes;
};

using StateEntry = State* (*)();
constexpr const char* kStateSymbol = "kravlon_fake_editor_state";

} // namespace kravlon_fake_editor
