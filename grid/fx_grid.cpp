#include "grid/fx_grid.h"
FxGrid::FxGrid(const plx::PluginInfo& info, const char* const*, float) : plx::Plugin(info) {}
FxGrid::~FxGrid() = default;
float FxGrid::effectTailTime(int32_t) const { return 0.05f; }
void FxGrid::beginBlock() {}
void FxGrid::afterReset() {}
float FxGrid::targetAmount(int32_t) const { return 0.0f; }
