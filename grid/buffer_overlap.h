// Whether two sample arrays of `count` floats share any memory, as a host's in-place buffers
// or a product's aliased channels do. Inline, audio-thread safe, no allocation.
#pragma once

#include <cstdint>

inline bool buffersOverlap(const float* a, const float* b, int32_t count) {
    const auto first = reinterpret_cast<uintptr_t>(a);
    const auto second = reinterpret_cast<uintptr_t>(b);
    const uintptr_t bytes = sizeof(float) * static_cast<uintptr_t>(count);
    return first < second + bytes && second < first + bytes;
}
