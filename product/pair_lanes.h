// The two channels' sections and DC blockers as the lanes of one vector, for x86_64's FMA code:
// the pair sits in a lanes::Four as {left, right, left, right}, and every lane computes exactly
// what the scalar biquadStep and dcBlock compute for its channel. The flush of a state is taken
// off its recursion: the next value is computed from the raw state and from zero, and the flush
// picks one. The baseline code, which builds each fused multiply-add from double precision,
// keeps the channels one by one: on four lanes that costs more than it saves. (The ARM targets
// have their own two-lane forms in chunk_stages.h.) Inline, audio-thread safe, no allocation.
#pragma once

#include <cstdint>

#include "product/frame_lanes.h"
#include "product/state_parts.h"

#if !defined(__ARM_NEON) && (defined(__GNUC__) || defined(__clang__))
#define KRAVLON_PAIR_LANES 1

namespace lanes {

// Lanes of x below 1e-15 in magnitude (a NaN lane is not).
inline FourBits tinyMask(Four x) { return absolute(x) < splat<Four>(1e-15f); }

// flushTiny on every lane.
inline Four flushTinyLanes(Four x) { return tinyMask(x) ? splat<Four>(0.0f) : x; }

inline Four pairLanes(float left, float right) { return Four{left, right, left, right}; }

} // namespace lanes

// The left and the right section of a pair, as lanes: z1 as computed, before its flush.
struct BiquadLanes {
    lanes::Four b0;
    lanes::Four b1;
    lanes::Four b2;
    lanes::Four negatedA1;
    lanes::Four negatedA2;
    lanes::Four rawZ1;
    lanes::Four z2;

    [[gnu::always_inline]] BiquadLanes(const Biquad& left, const Biquad& right)
        : b0{left.b0, right.b0, left.b0, right.b0}, b1{left.b1, right.b1, left.b1, right.b1},
          b2{left.b2, right.b2, left.b2, right.b2},
          // -(y a1) is y (-a1) exactly: the product's rounding is symmetric in sign.
          negatedA1{-left.a1, -right.a1, -left.a1, -right.a1}, negatedA2{-left.a2, -right.a2,
                                                                         -left.a2, -right.a2},
          rawZ1{left.z1, right.z1, left.z1, right.z1}, z2{left.z2, right.z2, left.z2, right.z2} {}

    // biquadStep on both channels.
    template <bool FmaCode>
    [[gnu::always_inline]] lanes::Four step(lanes::Four x) {
        using namespace lanes;
        const Four fromState = fusedMulAdd<FmaCode>(b0, x, rawZ1);
        const Four fromZero = fusedMulAdd<FmaCode>(b0, x, splat<Four>(0.0f));
        const Four y = tinyMask(rawZ1) ? fromZero : fromState;
        rawZ1 = add(z2, fusedMulAdd<FmaCode>(b1, x, mul(y, negatedA1)));
        z2 = flushTinyLanes(fusedMulAdd<FmaCode>(b2, x, mul(y, negatedA2)));
        return y;
    }

    [[gnu::always_inline]] void store(Biquad& left, Biquad& right) const {
        const lanes::Four z1 = lanes::flushTinyLanes(rawZ1);
        left.z1 = z1[0];
        right.z1 = z1[1];
        left.z2 = z2[0];
        right.z2 = z2[1];
    }
};

// The DC blockers of both channels, as lanes: the offset as computed, before its flush.
struct DcBlockLanes {
    lanes::Four coefficient;
    lanes::Four rawOffset;

    [[gnu::always_inline]] explicit DcBlockLanes(const DcBlockers& state)
        : coefficient{state.dcCoeffLeft, state.dcCoeffRight, state.dcCoeffLeft, state.dcCoeffRight},
          rawOffset{state.dcStateLeft, state.dcStateRight, state.dcStateLeft, state.dcStateRight} {}

    // dcBlock on both channels.
    template <bool FmaCode>
    [[gnu::always_inline]] lanes::Four step(lanes::Four x) {
        using namespace lanes;
        const Four zero = splat<Four>(0.0f);
        const Four fromState = fusedMulAdd<FmaCode>(coefficient, sub(x, rawOffset), rawOffset);
        const Four fromZero = fusedMulAdd<FmaCode>(coefficient, sub(x, zero), zero);
        rawOffset = tinyMask(rawOffset) ? fromZero : fromState;
        return sub(x, flushTinyLanes(rawOffset));
    }

    [[gnu::always_inline]] void store(DcBlockers& state) const {
        const lanes::Four offset = lanes::flushTinyLanes(rawOffset);
        state.dcStateLeft = offset[0];
        state.dcStateRight = offset[1];
    }
};

#else
#define KRAVLON_PAIR_LANES 0
#endif
