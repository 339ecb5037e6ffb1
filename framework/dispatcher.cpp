#include "framework/dispatcher.h"
namespace plx {
intptr_t dispatch(vst2::AEffect*, int32_t, int32_t, intptr_t, void*, float) { return 0; }
void copyText(char*, const char*, std::size_t) {}
} // namespace plx
