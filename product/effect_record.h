// What one effect is made of, gathered in one record per effect (a struct of static members
// beside its algorithm, in its family's header), so that reading or adding an effect touches
// one place:
//
//   kEffect        its slot in the Effect enum
//   kName          its name: the "effect" choice and the name of its amount
//   kTailSeconds   how long it keeps running after its amount reaches zero
//   State          what it keeps from sample to sample, made of the parts its algorithm uses
//                  (state_parts.h); the product keeps one per effect, built from the effect
//                  list, and prepares and resets it at the instance's rate
//   designFilters  its filter coefficients at amount step q (k / 40); audio thread, may call
//                  the C math library, no allocation
//   amountTerms    what its step derives from its amount alone, once per chunk at a constant
//                  amount
//   step           one stereo sample in place, with its State and what it needs from outside
//                  (EffectContext: the rate, the beat position); audio thread, inline, no
//                  allocation, no library call
//   kStaged,       whether it has stages, and they: its step turned inside out over one part
//   stages         of a chunk, each stage over every sample of the part (chunk_stages.h), what
//                  it derives from the amount once for a constant amount and per sample, four
//                  at a time, for a ramp (PartTerm); every value exactly that of step; same
//                  rules as step
//
// EffectDefaults gives the defaults a record keeps when it states nothing else: the common
// tail, no state, no filters, no amount terms, no stages.
#pragma once

#include "product/effect.h"
#include "product/state_parts.h"

class PairDesigner;

// What an effect derives from its amount alone: a drive gain and a number of levels (0 where
// the effect has none). The frame computes them once per chunk when the amount is constant
// over it, and once per sample while it ramps.
struct AmountTerms {
    float drive = 0.0f;
    float levels = 0.0f;
};

struct EffectDefaults {
    static constexpr float kTailSeconds = 0.05f;
    using State = StateOf<>;
    template <class OwnState>
    static void designFilters(const PairDesigner&, OwnState&, float) {}
    static AmountTerms amountTerms(float) { return AmountTerms{}; }
    static constexpr bool kStaged = false;
};

// The effects of a product, as record types in slot order.
template <class... Records>
struct EffectList {};
