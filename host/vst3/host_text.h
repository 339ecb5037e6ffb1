// UTF-16 texts of the VST 3 interfaces as the host's 8-bit strings, and back (ASCII and the
// BMP are enough for what a test host types and reads).
#pragma once

#include <string>

#include "vst3/unknown.h"

namespace vst3host {

std::string fromUtf16(const vst3::char16* text, std::size_t capacity = 128);
void toUtf16(const std::string& text, vst3::String128 out);

} // namespace vst3host
