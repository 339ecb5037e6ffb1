#include "host/vst3/host_text.h"

namespace vst3host {

std::string fromUtf16(const vst3::char16* text, std::size_t capacity) {
    std::string out;
    for (std::size_t i = 0; i < capacity && text[i] != 0; ++i) {
        const char32_t c = text[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

void toUtf16(const std::string& text, vst3::String128 out) {
    std::size_t n = 0;
    for (; n < text.size() && n < 127; ++n) {
        out[n] = static_cast<unsigned char>(text[n]);
    }
    out[n] = 0;
}

} // namespace vst3host
