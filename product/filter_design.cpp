#include "product/kravlon.h"
void Kravlon::updateCoefficients(int32_t, EffectState&, float) {}
