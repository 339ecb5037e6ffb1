// What every shipped module shares: the factory its shell calls for each new instance.
#pragma once

#include "framework/plugin.h"

namespace kravlon_module {

// Makes a new Kravlon. Main or instantiation thread; allocates; throws on failure (the shells
// catch everything).
plx::Plugin* makeKravlon();

} // namespace kravlon_module
