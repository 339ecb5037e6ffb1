// The octave-down pitch shifter of "Demon Vox": two taps sweep through the delay lines at
// half speed, half a sweep apart, each faded by a parabolic window that is zero where its
// delay jumps back. Inline, audio-thread safe, no allocation (the lines are allocated by
// prepare only).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "product/chunk_stages.h"
#include "product/frame_lanes.h"
#include "product/signal_primitives.h"

// The stereo delay lines and the taps' sweep over them, a part of an effect's state
// (state_parts.h). The lines hold pitchSize samples, a power of two, as pairs: sample k of the
// left line at pitchPairs[2 k], of the right one at pitchPairs[2 k + 1], and pair 0 once more
// after the last (at 2 pitchSize), so that a read's two neighbouring pairs are always four
// floats in a row. The tap phase stays in [0, 1): prepare and reset set it to 0, and every
// sample adds less than 1 and takes the whole part off again.
struct PitchLines {
    std::vector<float> pitchPairs;
    int32_t pitchSize = 8192;
    int32_t pitchWrite = 0;
    float pitchWindow = 2205.0f;
    float pitchPhase = 0.0f;

    // Thread of prepare, never while processing. Sizes the lines for the rate: the only
    // allocation, and only when they must grow. New lines are allocated before anything is
    // changed, so a failure (std::bad_alloc) leaves the previous lines, their size, window,
    // write position and phase as they were.
    void prepare(float rate) {
        const float window = rate * 0.055f;
        const int32_t target = static_cast<int32_t>(window * 4.5f) + 8;
        int32_t size = 1;
        while (size < target) {
            size *= 2;
        }

        const size_t length = 2 * static_cast<size_t>(size) + 2;
        if (pitchPairs.capacity() < length) {
            std::vector<float> pairs(length, 0.0f);
            pitchPairs.swap(pairs);
        } else {
            // Same or smaller lines: reuse the storage, nothing is allocated.
            pitchPairs.assign(length, 0.0f);
        }
        pitchSize = size;
        pitchWindow = window;
        pitchWrite = 0;
        pitchPhase = 0.0f;
    }

    // The lines fall silent and the taps start their sweep again; the write position stays.
    void reset(float) {
        std::fill(pitchPairs.begin(), pitchPairs.end(), 0.0f);
        pitchPhase = 0.0f;
    }

    // Sample k (0 to pitchSize - 1) of the left and the right line.
    float leftAt(int32_t k) const { return pitchPairs[2 * static_cast<size_t>(k)]; }
    float rightAt(int32_t k) const { return pitchPairs[2 * static_cast<size_t>(k) + 1]; }
};

// The tap phase of the next sample: phase + increment without its whole part. The phase lies
// in [0, 1) and the increment, half a sample over the window, in (0, 0.002) at every supported
// rate, so the sum's floor is 0 or 1: below 1 the sum is kept, from 1 on 1 comes off exactly.
// AArch64 takes the floor in one instruction; elsewhere the comparison is cheaper than a floor.
inline float advancedPhase(float phase, float increment) {
    const float sum = phase + increment;
#if defined(__aarch64__)
    return sum - floorFloat(sum);
#else
    return sum >= 1.0f ? sum - 1.0f : sum;
#endif
}

// Both lines linearly interpolated at fractional position `position` (0 <= position <= mask +
// 1, mask + 1 read as 0) from the pairs of PitchLines.
template <bool FmaCode = false>
inline void readDelayPair(const float* pairs, int32_t mask, float position, float& left,
                          float& right) {
    const int32_t whole = static_cast<int32_t>(position);
    const float fraction = position - static_cast<float>(whole);
    const float* here = pairs + 2 * (whole & mask);
    left = fusedMultiplyAdd<FmaCode>(here[2] - here[0], fraction, here[0]);
    right = fusedMultiplyAdd<FmaCode>(here[3] - here[1], fraction, here[1]);
}

// 4 p (1 - p) for a tap phase p in [0, 1): u = 1 - 2 (p / 2 - floor(p / 2)), where the floor of
// p / 2 in [0, 0.5) is always 0.
template <bool FmaCode>
inline float tapWeight(float phase) {
    const float half = phase * 0.5f;
    const float u = fusedMultiplyAdd<FmaCode>(half, -2.0f, 1.0f);
    return (u * 4.0f) * (1.0f - std::fabs(u));
}

// Reads the octave-down output for the sample written at `write` and advances the tap phase.
template <bool FmaCode>
[[gnu::always_inline]] inline void pitchDownRead(PitchLines& lines, int32_t write,
                                                 float& pitchedLeft, float& pitchedRight) {
    const int32_t size = lines.pitchSize;
    const int32_t mask = size - 1;
    const float window = lines.pitchWindow;
    const float* pairs = lines.pitchPairs.data();

    const float phase1 = advancedPhase(lines.pitchPhase, 0.5f / window);
    lines.pitchPhase = phase1;
    float phase2 = phase1 + 0.5f;
    if (phase2 >= 1.0f) {
        phase2 = phase2 - 1.0f;
    }

    // Each tap lies 2 to window + 2 samples behind the write position, and prepare
    // makes size at least 4.5 window + 8, so after the wrap 0 <= delay <= size (size itself
    // only by rounding, which the masks fold back to 0): the int conversions in
    // readDelayPair always hold their value.
    float delay1 = static_cast<float>(write) - fusedMultiplyAdd<FmaCode>(phase1, window, 2.0f);
    if (delay1 < 0.0f) {
        delay1 = delay1 + static_cast<float>(size);
    }
    float delay2 = static_cast<float>(write) - fusedMultiplyAdd<FmaCode>(phase2, window, 2.0f);
    if (delay2 < 0.0f) {
        delay2 = delay2 + static_cast<float>(size);
    }

    const float weight1 = tapWeight<FmaCode>(phase1);
    const float weight2 = tapWeight<FmaCode>(phase2);
    float left1;
    float right1;
    float left2;
    float right2;
    readDelayPair<FmaCode>(pairs, mask, delay1, left1, right1);
    readDelayPair<FmaCode>(pairs, mask, delay2, left2, right2);
    pitchedLeft = fusedMultiplyAdd<FmaCode>(left1, weight1, weight2 * left2);
    pitchedRight = fusedMultiplyAdd<FmaCode>(right1, weight1, weight2 * right2);
}

// pairs[2 i] = left[i], pairs[2 i + 1] = right[i] for count samples, four at a time with NEON.
[[gnu::always_inline]] inline void storePairs(float* pairs, const float* left, const float* right,
                                              int32_t count) {
    int32_t i = 0;
#if defined(__ARM_NEON)
    for (; i + 4 <= count; i += 4) {
        float32x4x2_t both;
        both.val[0] = vld1q_f32(left + i);
        both.val[1] = vld1q_f32(right + i);
        vst2q_f32(pairs + 2 * i, both);
    }
#endif
    for (; i < count; ++i) {
        pairs[2 * i] = left[i];
        pairs[2 * i + 1] = right[i];
    }
}

// Writes `count` stereo samples (at most pitchSize) into the pitch delay lines ahead of their
// reads. The reads of a sample touch the lines only from window + 2 samples behind it to 1
// behind it, and the sample rate is at least 8000 Hz, so window >= 440 and size >= 4.5 window +
// 8: fewer than size - window - 2 samples (far more than a chunk part) may be written before
// the first of them is read without any read seeing a later sample.
inline void pitchDownWrite(PitchLines& lines, const float* left, const float* right,
                           int32_t count) {
    const int32_t size = lines.pitchSize;
    const int32_t write = lines.pitchWrite;
    float* pairs = lines.pitchPairs.data();
    // Up to the end of the lines, then the rest from their start.
    const int32_t first = count < size - write ? count : size - write;
    storePairs(pairs + 2 * write, left, right, first);
    if (first < count || write == 0) {
        storePairs(pairs, left + first, right + first, count - first);
        pairs[2 * size] = pairs[0];
        pairs[2 * size + 1] = pairs[1];
    }
    lines.pitchWrite = (write + count) & (size - 1);
}

#if defined(__ARM_NEON)
// The neighbouring pairs of four positions of the lines, one position a lane: the left and the
// right sample before each position (hereLeft, hereRight), then after it; `whole` holds the
// positions' pair indices (0 to pitchSize - 1). Each position's four floats lie in a row
// (PitchLines) and go into its lane with one load; GCC keeps such four-register groups apart
// from the lanes' arithmetic only through the stack, so the loads are written out here, their
// registers named.
[[gnu::always_inline]] inline void loadNeighbours(const float* pairs, uint32x4_t whole,
                                                  float32x4_t& hereLeft, float32x4_t& hereRight,
                                                  float32x4_t& nextLeft, float32x4_t& nextRight) {
#if defined(__aarch64__)
    register float32x4_t a asm("v16");
    register float32x4_t b asm("v17");
    register float32x4_t c asm("v18");
    register float32x4_t d asm("v19");
    const uint32x4_t offsets = vshlq_n_u32(whole, 3);
    uint64_t first;
    uint64_t second;
    uint64_t address;
    __asm__("umov %x[first], %[offsets].d[0]\n\t"
            "umov %x[second], %[offsets].d[1]\n\t"
            "add %x[address], %x[pairs], %w[first], uxtw\n\t"
            "add %x[first], %x[pairs], %x[first], lsr #32\n\t"
            "ld4r {v16.4s-v19.4s}, [%x[address]]\n\t"
            "ld4 {v16.s-v19.s}[1], [%x[first]]\n\t"
            "add %x[address], %x[pairs], %w[second], uxtw\n\t"
            "add %x[second], %x[pairs], %x[second], lsr #32\n\t"
            "ld4 {v16.s-v19.s}[2], [%x[address]]\n\t"
            "ld4 {v16.s-v19.s}[3], [%x[second]]"
            : "=w"(a), "=w"(b), "=w"(c),
              "=w"(d), [first] "=&r"(first), [second] "=&r"(second), [address] "=&r"(address)
            : [offsets] "w"(offsets), [pairs] "r"(pairs), "m"(*(const float(*)[])pairs));
#else
    register float32x4_t a asm("q8");
    register float32x4_t b asm("q9");
    register float32x4_t c asm("q10");
    register float32x4_t d asm("q11");
    const uint32x4_t addresses =
        vmlaq_n_u32(vdupq_n_u32(reinterpret_cast<uintptr_t>(pairs)), whole, 8);
    uint32_t address0;
    uint32_t address1;
    uint32_t address2;
    uint32_t address3;
    __asm__("vmov %[address0], %[address1], %e[addresses]\n\t"
            "vmov %[address2], %[address3], %f[addresses]\n\t"
            "vld4.32 {d16[], d18[], d20[], d22[]}, [%[address0]]\n\t"
            "vld4.32 {d16[1], d18[1], d20[1], d22[1]}, [%[address1]]\n\t"
            "vld4.32 {d17[0], d19[0], d21[0], d23[0]}, [%[address2]]\n\t"
            "vld4.32 {d17[1], d19[1], d21[1], d23[1]}, [%[address3]]"
            : "=w"(a), "=w"(b), "=w"(c), "=w"(d), [address0] "=&r"(address0),
              [address1] "=&r"(address1), [address2] "=&r"(address2), [address3] "=&r"(address3)
            : [addresses] "w"(addresses), "m"(*(const float(*)[])pairs));
#endif
    hereLeft = a;
    hereRight = b;
    nextLeft = c;
    nextRight = d;
}

// pitchDownRead for four samples at once, their pairs written at write, write + 1, ... (masked
// in writePositions): each value takes exactly pitchDownRead's operations, the phase sample by
// sample (each needs the last), everything else four samples at a time.
[[gnu::always_inline]] inline void pitchDownReadFour(const float* pairs, uint32x4_t mask,
                                                     float32x4_t writePositions, float32x4_t window,
                                                     float32x4_t lineSize, float increment,
                                                     float& phase, float* out) {
    const float phase0 = advancedPhase(phase, increment);
    const float phaseA = advancedPhase(phase0, increment);
    const float phaseB = advancedPhase(phaseA, increment);
    phase = advancedPhase(phaseB, increment);
    const lanes::Four phase1 = {phase0, phaseA, phaseB, phase};

    const lanes::Four one = vdupq_n_f32(1.0f);
    lanes::Four phase2 = vaddq_f32(phase1, vdupq_n_f32(0.5f));
    phase2 = lanes::atLeastSelect(phase2, one, vsubq_f32(phase2, one), phase2);

    // Both lines read at a tap's delay behind the write position (readDelayPair).
    const auto read = [&](lanes::Four tapPhase, lanes::Four & left, lanes::Four & right)
        __attribute__((always_inline)) {
        lanes::Four delay =
            vsubq_f32(writePositions, vfmaq_f32(vdupq_n_f32(2.0f), tapPhase, window));
        delay = lanes::greaterSelect(vdupq_n_f32(0.0f), delay, vaddq_f32(delay, lineSize), delay);
        const int32x4_t whole = vcvtq_s32_f32(delay);
        const lanes::Four fraction = vsubq_f32(delay, vcvtq_f32_s32(whole));
        lanes::Four hereLeft;
        lanes::Four hereRight;
        lanes::Four nextLeft;
        lanes::Four nextRight;
        loadNeighbours(pairs, vandq_u32(vreinterpretq_u32_s32(whole), mask), hereLeft, hereRight,
                       nextLeft, nextRight);
        left = vfmaq_f32(hereLeft, vsubq_f32(nextLeft, hereLeft), fraction);
        right = vfmaq_f32(hereRight, vsubq_f32(nextRight, hereRight), fraction);
    };
    const auto weight = [&](lanes::Four tapPhase) __attribute__((always_inline)) {
        const lanes::Four half = vmulq_f32(tapPhase, vdupq_n_f32(0.5f));
        const lanes::Four u = vfmaq_f32(one, half, vdupq_n_f32(-2.0f));
        return vmulq_f32(vmulq_f32(u, vdupq_n_f32(4.0f)), vsubq_f32(one, vabsq_f32(u)));
    };
    lanes::Four left1;
    lanes::Four right1;
    lanes::Four left2;
    lanes::Four right2;
    read(phase1, left1, right1);
    read(phase2, left2, right2);
    const lanes::Four weight1 = weight(phase1);
    const lanes::Four weight2 = weight(phase2);
    float32x4x2_t pitched;
    pitched.val[0] = vfmaq_f32(vmulq_f32(weight2, left2), left1, weight1);
    pitched.val[1] = vfmaq_f32(vmulq_f32(weight2, right2), right1, weight1);
    vst2q_f32(out, pitched);
}
#endif

// pitchDownRead for every sample of a part, the part's pairs written into the lines at write,
// write + 1, ... (masked), into frame; four samples at a time with NEON.
template <bool FmaCode>
[[gnu::always_inline]] inline void pitchDownReadPart(PitchLines& lines, int32_t write, float* frame,
                                                     int32_t count) {
    const int32_t mask = lines.pitchSize - 1;
    int32_t i = 0;
#if defined(__ARM_NEON)
    const float* pairs = lines.pitchPairs.data();
    const float increment = 0.5f / lines.pitchWindow;
    const float32x4_t window = vdupq_n_f32(lines.pitchWindow);
    const float32x4_t lineSize = vdupq_n_f32(static_cast<float>(lines.pitchSize));
    const uint32x4_t masks = vdupq_n_u32(static_cast<uint32_t>(mask));
    const uint32x4_t laneOffsets = {0, 1, 2, 3};
    uint32x4_t written = vaddq_u32(vdupq_n_u32(static_cast<uint32_t>(write)), laneOffsets);
    float phase = lines.pitchPhase;
    for (; i + 4 <= count; i += 4) {
        pitchDownReadFour(pairs, masks, vcvtq_f32_u32(vandq_u32(written, masks)), window, lineSize,
                          increment, phase, frame + 2 * i);
        written = vaddq_u32(written, vdupq_n_u32(4));
    }
    lines.pitchPhase = phase;
#endif
    for (; i < count; ++i) {
        pitchDownRead<FmaCode>(lines, (write + i) & mask, frame[2 * i], frame[2 * i + 1]);
    }
}

// Writes one stereo sample into the pitch delay lines and reads the octave-down output.
// Needs the delay lines sized by prepare, which the block driver always runs before
// the first block.
template <bool FmaCode>
inline void pitchDownAt(PitchLines& lines, float left, float right, float& pitchedLeft,
                        float& pitchedRight) {
    const int32_t write = lines.pitchWrite;
    float* pairs = lines.pitchPairs.data();
    pairs[2 * write] = left;
    pairs[2 * write + 1] = right;
    if (write == 0) {
        pairs[2 * lines.pitchSize] = left;
        pairs[2 * lines.pitchSize + 1] = right;
    }
    lines.pitchWrite = (write + 1) & (lines.pitchSize - 1);
    pitchDownRead<FmaCode>(lines, write, pitchedLeft, pitchedRight);
}
