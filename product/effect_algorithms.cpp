#include "product/kravlon.h"
void Kravlon::processSample(int32_t, EffectState&, float&, float&, int32_t, float) {}
void Kravlon::pitchDown(float, float, float& pl, float& pr) { pl = pr = 0.0f; }
