#include "framework/parameter_text_entry.h"

#include <cmath>

#include "framework/c_locale_numbers.h"

namespace plx {

bool plainFromText(const ParamSpec& descriptor, const char* text, float& plain) {
    if (text == nullptr) {
        return false;
    }
    if (descriptor.kind == ParamKind::Choice) {
        for (std::size_t entry = 0; entry < descriptor.choices.size(); ++entry) {
            if (descriptor.choices[entry] == text) {
                plain = static_cast<float>(entry);
                return true;
            }
        }
        return false;
    }
    char* end = nullptr;
    const double parsed = parseNumberInCLocale(text, &end);
    const auto value = static_cast<float>(parsed);
    if (end == text || !std::isfinite(value)) {
        return false;
    }
    plain = value;
    return true;
}

} // namespace plx
