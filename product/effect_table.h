// Kravlon's effects as one list of records in slot order, and the tables built from it: the
// names the grid registers, the tails, and the per-effect functions that run outside the
// sample loop. The frame builds its specialised loops from the same list.
#pragma once

#include <array>
#include <cstdint>

#include "product/effect.h"
#include "product/effect_record.h"
#include "product/folding_effects.h"
#include "product/saturation_effects.h"
#include "product/special_effects.h"

using KravlonEffects =
    EffectList<SoftClipEffect, HardClipEffect, TubeEffect, TapeEffect, FuzzEffect, FoldEffect,
               RectifyEffect, BitcrushEffect, DownsampleEffect, Purr808Effect, CrunchEffect,
               DestroyEffect, DemonVoxEffect, StutterDriveEffect, RadioFryEffect,
               BlownSpeakerEffect>;

// Whether every record of the list stands at its own slot, and the list holds every effect.
template <class... Records>
constexpr bool inSlotOrder(EffectList<Records...>) {
    int32_t slot = 0;
    bool ordered = true;
    ((ordered = ordered && slotOf(Records::kEffect) == slot++), ...);
    return ordered && slot == kEffectCount;
}
static_assert(inSlotOrder(KravlonEffects{}), "one record per effect, in slot order");
static_assert(kEffectCount == FxGrid::kNumEffects, "one grid slot per effect");

template <class... Records>
constexpr std::array<const char*, sizeof...(Records)> namesOf(EffectList<Records...>) {
    return {Records::kName...};
}

template <class... Records>
constexpr std::array<float, sizeof...(Records)> tailsOf(EffectList<Records...>) {
    return {Records::kTailSeconds...};
}

using DesignFilters = void (*)(const PairDesigner&, EffectState&, float);
using ResetOwnState = void (*)(Kravlon&, EffectState&, float);

template <class... Records>
constexpr std::array<DesignFilters, sizeof...(Records)> designsOf(EffectList<Records...>) {
    return {&Records::designFilters...};
}

template <class... Records>
constexpr std::array<ResetOwnState, sizeof...(Records)> resetsOf(EffectList<Records...>) {
    return {&Records::resetOwnState...};
}

// The choices of "effect" and the names of the amounts, in slot order.
inline constexpr std::array<const char*, kEffectCount> kEffectNames = namesOf(KravlonEffects{});
