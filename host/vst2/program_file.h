// VST 2 program files (".fxp") in their opaque-chunk form, the form any VST 2 host saves and
// loads for a plug-in that keeps its state as a chunk. Every field is big-endian:
//
//   "CcnK", byte size of everything after this field, "FPCh", format version 1,
//   the plug-in's unique id, the plug-in's version, its parameter count,
//   the program name in 28 bytes (zero-padded), chunk size, chunk.
//
// Main thread; these allocate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vsthost {

struct ProgramFile {
    int32_t pluginId = 0;
    int32_t pluginVersion = 0;
    int32_t parameterCount = 0;
    // At most kProgramFileNameBytes - 1 bytes are stored; longer names are cut.
    std::string name;
    std::vector<uint8_t> chunk;
};

constexpr std::size_t kProgramFileHeaderBytes = 60;
constexpr std::size_t kProgramFileNameBytes = 28;
// Larger chunks are refused when reading; a plug-in's program is a few kilobytes.
constexpr std::size_t kMaxProgramChunkBytes = std::size_t{16} << 20;

std::vector<uint8_t> encodeProgramFile(const ProgramFile& program);
// False with `error` set (and `program` untouched) for anything but one complete, consistent
// chunk program: wrong magic, a parameter-list program, a count that disagrees with the
// bytes, a chunk larger than kMaxProgramChunkBytes.
bool decodeProgramFile(const std::vector<uint8_t>& bytes, ProgramFile& program, std::string& error);

// The file's messages name `path`. Writing replaces the file whole (see atomic_file.h).
bool readProgramFile(const std::string& path, ProgramFile& program, std::string& error);
bool writeProgramFile(const std::string& path, const ProgramFile& program, std::string& error);

// "Zq7k" for a printable id, else its hexadecimal value, for messages.
std::string pluginIdText(int32_t id);

} // namespace vsthost
