// The form of the LV2 fuzz target's input, shared with the seed writer: a series of steps,
// each a block of frames with the port values the host writes before it and the bytes of the
// control port's atom sequence. URIs map to fixed numbers (their place in kMappedUris plus
// one), so inputs can name atom types and time:Position properties.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstring>
#include <iterator>

namespace kravlon_fuzz {

inline constexpr const char* kMappedUris[] = {
    LV2_ATOM__Sequence, LV2_ATOM__Object,  LV2_ATOM__Blank,          LV2_ATOM__Float,
    LV2_ATOM__Double,   LV2_ATOM__Int,     LV2_ATOM__Long,           LV2_TIME__Position,
    LV2_TIME__frame,    LV2_TIME__speed,   LV2_TIME__beatsPerMinute, LV2_TIME__beat,
    LV2_TIME__bar,      LV2_TIME__barBeat, LV2_TIME__beatsPerBar,    LV2_TIME__beatUnit,
    LV2_ATOM__Chunk,
};

// Step layout, all little-endian:
//   uint16 frames (taken modulo kMaxFrames, plus one)
//   uint8  port writes n (modulo 9), then n times: uint8 port (modulo the port count), float32
//   uint16 sequence body bytes b (at most kMaxSequenceBody), then b bytes: the sequence's body
//          (unit, pad, events) as the host's buffer holds it after the atom header.
// The URID map of the target and the seeds; any other URI (the state key) gets the next number.
inline LV2_URID mapFuzzUri(void*, const char* uri) {
    for (std::size_t i = 0; i < std::size(kMappedUris); ++i) {
        if (std::strcmp(uri, kMappedUris[i]) == 0) {
            return static_cast<LV2_URID>(i + 1);
        }
    }
    return static_cast<LV2_URID>(std::size(kMappedUris) + 1);
}

constexpr uint32_t kMaxFrames = 2048;
constexpr uint32_t kMaxSequenceBody = 2048;

} // namespace kravlon_fuzz
