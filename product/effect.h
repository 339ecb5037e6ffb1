// The sixteen effects, in slot order: the order of the "effect" choices, of the amount
// parameters and of the chain in "Link" mode. Every table indexed by effect follows it.
#pragma once

#include <cstdint>

enum class Effect : int32_t {
    SoftClip,
    HardClip,
    Tube,
    Tape,
    Fuzz,
    Fold,
    Rectify,
    Bitcrush,
    Downsample,
    Purr808,
    Crunch,
    Destroy,
    DemonVox,
    StutterDrive,
    RadioFry,
    BlownSpeaker,
};

inline constexpr int32_t kEffectCount = static_cast<int32_t>(Effect::BlownSpeaker) + 1;

// The grid slot of an effect, and the effect of a slot in 0..kEffectCount - 1.
constexpr int32_t slotOf(Effect effect) { return static_cast<int32_t>(effect); }
constexpr Effect effectAt(int32_t slot) { return static_cast<Effect>(slot); }
constexpr bool isEffectSlot(int32_t slot) { return slot >= 0 && slot < kEffectCount; }
