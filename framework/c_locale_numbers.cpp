#include "framework/c_locale_numbers.h"

#include <locale.h>
#include <stdlib.h>

#include <cstdio>

namespace plx {

namespace {

// The C locale as an object of its own, made on first use and freed when the module is
// unloaded. A thread switches to it only for the duration of one conversion (uselocale is per
// thread), so the host's own locale is never touched. Should it not be created (no memory),
// the conversions fall back to the process's locale rather than fail.
class CLocale {
public:
    CLocale() : handle(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))) {}
    ~CLocale() {
        if (handle != static_cast<locale_t>(nullptr)) {
            freelocale(handle);
        }
    }
    CLocale(const CLocale&) = delete;
    CLocale& operator=(const CLocale&) = delete;

    locale_t handle;
};

locale_t cLocale() {
    static const CLocale locale;
    return locale.handle;
}

} // namespace

void formatFixedInCLocale(char* text, std::size_t size, int decimals, double value) {
    const locale_t c = cLocale();
    if (c == static_cast<locale_t>(nullptr)) {
        std::snprintf(text, size, "%.*f", decimals, value);
        return;
    }
    const locale_t previous = uselocale(c);
    std::snprintf(text, size, "%.*f", decimals, value);
    uselocale(previous);
}

double parseNumberInCLocale(const char* text, char** end) {
    const locale_t c = cLocale();
    if (c == static_cast<locale_t>(nullptr)) {
        return std::strtod(text, end);
    }
    return strtod_l(text, end, c);
}

} // namespace plx
