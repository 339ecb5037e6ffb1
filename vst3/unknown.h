// The reference-counted base every VST 3 interface derives from, with the result codes, the
// 16-byte interface and class ids and the basic value types the interfaces share. Written from
// the public interface documentation; the method order is the binary contract with hosts.
#pragma once

#include <cstdint>
#include <cstring>

namespace vst3 {

using tresult = int32_t;
using TBool = uint8_t;
using char16 = char16_t;
using String128 = char16[128];
using FIDString = const char*;
using TUID = char[16];

// The result codes as they are numbered on Linux.
constexpr tresult kNoInterface = -1;
constexpr tresult kResultOk = 0;
constexpr tresult kResultTrue = 0;
constexpr tresult kResultFalse = 1;
constexpr tresult kInvalidArgument = 2;
constexpr tresult kNotImplemented = 3;
constexpr tresult kInternalError = 4;
constexpr tresult kNotInitialized = 5;
constexpr tresult kOutOfMemory = 6;

// An interface or class id. On Linux the four 32-bit words of the id's usual notation are
// stored most significant byte first, one word after the other.
struct Uid {
    uint8_t bytes[16];

    bool matches(const void* other) const {
        return other != nullptr && std::memcmp(bytes, other, sizeof(bytes)) == 0;
    }
};

constexpr Uid makeUid(uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4) {
    return Uid{
        {static_cast<uint8_t>(l1 >> 24), static_cast<uint8_t>(l1 >> 16),
         static_cast<uint8_t>(l1 >> 8), static_cast<uint8_t>(l1), static_cast<uint8_t>(l2 >> 24),
         static_cast<uint8_t>(l2 >> 16), static_cast<uint8_t>(l2 >> 8), static_cast<uint8_t>(l2),
         static_cast<uint8_t>(l3 >> 24), static_cast<uint8_t>(l3 >> 16),
         static_cast<uint8_t>(l3 >> 8), static_cast<uint8_t>(l3), static_cast<uint8_t>(l4 >> 24),
         static_cast<uint8_t>(l4 >> 16), static_cast<uint8_t>(l4 >> 8), static_cast<uint8_t>(l4)}};
}

// Interfaces have no virtual destructor: an object is freed by its last release.
class FUnknown {
public:
    virtual tresult queryInterface(const TUID iid, void** object) = 0;
    virtual uint32_t addRef() = 0;
    virtual uint32_t release() = 0;

protected:
    ~FUnknown() = default;
};

constexpr Uid kFUnknownIid = makeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);

} // namespace vst3
