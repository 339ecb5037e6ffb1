// Kravlon's effects as one list of records in slot order, and what is built from it: the
// names the grid registers, the tails, the effects' own states, and the visit of one effect's
// state by slot for what runs outside the sample loop. The frame builds its specialised loops
// from the same list.
#pragma once

#include <array>
#include <cstdint>
#include <tuple>
#include <utility>

#include "grid/fx_grid.h"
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

// One State of each record of a list, in slot order.
template <class List>
struct StatesOf;
template <class... Records>
struct StatesOf<EffectList<Records...>> {
    using Type = std::tuple<typename Records::State...>;
};

using KravlonStates = StatesOf<KravlonEffects>::Type;

// The state of `Record` among the states of its list.
template <class Record, class States>
constexpr auto& stateOf(States& states) {
    return std::get<static_cast<size_t>(slotOf(Record::kEffect))>(states);
}

// Calls visit(Record{}, state) for the record at `slot` and its state; nothing for a slot
// outside the list. One comparison per record: for what runs once per chunk or less often.
template <class... Records, class States, class Visit, size_t... Slots>
void visitSlotOf(EffectList<Records...>, std::index_sequence<Slots...>, States& states,
                 int32_t slot, Visit& visit) {
    ((slot == static_cast<int32_t>(Slots) ? (visit(Records{}, std::get<Slots>(states)), 0) : 0),
     ...);
}

template <class... Records, class States, class Visit>
void visitSlot(EffectList<Records...> list, States& states, int32_t slot, Visit&& visit) {
    visitSlotOf(list, std::index_sequence_for<Records...>{}, states, slot, visit);
}

// The choices of "effect" and the names of the amounts, in slot order.
inline constexpr std::array<const char*, kEffectCount> kEffectNames = namesOf(KravlonEffects{});
