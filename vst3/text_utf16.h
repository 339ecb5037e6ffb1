// Texts between the core's 8-bit strings and the 16-bit strings of the VST 3 interfaces.
#pragma once

#include <cstddef>
#include <string>

#include "vst3/unknown.h"

namespace plx::vst3text {

// Copies `source` (UTF-8) into `destination` as UTF-16, cut to `capacity` units with the
// terminator; a null source gives an empty text. Any thread; no allocation.
void toUtf16(vst3::char16* destination, std::size_t capacity, const char* source);

// The UTF-16 text, up to its terminator or `capacity` units, as UTF-8. Allocates; main thread.
std::string fromUtf16(const vst3::char16* source, std::size_t capacity);

// Copies `source` into a fixed 8-bit field, cut to `capacity` bytes with the terminator.
void copyField(char* destination, std::size_t capacity, const char* source);

} // namespace plx::vst3text
