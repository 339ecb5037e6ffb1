// The state extension (the core's chunk, byte for byte the one the VST 2 module saves, taken
// all or nothing) and the loading of the factory programs a preset indexer lists.
#include <cstdlib>
#include <vector>

#include "clap/clap_instance.h"

namespace plx {

namespace {

// Far beyond any chunk the core writes; a stream that runs longer is refused.
constexpr std::size_t kMaxStateSize = 16u << 20;
constexpr uint64_t kPiece = 4096;

// The whole stream, or false when it fails or runs past kMaxStateSize.
bool readAll(const clap::InputStream& stream, std::vector<uint8_t>& bytes) {
    uint8_t piece[kPiece];
    for (;;) {
        const int64_t got = stream.read(&stream, piece, kPiece);
        if (got < 0 || static_cast<uint64_t>(got) > kPiece) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (bytes.size() + static_cast<std::size_t>(got) > kMaxStateSize) {
            return false;
        }
        bytes.insert(bytes.end(), piece, piece + got);
    }
}

// The program number a load key names: its decimal number, nothing before or after it.
bool programOf(const char* loadKey, int32_t count, int32_t& program) {
    if (loadKey == nullptr || *loadKey < '0' || *loadKey > '9') {
        return false;
    }
    char* end = nullptr;
    const long number = std::strtol(loadKey, &end, 10);
    if (*end != '\0' || number >= count) {
        return false;
    }
    program = static_cast<int32_t>(number);
    return true;
}

} // namespace

// A stream that takes nothing, or fails, ends the save as failed.
bool ClapInstance::saveState(const clap::OutputStream& stream) const {
    try {
        const std::vector<uint8_t>& chunk = core->getChunk();
        std::size_t written = 0;
        while (written < chunk.size()) {
            const uint64_t left = chunk.size() - written;
            const int64_t done = stream.write(&stream, chunk.data() + written, left);
            if (done <= 0 || static_cast<uint64_t>(done) > left) {
                return false;
            }
            written += static_cast<std::size_t>(done);
        }
        return true;
    } catch (...) {
        return false;
    }
}

// A stream that fails, or a chunk the core refuses, changes nothing.
bool ClapInstance::loadState(const clap::InputStream& stream) {
    try {
        std::vector<uint8_t> bytes;
        if (!readAll(stream, bytes) || !core->setChunk(bytes.data(), bytes.size())) {
            return false;
        }
        markAllChanged();
        return true;
    } catch (...) {
        return false;
    }
}

// The factory programs live in the plug-in; the load key is the program's number. The host
// hears of the new values through its parameters' rescan.
bool ClapInstance::loadPreset(uint32_t locationKind, const char* location, const char* loadKey) {
    int32_t program = 0;
    const bool known = locationKind == clap::kPresetLocationPlugin &&
                       programOf(loadKey, core->programCount(), program);
    if (!known) {
        if (hostPresetLoad != nullptr && hostPresetLoad->onError != nullptr) {
            hostPresetLoad->onError(&host, locationKind, location, loadKey, 0,
                                    "no such factory program");
        }
        return false;
    }
    core->setProgram(program);
    markAllChanged();
    if (hostParams != nullptr && hostParams->rescan != nullptr) {
        hostParams->rescan(&host, clap::kParamRescanValues);
    }
    if (hostPresetLoad != nullptr && hostPresetLoad->loaded != nullptr) {
        hostPresetLoad->loaded(&host, locationKind, location, loadKey);
    }
    return true;
}

} // namespace plx
