#include "framework/plugin.h"
namespace plx {
Plugin::Plugin(PluginInfo i) : info(i) {}
Plugin::~Plugin() = default;
void Plugin::prepare(double, int32_t) {}
void Plugin::reset() {}
void Plugin::parameterChanged(int32_t, float) {}
void Plugin::saveExtraState(std::vector<uint8_t>&) {}
void Plugin::loadExtraState(const uint8_t*, uint32_t) {}
bool Plugin::formatParameter(int32_t, std::string&, float) { return false; }
int32_t Plugin::addParameter(const ParamSpec& s) { params.push_back(s); values.push_back(std::make_unique<std::atomic<float>>(0.0f)); return parameterCount() - 1; }
void Plugin::setParameter(int32_t, float) {}
float Plugin::getParameter(int32_t) const { return 0.0f; }
void Plugin::setParameterPlain(int32_t, float) {}
float Plugin::plainValue(int32_t) const { return 0.0f; }
std::string Plugin::parameterText(int32_t) const { return {}; }
} // namespace plx
