// Numbers in parameter texts are written and read with the C locale's conventions (a point
// before the decimals, no digit grouping) whatever locale the host process has set. Many hosts
// call setlocale(LC_ALL, "") at start-up; a display text and a typed value must still mean the
// same in every host.
#pragma once

#include <cstddef>

namespace plx {

// snprintf(text, size, "%.*f", decimals, value) in the C locale. Any thread but the audio
// thread: the first call of either function creates the C locale object, which the module
// keeps until it is unloaded.
void formatFixedInCLocale(char* text, std::size_t size, int decimals, double value);

// strtod(text, end) in the C locale. Any thread but the audio thread.
double parseNumberInCLocale(const char* text, char** end);

} // namespace plx
