// The editor's own Kravlon: never the instance that plays, but one of the same build, from
// which the editor reads the parameter descriptors, the factory programs and the display texts,
// and with which it measures the effects' curves on a fresh instance each time, as the
// documentation's pictures are measured. Allocates; UI thread or the curve worker.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/plugin.h"
#include "ui/effect_curve.h"

namespace kravlon_ui {

constexpr int32_t kEffectCount = 16;

// Where the parameters the editor knows of sit in the registry.
struct ParameterIndices {
    int32_t output = -1;
    int32_t effect = -1;
    int32_t mode = -1;
    int32_t mix = -1;
    int32_t amounts[kEffectCount] = {};
};

class PluginModel {
public:
    PluginModel();
    ~PluginModel();

    const std::vector<plx::ParamSpec>& params() const;
    const std::vector<plx::Program>& programs() const;
    const ParameterIndices& indices() const { return indices_; }
    std::string parameterText(int32_t index, float plain) const;
    // The plain values of program `number`: its own where it gives them, the default
    // elsewhere, held to each parameter's range, as the program bank applies them.
    std::vector<float> programValues(int32_t number) const;

    // Effect `effect` alone at `amount` (0 to 1), measured on a fresh instance. Thread-safe.
    static std::vector<kravlon_curve::CurvePoint> measureCurve(int32_t effect, double amount);

private:
    std::unique_ptr<plx::Plugin> plugin_;
    ParameterIndices indices_;
};

} // namespace kravlon_ui
