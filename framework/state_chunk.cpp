#include "framework/plugin.h"
namespace plx {
const std::vector<uint8_t>& Plugin::getChunk() { return chunk; }
bool Plugin::setChunk(const uint8_t*, std::size_t) { return false; }
} // namespace plx
