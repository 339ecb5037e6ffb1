// The sixteen effects in slot order: the choices of "effect" and the names of the amounts.
#pragma once

#include "grid/fx_grid.h"

inline constexpr const char* kEffectNames[FxGrid::kNumEffects] = {
    "Soft Clip", "Hard Clip",     "Tube",       "Tape",          "Fuzz",   "Fold",
    "Rectify",   "Bitcrush",      "Downsample", "808 Purr",      "Crunch", "Destroy",
    "Demon Vox", "Stutter Drive", "Radio Fry",  "Blown Speaker",
};
