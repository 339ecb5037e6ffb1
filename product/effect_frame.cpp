#include "product/kravlon.h"
void Kravlon::processEffect(int32_t, float*, float*, const float*, int32_t) {}
