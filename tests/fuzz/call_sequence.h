// The byte form of a host's call sequence, read by the dispatcher fuzz target and written by
// the seed corpus tool. Each step starts with a byte naming its kind; numbers follow as one
// selector byte: below kRawSelector a small number or an entry of a table of telling values,
// from kRawSelector up the value's raw little-endian bytes. An input that ends early reads
// zeros, so every byte string is a valid sequence.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

namespace kravlon_fuzz {

enum class Step : uint8_t {
    Dispatch = 0,     // opcode, index, value, opt, pointer
    SetParameter = 1, // index, value
    GetParameter = 2, // index
    Process = 3,      // frames, signal
    HostTime = 4,     // flags, tempo, position (or no time at all)
    SaveRestore = 5,  // the host saves the state and loads it straight back
};
constexpr uint8_t kStepKinds = 6;

constexpr uint8_t kRawSelector = 0xF0;
constexpr uint8_t kLongBytes = 0xFF;
// Small integers run from -kSmallBias up to kRawSelector - 1 - kSmallBias.
constexpr int32_t kSmallBias = 8;

inline const float kTellingFloats[] = {
    0.0f,       1.0f,       0.5f,      0.25f,    0.75f,    -1.0f,      2.0f,
    NAN,        INFINITY,   -INFINITY, 1e30f,    -1e30f,   1e-40f,     -0.0f,
    8000.0f,    22050.0f,   44100.0f,  48000.0f, 96000.0f, 192000.0f,  384000.0f,
    1234.5678f, 1234567.8f, 0.999999f, 1e-7f,    7999.99f, 384000.03f,
};
inline const double kTellingDoubles[] = {
    0.0, 120.0,    60.0,  1.0,    0.5, -1.0, 1e300, -1e300,
    NAN, INFINITY, 999.0, 1e-300, 4.0, 16.0, 1e12,  -4.0,
};
inline const int32_t kLongBlocks[] = {256, 512, 1000, 2048, 4096, 8192};

// The signal byte: the kind in the low bits, processing in place in kInPlaceBit. Bytes and
// Telling signals read their first samples (at most kSignalPattern) from the input and repeat
// them.
enum class Signal : uint8_t { Silence = 0, Square, Ramp, Bytes, Telling, Loud };
constexpr uint8_t kSignalKinds = 6;
constexpr uint8_t kInPlaceBit = 0x80;
constexpr std::size_t kSignalPattern = 64;

class SequenceReader {
public:
    SequenceReader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool done() const { return position_ >= size_; }

    uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }

    template <typename T>
    T raw() {
        uint8_t bytes[sizeof(T)] = {};
        for (uint8_t& b : bytes) {
            b = byte();
        }
        T value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }

    int32_t int32() {
        const uint8_t selector = byte();
        if (selector < kRawSelector) {
            return static_cast<int32_t>(selector) - kSmallBias;
        }
        return raw<int32_t>();
    }

    intptr_t pointerSized() {
        const uint8_t selector = byte();
        if (selector < kRawSelector) {
            return static_cast<intptr_t>(selector) - kSmallBias;
        }
        return raw<intptr_t>();
    }

    float number() {
        const uint8_t selector = byte();
        if (selector < kRawSelector) {
            return kTellingFloats[selector % std::size(kTellingFloats)];
        }
        return raw<float>();
    }

    double wideNumber() {
        const uint8_t selector = byte();
        if (selector < kRawSelector) {
            return kTellingDoubles[selector % std::size(kTellingDoubles)];
        }
        return raw<double>();
    }

    int32_t frames() {
        const uint8_t selector = byte();
        if (selector < kRawSelector) {
            return selector;
        }
        return kLongBlocks[(selector - kRawSelector) % std::size(kLongBlocks)];
    }

    // A pointer's bytes: a length byte L, then L - 1 bytes; from kLongBytes up a 16-bit length
    // and that many bytes. False for L = 0, a null pointer.
    bool bytes(std::vector<uint8_t>& out) {
        const uint8_t selector = byte();
        out.clear();
        if (selector == 0) {
            return false;
        }
        const std::size_t length = selector < kLongBytes ? selector - 1u : raw<uint16_t>();
        for (std::size_t i = 0; i < length; ++i) {
            out.push_back(byte());
        }
        return true;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// Writes sequences in the form SequenceReader reads; for the seed corpus.
class SequenceWriter {
public:
    void step(Step kind) { out.push_back(static_cast<uint8_t>(kind)); }

    void int32(int32_t value) {
        if (value >= -kSmallBias && value < kRawSelector - kSmallBias) {
            out.push_back(static_cast<uint8_t>(value + kSmallBias));
            return;
        }
        out.push_back(kRawSelector);
        raw(value);
    }

    void pointerSized(intptr_t value) {
        if (value >= -kSmallBias && value < kRawSelector - kSmallBias) {
            out.push_back(static_cast<uint8_t>(value + kSmallBias));
            return;
        }
        out.push_back(kRawSelector);
        raw(value);
    }

    void number(float value) {
        out.push_back(kRawSelector);
        raw(value);
    }

    void wideNumber(double value) {
        out.push_back(kRawSelector);
        raw(value);
    }

    void frames(int32_t count) {
        if (count >= 0 && count < kRawSelector) {
            out.push_back(static_cast<uint8_t>(count));
            return;
        }
        for (std::size_t i = 0; i < std::size(kLongBlocks); ++i) {
            if (kLongBlocks[i] == count) {
                out.push_back(static_cast<uint8_t>(kRawSelector + i));
                return;
            }
        }
        out.push_back(0);
    }

    void noPointer() { out.push_back(0); }

    // Up to 65535 bytes; a text gets its terminator from the zeros after it.
    void bytes(const void* data, std::size_t size) {
        const std::size_t length = size < 0xFFFF ? size : 0xFFFF;
        if (length + 1 < kLongBytes) {
            out.push_back(static_cast<uint8_t>(length + 1));
        } else {
            out.push_back(kLongBytes);
            raw(static_cast<uint16_t>(length));
        }
        const auto* b = static_cast<const uint8_t*>(data);
        out.insert(out.end(), b, b + length);
    }

    template <typename T>
    void raw(T value) {
        uint8_t b[sizeof(T)];
        std::memcpy(b, &value, sizeof b);
        out.insert(out.end(), b, b + sizeof b);
    }

    std::vector<uint8_t> out;
};

} // namespace kravlon_fuzz
