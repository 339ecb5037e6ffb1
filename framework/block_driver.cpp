#include "framework/plugin.h"
namespace plx {
void Plugin::processBlock(float* const*, float* const*, int32_t) {}
void Plugin::enqueueEvents(const vst2::VstEvents*) {}
void Plugin::resume() {}
} // namespace plx
