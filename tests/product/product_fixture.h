// Shared set-up for the product tests: a Kravlon on the heap, prepared at a known rate.
#pragma once

#include <memory>

#include "product/kravlon.h"

// A product whose effects have been prepared (delay lines sized, every record reset) at `rate`.
inline std::unique_ptr<Kravlon> makePreparedProduct(float rate = 44100.0f) {
    auto product = std::make_unique<Kravlon>();
    product->effectContext.sampleRate = rate;
    product->prepareEffects();
    return product;
}
