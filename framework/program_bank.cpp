#include "framework/plugin.h"
namespace plx {
void Plugin::addProgram(const char*, std::vector<float>) {}
void Plugin::setProgram(int32_t) {}
int32_t Plugin::programCount() const { return 1; }
const char* Plugin::programName(int32_t) const { return nullptr; }
const char* Plugin::currentProgramName() const { return ""; }
} // namespace plx
