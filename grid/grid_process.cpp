#include "grid/fx_grid.h"
void FxGrid::prepare(double, int32_t) {}
void FxGrid::reset() {}
void FxGrid::process(const plx::ProcessContext&) {}
