// Builds state chunks byte by byte for the chunk tests: header, entries with or without the
// normalized value, extra block; little-endian like the format.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dialogue_test {

class ChunkBuilder {
public:
    ChunkBuilder(uint32_t version, uint32_t count) : version(version) {
        bytes = {'P', 'L', 'X', 'P'};
        u32(version);
        u32(count);
    }

    ChunkBuilder& entry(const std::string& id, float plain) {
        bytes.push_back(static_cast<uint8_t>(id.size()));
        bytes.insert(bytes.end(), id.begin(), id.end());
        f32(plain);
        return *this;
    }
    ChunkBuilder& entry(const std::string& id, float plain, float normalized) {
        entry(id, plain);
        f32(normalized);
        return *this;
    }
    ChunkBuilder& u32(uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<uint8_t>(value >> shift));
        }
        return *this;
    }
    ChunkBuilder& f32(float value) {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        return u32(bits);
    }
    ChunkBuilder& raw(std::vector<uint8_t> more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    ChunkBuilder& cut(std::size_t dropped) {
        bytes.resize(bytes.size() - dropped);
        return *this;
    }
    std::vector<uint8_t> build() const { return bytes; }

    uint32_t version;
    std::vector<uint8_t> bytes;
};

inline uint32_t bitsOf(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

} // namespace dialogue_test
