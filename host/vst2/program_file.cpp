#include "host/vst2/program_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "host/core/atomic_file.h"

namespace vsthost {

namespace {

constexpr char kChunkMagic[4] = {'C', 'c', 'n', 'K'};
constexpr char kChunkProgramMagic[4] = {'F', 'P', 'C', 'h'};
constexpr char kParameterProgramMagic[4] = {'F', 'x', 'C', 'k'};
constexpr int32_t kFormatVersion = 1;
// The bytes counted by the size field that precede the chunk.
constexpr std::size_t kCountedHeaderBytes = kProgramFileHeaderBytes - 8;

constexpr std::size_t kByteSizeAt = 4;
constexpr std::size_t kFxMagicAt = 8;
constexpr std::size_t kVersionAt = 12;
constexpr std::size_t kIdAt = 16;
constexpr std::size_t kPluginVersionAt = 20;
constexpr std::size_t kParameterCountAt = 24;
constexpr std::size_t kNameAt = 28;
constexpr std::size_t kChunkSizeAt = 56;

void putU32(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value) {
    bytes[at] = static_cast<uint8_t>(value >> 24);
    bytes[at + 1] = static_cast<uint8_t>(value >> 16);
    bytes[at + 2] = static_cast<uint8_t>(value >> 8);
    bytes[at + 3] = static_cast<uint8_t>(value);
}

uint32_t getU32(const std::vector<uint8_t>& bytes, std::size_t at) {
    return static_cast<uint32_t>(bytes[at]) << 24 | static_cast<uint32_t>(bytes[at + 1]) << 16 |
           static_cast<uint32_t>(bytes[at + 2]) << 8 | static_cast<uint32_t>(bytes[at + 3]);
}

bool hasMagic(const std::vector<uint8_t>& bytes, std::size_t at, const char (&magic)[4]) {
    return std::memcmp(bytes.data() + at, magic, sizeof(magic)) == 0;
}

} // namespace

std::vector<uint8_t> encodeProgramFile(const ProgramFile& program) {
    std::vector<uint8_t> bytes(kProgramFileHeaderBytes + program.chunk.size(), 0);
    std::memcpy(bytes.data(), kChunkMagic, sizeof(kChunkMagic));
    putU32(bytes, kByteSizeAt, static_cast<uint32_t>(kCountedHeaderBytes + program.chunk.size()));
    std::memcpy(bytes.data() + kFxMagicAt, kChunkProgramMagic, sizeof(kChunkProgramMagic));
    putU32(bytes, kVersionAt, kFormatVersion);
    putU32(bytes, kIdAt, static_cast<uint32_t>(program.pluginId));
    putU32(bytes, kPluginVersionAt, static_cast<uint32_t>(program.pluginVersion));
    putU32(bytes, kParameterCountAt, static_cast<uint32_t>(program.parameterCount));
    const std::size_t nameLength = std::min(program.name.size(), kProgramFileNameBytes - 1);
    std::memcpy(bytes.data() + kNameAt, program.name.data(), nameLength);
    putU32(bytes, kChunkSizeAt, static_cast<uint32_t>(program.chunk.size()));
    std::copy(program.chunk.begin(), program.chunk.end(), bytes.begin() + kProgramFileHeaderBytes);
    return bytes;
}

bool decodeProgramFile(const std::vector<uint8_t>& bytes, ProgramFile& program,
                       std::string& error) {
    if (bytes.size() < kProgramFileHeaderBytes) {
        error = bytes.size() >= 4 && hasMagic(bytes, 0, kChunkMagic)
                    ? "truncated: " + std::to_string(bytes.size()) + " bytes, shorter than the " +
                          std::to_string(kProgramFileHeaderBytes) + "-byte header"
                    : "not a VST 2 program file";
        return false;
    }
    if (!hasMagic(bytes, 0, kChunkMagic)) {
        error = "not a VST 2 program file (no \"CcnK\" at the start)";
        return false;
    }
    if (hasMagic(bytes, kFxMagicAt, kParameterProgramMagic)) {
        error = "holds a list of parameter values, not a state chunk; only chunk programs "
                "(\"FPCh\") can be loaded";
        return false;
    }
    if (!hasMagic(bytes, kFxMagicAt, kChunkProgramMagic)) {
        error = "not a single program in chunk form (no \"FPCh\"); banks are not loaded";
        return false;
    }
    const uint32_t version = getU32(bytes, kVersionAt);
    if (version < 1 || version > 2) {
        error = "unknown program file version " + std::to_string(version);
        return false;
    }
    const uint32_t byteSize = getU32(bytes, kByteSizeAt);
    const uint32_t chunkSize = getU32(bytes, kChunkSizeAt);
    if (chunkSize > kMaxProgramChunkBytes) {
        error = "claims a chunk of " + std::to_string(chunkSize) + " bytes, more than the " +
                std::to_string(kMaxProgramChunkBytes) + " accepted";
        return false;
    }
    if (byteSize != kCountedHeaderBytes + chunkSize) {
        error = "damaged: the file size field (" + std::to_string(byteSize) +
                ") disagrees with the chunk size (" + std::to_string(chunkSize) + ")";
        return false;
    }
    const std::size_t expected = kProgramFileHeaderBytes + chunkSize;
    if (bytes.size() < expected) {
        error = "truncated: " + std::to_string(bytes.size()) + " bytes of the " +
                std::to_string(expected) + " announced";
        return false;
    }
    if (bytes.size() > expected) {
        error = "damaged: " + std::to_string(bytes.size() - expected) +
                " bytes follow the announced end";
        return false;
    }
    ProgramFile decoded;
    decoded.pluginId = static_cast<int32_t>(getU32(bytes, kIdAt));
    decoded.pluginVersion = static_cast<int32_t>(getU32(bytes, kPluginVersionAt));
    decoded.parameterCount = static_cast<int32_t>(getU32(bytes, kParameterCountAt));
    const char* name = reinterpret_cast<const char*>(bytes.data() + kNameAt);
    decoded.name.assign(name, strnlen(name, kProgramFileNameBytes));
    decoded.chunk.assign(bytes.begin() + kProgramFileHeaderBytes, bytes.end());
    program = std::move(decoded);
    return true;
}

bool readProgramFile(const std::string& path, ProgramFile& program, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!hostcore::readWholeFile(path, kProgramFileHeaderBytes + kMaxProgramChunkBytes, bytes,
                                 error)) {
        return false;
    }
    if (!decodeProgramFile(bytes, program, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool writeProgramFile(const std::string& path, const ProgramFile& program, std::string& error) {
    if (program.chunk.size() > kMaxProgramChunkBytes) {
        error = "cannot write " + path + ": the chunk is too large for a program file";
        return false;
    }
    return hostcore::writeBytesAtomically(path, encodeProgramFile(program), error);
}

std::string pluginIdText(int32_t id) {
    const auto value = static_cast<uint32_t>(id);
    char text[16];
    bool printable = true;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<unsigned char>(value >> shift);
        printable = printable && c >= 0x20 && c < 0x7F;
    }
    if (printable) {
        std::snprintf(text, sizeof(text), "'%c%c%c%c'", static_cast<char>(value >> 24),
                      static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                      static_cast<char>(value));
    } else {
        std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(value));
    }
    return text;
}

} // namespace vsthost
