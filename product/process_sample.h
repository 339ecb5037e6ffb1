// Per-sample dispatch of the sixteen effects. Inline so that the frame, which calls it with a
// constant index inside its sample loop, compiles one specialised loop per effect.
#pragma once

#include <cstdint>

#include "product/folding_effects.h"
#include "product/kravlon.h"
#include "product/pitch_shifter.h"
#include "product/saturation_effects.h"
#include "product/special_effects.h"

// What effect `index` derives from its amount alone: a drive gain and a number of levels
// (0 where the effect has none). The frame computes them once per chunk when the amount is
// constant over it, and once per sample while it ramps.
struct AmountTerms {
    float drive = 0.0f;
    float levels = 0.0f;
};

inline AmountTerms amountTerms(int32_t index, float amount) {
    AmountTerms terms;
    switch (index) {
    case 0:
        terms.drive = softClipDrive(amount);
        break;
    case 1:
        terms.drive = hardClipDrive(amount);
        break;
    case 2:
        terms.drive = tubeDrive(amount);
        break;
    case 3:
        terms.drive = tapeDrive(amount);
        break;
    case 4:
        terms.drive = fuzzDrive(amount);
        break;
    case 7:
        terms.levels = bitcrushLevels(amount);
        break;
    case 9:
        terms.drive = purr808Drive(amount);
        break;
    case 11:
        terms.drive = destroyDrive(amount);
        terms.levels = destroyLevels(amount);
        break;
    case 13:
        terms.drive = stutterDriveGain(amount);
        break;
    case 15:
        terms.drive = blownSpeakerDrive(amount);
        break;
    default:
        break;
    }
    return terms;
}

// Runs effect `index` on one stereo sample with the terms of `amount`. Audio thread; never
// allocates. Any index outside 0..15 leaves the samples unchanged.
// RoundingInstruction: see floorFor.
template <bool RoundingInstruction = false>
inline void processSampleWith(SharedCursor& cursor, int32_t index, EffectState& state, float& left,
                              float& right, int32_t sampleIndex, float amount,
                              const AmountTerms& terms) {
    switch (index) {
    case 0:
        softClip(left, right, terms.drive);
        break;
    case 1:
        hardClip(left, right, terms.drive);
        break;
    case 2:
        tube(state, left, right, amount, terms.drive);
        break;
    case 3:
        tape(state, left, right, terms.drive);
        break;
    case 4:
        fuzz(state, left, right, terms.drive);
        break;
    case 5:
        fold(state, left, right, amount);
        break;
    case 6:
        rectify(state, left, right, amount);
        break;
    case 7:
        bitcrush(state, left, right, terms.levels);
        break;
    case 8:
        downsample(state, left, right, amount);
        break;
    case 9:
        purr808(state, left, right, terms.drive);
        break;
    case 10:
        crunch(state, left, right, amount);
        break;
    case 11:
        destroy(state, left, right, amount, terms.drive, terms.levels);
        break;
    case 12:
        demonVox<RoundingInstruction>(cursor, state, left, right, amount);
        break;
    case 13:
        stutterDrive(state, left, right, terms.drive, cursor.beatsPerSample, cursor.chunkPosition,
                     sampleIndex, cursor.stutterGate);
        break;
    case 14:
        radioFry(state, left, right, amount, cursor.noiseState);
        break;
    case 15:
        blownSpeaker(state, left, right, amount, terms.drive);
        break;
    default:
        break;
    }
}

// Audio thread; never allocates. Any index outside 0..15 leaves the samples unchanged.
inline void Kravlon::processSample(int32_t index, EffectState& state, float& left, float& right,
                                   int32_t sampleIndex, float amount) {
    SharedCursor cursor = sharedCursor(*this);
    processSampleWith(cursor, index, state, left, right, sampleIndex, amount,
                      amountTerms(index, amount));
    storeCursor(*this, cursor);
}
