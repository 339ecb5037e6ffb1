#include "vst3/text_utf16.h"

#include <cstdint>

namespace plx::vst3text {

namespace {

// The next code point of a UTF-8 text; a malformed byte stands for itself (as Latin-1).
char32_t nextCodePoint(const unsigned char*& text) {
    const unsigned char lead = *text++;
    int trailing = 0;
    char32_t point = lead;
    if (lead >= 0xF0 && lead < 0xF8) {
        trailing = 3;
        point = lead & 0x07u;
    } else if (lead >= 0xE0) {
        trailing = 2;
        point = lead & 0x0Fu;
    } else if (lead >= 0xC0) {
        trailing = 1;
        point = lead & 0x1Fu;
    }
    if (lead >= 0xF8 || (lead >= 0x80 && lead < 0xC0)) {
        return lead;
    }
    for (int i = 0; i < trailing; ++i) {
        if ((text[i] & 0xC0u) != 0x80u) {
            return lead;
        }
    }
    for (int i = 0; i < trailing; ++i) {
        point = (point << 6) | (*text++ & 0x3Fu);
    }
    return point;
}

void appendUtf8(std::string& out, char32_t point) {
    if (point < 0x80) {
        out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (point >> 6)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

} // namespace

void toUtf16(vst3::char16* destination, std::size_t capacity, const char* source) {
    if (destination == nullptr || capacity == 0) {
        return;
    }
    std::size_t length = 0;
    const auto* text = reinterpret_cast<const unsigned char*>(source != nullptr ? source : "");
    while (*text != 0) {
        const char32_t point = nextCodePoint(text);
        const std::size_t units = point >= 0x10000 ? 2 : 1;
        if (length + units >= capacity) {
            break;
        }
        if (units == 2) {
            const char32_t offset = point - 0x10000;
            destination[length++] = static_cast<vst3::char16>(0xD800 + (offset >> 10));
            destination[length++] = static_cast<vst3::char16>(0xDC00 + (offset & 0x3FF));
        } else {
            destination[length++] = static_cast<vst3::char16>(point);
        }
    }
    destination[length] = 0;
}

std::string fromUtf16(const vst3::char16* source, std::size_t capacity) {
    std::string out;
    if (source == nullptr) {
        return out;
    }
    for (std::size_t i = 0; i < capacity && source[i] != 0; ++i) {
        char32_t point = source[i];
        if (point >= 0xD800 && point < 0xDC00 && i + 1 < capacity && source[i + 1] >= 0xDC00 &&
            source[i + 1] < 0xE000) {
            point = 0x10000 + ((point - 0xD800) << 10) + (source[i + 1] - 0xDC00);
            ++i;
        }
        appendUtf8(out, point);
    }
    return out;
}

void copyField(char* destination, std::size_t capacity, const char* source) {
    if (destination == nullptr || capacity == 0) {
        return;
    }
    std::size_t length = 0;
    if (source != nullptr) {
        while (length + 1 < capacity && source[length] != '\0') {
            destination[length] = source[length];
            ++length;
        }
    }
    destination[length] = '\0';
}

} // namespace plx::vst3text
