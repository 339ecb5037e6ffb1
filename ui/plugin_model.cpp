#include "ui/plugin_model.h"

#include <algorithm>
#include <stdexcept>

#include "product/kravlon.h"

namespace kravlon_ui {

namespace {

constexpr int32_t kMeasureBlock = 512;

int32_t indexOf(const plx::Plugin& plugin, const std::string& id) {
    for (int32_t i = 0; i < plugin.parameterCount(); ++i) {
        if (plugin.params[static_cast<std::size_t>(i)].id == id) {
            return i;
        }
    }
    throw std::runtime_error("the plug-in has no parameter \"" + id + "\"");
}

} // namespace

PluginModel::PluginModel() : plugin_(std::make_unique<Kravlon>()) {
    indices_.output = indexOf(*plugin_, "output");
    indices_.effect = indexOf(*plugin_, "effect");
    indices_.mode = indexOf(*plugin_, "mode");
    indices_.mix = indexOf(*plugin_, "mix");
    for (int32_t k = 0; k < kEffectCount; ++k) {
        indices_.amounts[k] = indexOf(*plugin_, "amt" + std::to_string(k + 1));
    }
}

PluginModel::~PluginModel() = default;

const std::vector<plx::ParamSpec>& PluginModel::params() const { return plugin_->params; }

const std::vector<plx::Program>& PluginModel::programs() const { return plugin_->programs; }

std::string PluginModel::parameterText(int32_t index, float plain) const {
    if (index < 0 || index >= plugin_->parameterCount()) {
        return {};
    }
    return plugin_->parameterTextFor(index, plain);
}

std::vector<float> PluginModel::programValues(int32_t number) const {
    std::vector<float> values;
    const plx::Program& program = programs().at(static_cast<std::size_t>(number));
    for (std::size_t i = 0; i < params().size(); ++i) {
        const plx::ParamSpec& info = params()[i];
        float value = i < program.values.size() ? program.values[i] : info.defaultValue;
        if (!(value == value)) {
            value = info.defaultValue;
        }
        const float low = std::min(info.minValue, info.maxValue);
        const float high = std::max(info.minValue, info.maxValue);
        values.push_back(std::clamp(value, low, high));
    }
    return values;
}

std::vector<kravlon_curve::CurvePoint> PluginModel::measureCurve(int32_t effect, double amount) {
    Kravlon plugin;
    plugin.setSampleRate(kravlon_curve::kCurveRate);
    plugin.setMaxBlockSize(kMeasureBlock);
    plugin.setParameterPlain(indexOf(plugin, "mode"), 0.0f);
    plugin.setParameterPlain(indexOf(plugin, "effect"), static_cast<float>(effect));
    plugin.setParameterPlain(indexOf(plugin, "mix"), static_cast<float>(amount * 100.0));
    plugin.resume();
    const int64_t frames = kravlon_curve::curveFrames();
    std::vector<float> output(static_cast<std::size_t>(frames));
    float inLeft[kMeasureBlock], inRight[kMeasureBlock], outLeft[kMeasureBlock],
        outRight[kMeasureBlock];
    float* inputs[] = {inLeft, inRight};
    float* outputs[] = {outLeft, outRight};
    for (int64_t start = 0; start < frames; start += kMeasureBlock) {
        const auto count = static_cast<int32_t>(std::min<int64_t>(kMeasureBlock, frames - start));
        for (int32_t i = 0; i < count; ++i) {
            inLeft[i] = inRight[i] = static_cast<float>(kravlon_curve::curveInput(start + i));
        }
        plugin.processBlock(inputs, outputs, count, nullptr);
        std::copy(outLeft, outLeft + count, output.begin() + start);
    }
    return kravlon_curve::curveFromOutput(output);
}

} // namespace kravlon_ui
