// Shared set-up for the product tests: a Kravlon on the heap, prepared at a known rate, and a
// guard that restores the process-wide sample rate afterwards.
#pragma once

#include <atomic>
#include <memory>

#include "grid/fx_grid.h"
#include "product/kravlon.h"

class SampleRateScope {
public:
    explicit SampleRateScope(float rate) : saved(gridSampleRate.load()) {
        gridSampleRate.store(rate);
    }
    ~SampleRateScope() { gridSampleRate.store(saved); }
    SampleRateScope(const SampleRateScope&) = delete;
    SampleRateScope& operator=(const SampleRateScope&) = delete;

private:
    float saved;
};

// A product whose effects have been prepared (delay lines sized, every record reset) at the
// rate in force when it is called.
inline std::unique_ptr<Kravlon> makePreparedProduct() {
    auto product = std::make_unique<Kravlon>();
    product->prepareEffects();
    return product;
}
