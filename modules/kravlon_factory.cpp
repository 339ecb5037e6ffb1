#include "modules/kravlon_factory.h"

#include "product/kravlon.h"

namespace kravlon_module {

plx::Plugin* makeKravlon() { return new Kravlon(); }

} // namespace kravlon_module
