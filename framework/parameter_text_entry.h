// What a value typed by the user means: the plain value a parameter's text stands for, read
// the same way by every host shell.
#pragma once

#include "framework/parameter_descriptor.h"

namespace plx {

// A Choice takes only one of its entries, spelled exactly; every other kind takes a number,
// with anything after it (a unit) ignored, and always with a decimal point, whatever the
// process's locale. A number that is not finite as a float is refused. Returns false, leaving
// `plain` alone, for a text that means nothing. Any thread but the audio thread.
bool plainFromText(const ParamSpec& descriptor, const char* text, float& plain);

} // namespace plx
