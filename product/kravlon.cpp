#include "product/kravlon.h"
#include "product/effect_names.h"
namespace {
plx::PluginInfo makeInfo() { return {"Kravlon", "MORVANTIK", 0x5A71376B, 1200, false, 2, 2, false, false, 0, 8820}; }
}
Kravlon::Kravlon() : FxGrid(makeInfo(), kEffectNames, 50.0f) {}
Kravlon::~Kravlon() = default;
void Kravlon::prepareEffects() {}
void Kravlon::resetEffect(int32_t) {}
float Kravlon::effectTailTime(int32_t) const { return 0.05f; }
