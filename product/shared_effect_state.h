// The state effects keep in the product rather than in their own EffectState: the pitch
// delay lines of "Demon Vox", the gate level of "Stutter Drive", the noise generator of
// "Radio Fry" and the host's beat position. It is copied into one local record for a chunk so
// that it stays in registers while the chunk's channels are written, and stored back after
// it. Plain data; audio thread.
#pragma once

#include <cstdint>

#include "product/kravlon.h"

struct SharedEffectState {
    float* pitchLeft;
    float* pitchRight;
    int32_t pitchSize;
    int32_t pitchWrite;
    float pitchWindow;
    float pitchPhase;
    double beatsPerSample;
    double chunkPosition;
    float stutterGate;
    uint32_t noiseState;
};

inline SharedEffectState loadSharedState(Kravlon& product) {
    return SharedEffectState{product.pitchBufferLeft.data(),
                             product.pitchBufferRight.data(),
                             product.pitchBufferSize,
                             product.pitchWriteIndex,
                             product.pitchWindow,
                             product.pitchPhase,
                             product.beatsPerSample,
                             product.chunkPosition,
                             product.stutterGate,
                             product.noiseState};
}

// Stores what the effects change: the pitch write position and phase, the gate, the noise.
inline void storeSharedState(Kravlon& product, const SharedEffectState& shared) {
    product.pitchWriteIndex = shared.pitchWrite;
    product.pitchPhase = shared.pitchPhase;
    product.stutterGate = shared.stutterGate;
    product.noiseState = shared.noiseState;
}
