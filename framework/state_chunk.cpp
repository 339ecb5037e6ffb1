// The state chunk hosts store in their projects: "PLXP", a format version, then every
// parameter keyed by its id with its plain and its normalized value, then the product's extra
// block. Integers and floats are little-endian and written and read byte by byte, so the
// format is the same on every target and no access is unaligned.
#include <cmath>
#include <cstring>

#include "framework/plugin.h"

namespace plx {

namespace {

constexpr uint8_t kChunkMagic[4] = {'P', 'L', 'X', 'P'};
constexpr uint32_t kChunkVersion = 2;
// The first version whose entries carry the normalized value after the plain one.
constexpr uint32_t kFirstVersionWithNormalized = 2;
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kMaxIdLength = 255;
constexpr float kPlainTolerance = 0.0001f;

void appendU32(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 24));
}

void appendFloat(std::vector<uint8_t>& out, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    appendU32(out, bits);
}

uint32_t readU32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

float readFloat(const uint8_t* bytes) {
    const uint32_t bits = readU32(bytes);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// The id as the chunk stores it: cut to the longest length one byte can announce.
std::size_t storedIdLength(const std::string& id) {
    return id.size() < kMaxIdLength ? id.size() : kMaxIdLength;
}

// One parameter entry, pointing into the chunk.
struct ChunkEntry {
    const uint8_t* id;
    std::size_t idLength;
    float plain;
    bool hasNormalized;
    float normalized;
};

// Reads the entry at `position` and moves past it; false when the entry does not fit.
bool readEntry(const uint8_t* data, std::size_t size, bool withNormalized, std::size_t& position,
               ChunkEntry& entry) {
    if (position >= size) {
        return false;
    }
    const std::size_t idLength = data[position];
    const std::size_t needed = 1 + idLength + 4 + (withNormalized ? 4 : 0);
    if (size - position < needed) {
        return false;
    }
    entry.id = data + position + 1;
    entry.idLength = idLength;
    entry.plain = readFloat(entry.id + idLength);
    entry.hasNormalized = withNormalized;
    entry.normalized = withNormalized ? readFloat(entry.id + idLength + 4) : 0.0f;
    position += needed;
    return true;
}

bool usableNormalized(const ChunkEntry& entry) {
    return entry.hasNormalized && entry.normalized >= 0.0f && entry.normalized <= 1.0f;
}

// The normalized value to store for an entry, or false to skip it. The stored normalized
// value is kept bit for bit when it still means the stored plain value; otherwise the plain
// value decides, as it does after a parameter's range has changed. A plain value that is not
// finite cannot decide anything, so then only a usable normalized value applies.
bool chooseNormalized(const ParamSpec& descriptor, const ChunkEntry& entry, float& chosen) {
    if (!std::isfinite(entry.plain)) {
        if (!usableNormalized(entry)) {
            return false;
        }
        chosen = entry.normalized;
        return true;
    }
    if (usableNormalized(entry)) {
        const float difference =
            std::fabs(descriptor.normalizedToPlain(entry.normalized) - entry.plain);
        if (difference <= (std::fabs(entry.plain) + 1.0f) * kPlainTolerance) {
            chosen = entry.normalized;
            return true;
        }
    }
    chosen = clampNormalized(descriptor.plainToNormalized(entry.plain));
    return std::isfinite(chosen);
}

} // namespace

// Main thread; allocates only when `chunk` must grow. Reads each cell once, whole, so
// an entry's plain and normalized values agree even while another thread sets parameters.
const std::vector<uint8_t>& Plugin::getChunk() {
    chunk.clear();
    for (uint8_t byte : kChunkMagic) {
        chunk.push_back(byte);
    }
    appendU32(chunk, kChunkVersion);
    appendU32(chunk, static_cast<uint32_t>(params.size()));
    for (std::size_t i = 0; i < params.size(); ++i) {
        const ParamSpec& descriptor = params[i];
        const float stored = values[i]->load(std::memory_order_relaxed);
        const std::size_t idLength = storedIdLength(descriptor.id);
        chunk.push_back(static_cast<uint8_t>(idLength));
        chunk.insert(chunk.end(), descriptor.id.begin(),
                     descriptor.id.begin() + static_cast<std::ptrdiff_t>(idLength));
        appendFloat(chunk, descriptor.normalizedToPlain(stored));
        appendFloat(chunk, stored);
    }
    std::vector<uint8_t> extra;
    saveExtraState(extra);
    appendU32(chunk, static_cast<uint32_t>(extra.size()));
    chunk.insert(chunk.end(), extra.begin(), extra.end());
    return chunk;
}

// Main thread; no allocation. All or nothing: the whole chunk is checked before any
// parameter changes, so a chunk cut off inside an entry, or one that announces more entries
// than it holds, is refused without a trace. Entries whose id no parameter has are skipped.
bool Plugin::setChunk(const uint8_t* data, std::size_t size) {
    if (data == nullptr || size < kHeaderSize ||
        std::memcmp(data, kChunkMagic, sizeof(kChunkMagic)) != 0) {
        return false;
    }
    const bool withNormalized = readU32(data + 4) >= kFirstVersionWithNormalized;
    const uint32_t entryCount = readU32(data + 8);

    std::size_t position = kHeaderSize;
    ChunkEntry entry{};
    for (uint32_t e = 0; e < entryCount; ++e) {
        if (!readEntry(data, size, withNormalized, position, entry)) {
            return false;
        }
    }
    const std::size_t extraStart = position;

    position = kHeaderSize;
    for (uint32_t e = 0; e < entryCount; ++e) {
        readEntry(data, size, withNormalized, position, entry);
        for (std::size_t i = 0; i < params.size(); ++i) {
            const ParamSpec& descriptor = params[i];
            if (storedIdLength(descriptor.id) != entry.idLength ||
                std::memcmp(descriptor.id.data(), entry.id, entry.idLength) != 0) {
                continue;
            }
            float chosen = 0.0f;
            if (!chooseNormalized(descriptor, entry, chosen)) {
                continue;
            }
            storeNormalized(i, chosen);
            parameterChanged(static_cast<int32_t>(i), descriptor.normalizedToPlain(chosen));
        }
    }

    if (size - extraStart >= 4) {
        const uint32_t extraLength = readU32(data + extraStart);
        if (extraLength != 0 && extraLength <= size - extraStart - 4) {
            loadExtraState(data + extraStart + 4, extraLength);
        }
    }
    resetRequested.store(true, std::memory_order_release);
    return true;
}

} // namespace plx
