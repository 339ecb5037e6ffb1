// An effect's stages sample by sample, both channels in one vector, for x86_64: there the
// processor executes out of order, and the recursions of one effect (filter sections, DC
// blockers) overlap when they run in one loop, where stage after stage over the part each waits
// for the one before. The pair sits in a lanes::Four as {left, right, left, right}
// (pair_lanes.h). Inline, audio-thread safe, no allocation.
#pragma once

#include <cstdint>

#include "product/chunk_stages.h"
#include "product/pair_lanes.h"

#if KRAVLON_PAIR_LANES
#define KRAVLON_OVERLAPPED_PAIRS 1

// frame[2 i], frame[2 i + 1] = step(pair of left[i] and right[i], i), sample by sample.
template <class Step>
[[gnu::always_inline]] inline void overlappedPairs(const StagedPart& part, Step step) {
    for (int32_t i = 0; i < part.count; ++i) {
        const lanes::Four y = step(lanes::pairLanes(part.left[i], part.right[i]), i);
        part.frame[2 * i] = y[0];
        part.frame[2 * i + 1] = y[1];
    }
}

// The same on the pairs of the interleaved frame, in place.
template <class Step>
[[gnu::always_inline]] inline void overlappedFrame(float* frame, int32_t count, Step step) {
    for (int32_t i = 0; i < count; ++i) {
        const lanes::Four y = step(lanes::pairLanes(frame[2 * i], frame[2 * i + 1]), i);
        frame[2 * i] = y[0];
        frame[2 * i + 1] = y[1];
    }
}

#else
#define KRAVLON_OVERLAPPED_PAIRS 0
#endif
