// The effect frame's level followers: one envelope per level, attack when the level rises above
// it, release otherwise, stored as zero below kTinyLevel. Inline, audio-thread safe.
#pragma once

#include <cmath>

#include "product/fused_multiply_add.h"

constexpr float kTinyLevel = 1e-15f;

// Below this magnitude a follower is stored as zero, so long silences leave no denormals.
inline float flushFollower(float value) { return std::fabs(value) < kTinyLevel ? 0.0f : value; }

// One level follower: attack when the level rises above the envelope, release otherwise
// (a tie releases).
template <bool FmaCode>
inline float followLevel(float envelope, float level, float attack, float release) {
    const float coefficient = level > envelope ? attack : release;
    return flushFollower(fusedMultiplyAdd<FmaCode>(coefficient, level - envelope, envelope));
}

// followLevel before the flush of its result: `raw` is the last envelope as computed, which
// the flush stores as zero below kTinyLevel, and flushFollower of the result is followLevel's
// of flushFollower(raw). Both cases are computed, the envelope from zero (off the recursion,
// from the level alone) and that from `raw`, and the flush picks one: the recursion waits for
// the subtraction and the multiply-add only, the flush's magnitude test running beside them
// (for processors that execute out of order).
template <bool FmaCode>
inline float followLevelRaw(float raw, float level, float attack, float release) {
    const float fromRaw =
        fusedMultiplyAdd<FmaCode>(level > raw ? attack : release, level - raw, raw);
    const float fromZero =
        fusedMultiplyAdd<FmaCode>(level > 0.0f ? attack : release, level - 0.0f, 0.0f);
    return std::fabs(raw) < kTinyLevel ? fromZero : fromRaw;
}
