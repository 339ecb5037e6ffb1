// Per-sample dispatch of the sixteen effects. Inline so that the frame, which calls it with a
// constant index inside its sample loop, compiles one specialised loop per effect.
#pragma once

#include <cstdint>

#include "product/folding_effects.h"
#include "product/kravlon.h"
#include "product/pitch_shifter.h"
#include "product/saturation_effects.h"
#include "product/special_effects.h"

// Audio thread; never allocates. Any index outside 0..15 leaves the samples unchanged.
inline void Kravlon::processSample(int32_t index, EffectState& state, float& left, float& right,
                                   int32_t sampleIndex, float amount) {
    switch (index) {
    case 0:
        softClip(left, right, amount);
        break;
    case 1:
        hardClip(left, right, amount);
        break;
    case 2:
        tube(state, left, right, amount);
        break;
    case 3:
        tape(state, left, right, amount);
        break;
    case 4:
        fuzz(state, left, right, amount);
        break;
    case 5:
        fold(state, left, right, amount);
        break;
    case 6:
        rectify(state, left, right, amount);
        break;
    case 7:
        bitcrush(state, left, right, amount);
        break;
    case 8:
        downsample(state, left, right, amount);
        break;
    case 9:
        purr808(state, left, right, amount);
        break;
    case 10:
        crunch(state, left, right, amount);
        break;
    case 11:
        destroy(state, left, right, amount);
        break;
    case 12:
        demonVox(*this, state, left, right, amount);
        break;
    case 13:
        stutterDrive(state, left, right, amount, beatsPerSample, chunkPosition, sampleIndex,
                     stutterGate);
        break;
    case 14:
        radioFry(state, left, right, amount, noiseState);
        break;
    case 15:
        blownSpeaker(state, left, right, amount);
        break;
    default:
        break;
    }
}
