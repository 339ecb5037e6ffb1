// Program files: the exact header bytes, a round trip, and damaged files refused whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/vst2/program_file.h"

namespace kravlon_test {
namespace {

using vsthost::decodeProgramFile;
using vsthost::encodeProgramFile;
using vsthost::ProgramFile;

ProgramFile sampleProgram() {
    ProgramFile program;
    program.pluginId = 0x5A71376B;
    program.pluginVersion = 1200;
    program.parameterCount = 20;
    program.name = "Warm Tube";
    program.chunk = {'P', 'L', 'X', 'P', 1, 2, 3, 4, 0xFF, 0x00};
    return program;
}

void putU32(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value) {
    ASSERT_GE(bytes.size(), at + 4);
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
}

TEST(ProgramFile, HeaderIsBigEndianChunkForm) {
    const std::vector<uint8_t> bytes = encodeProgramFile(sampleProgram());
    ASSERT_EQ(bytes.size(), 60u + 10u);
    const std::vector<std::vector<uint8_t>> fields = {
        {'C', 'c', 'n', 'K'},                             // magic
        {0, 0, 0, 62},                                    // bytes after this field
        {'F', 'P', 'C', 'h'},                             // one program, chunk form
        {0, 0, 0, 1},                                     // format version
        {'Z', 'q', '7', 'k'},                             // plug-in id
        {0, 0, 0x04, 0xB0},                               // plug-in version 1200
        {0, 0, 0, 20},                                    // parameter count
        {'W', 'a', 'r', 'm', ' ', 'T', 'u', 'b', 'e', 0}, // name, then zeros
    };
    std::vector<uint8_t> head;
    for (const std::vector<uint8_t>& field : fields) {
        head.insert(head.end(), field.begin(), field.end());
    }
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 38), head);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 38, bytes.begin() + 56),
              std::vector<uint8_t>(18, 0));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 56, bytes.begin() + 60),
              (std::vector<uint8_t>{0, 0, 0, 10}));
}

TEST(ProgramFile, RoundTripKeepsEverythingAndCutsLongNames) {
    ProgramFile original = sampleProgram();
    original.name = std::string(40, 'x');
    ProgramFile decoded;
    std::string error;
    ASSERT_TRUE(decodeProgramFile(encodeProgramFile(original), decoded, error)) << error;
    EXPECT_EQ(decoded.pluginId, original.pluginId);
    EXPECT_EQ(decoded.pluginVersion, original.pluginVersion);
    EXPECT_EQ(decoded.parameterCount, original.parameterCount);
    EXPECT_EQ(decoded.name, std::string(27, 'x'));
    EXPECT_EQ(decoded.chunk, original.chunk);
}

TEST(ProgramFile, DamagedFilesAreRefusedWithTheirReason) {
    const std::vector<uint8_t> good = encodeProgramFile(sampleProgram());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* gist;
    };
    std::vector<Case> cases;
    auto with = [&](const char* what, const char* gist, auto change) {
        std::vector<uint8_t> bytes = good;
        change(bytes);
        cases.push_back({what, bytes, gist});
    };
    with("empty", "not a VST 2 program", [](std::vector<uint8_t>& b) { b.clear(); });
    with("wrong magic", "CcnK", [](std::vector<uint8_t>& b) { b[0] = 'X'; });
    with("parameter list", "list of parameter", [](std::vector<uint8_t>& b) {
        b[9] = 'x';
        b[10] = 'C';
        b[11] = 'k';
    });
    with("bank", "FPCh", [](std::vector<uint8_t>& b) { b[9] = 'B'; });
    with("version 0", "version", [](std::vector<uint8_t>& b) { putU32(b, 12, 0); });
    with("header cut", "truncated", [](std::vector<uint8_t>& b) { b.resize(40); });
    with("chunk cut", "truncated", [](std::vector<uint8_t>& b) {
        b.pop_back();
        putU32(b, 4, static_cast<uint32_t>(b.size() + 1 - 8));
    });
    with("byte size too small", "disagrees", [](std::vector<uint8_t>& b) { putU32(b, 4, 61); });
    with("chunk size too large", "disagrees", [](std::vector<uint8_t>& b) { putU32(b, 56, 11); });
    with("trailing bytes", "follow", [](std::vector<uint8_t>& b) {
        b.push_back(0);
        b.push_back(0);
    });
    with("oversized chunk", "more than", [](std::vector<uint8_t>& b) {
        putU32(b, 56, 0x7FFFFFF0u);
        putU32(b, 4, 0x7FFFFFF0u + 52);
    });

    for (const Case& c : cases) {
        ProgramFile decoded = sampleProgram();
        decoded.name = "untouched";
        std::string error;
        EXPECT_FALSE(decodeProgramFile(c.bytes, decoded, error)) << c.what;
        EXPECT_NE(error.find(c.gist), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(decoded.name, "untouched") << c.what;
    }
}

} // namespace
} // namespace kravlon_test
