// kravlon-render as a stream: it reads pipes and standard input and writes standard output
// with the same samples as files give, refuses what it cannot stream at once, stops within a
// few blocks on SIGINT, SIGTERM or SIGHUP leaving the old output as it was, and holds the same
// memory whatever the input's length.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "host/core/atomic_file.h"
#include "tests/tools/tool_test_support.h"

namespace kravlon_test {
namespace {

constexpr int kRate = 44100;

std::vector<uint8_t> encoded(const ScratchFolder& folder, const std::string& name, int format,
                             std::size_t frames) {
    EXPECT_TRUE(writeInt16File(folder / name, format, 2, kRate, stereoTestSamples(frames)));
    return fileBytes(folder / name);
}

bool hasPartialFile(const ScratchFolder& folder) {
    for (const std::string& name : folder.files()) {
        if (name.find(hostcore::kPartialFileMarker) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Standard input and output carry WAV and FLAC streams with the samples the files give; what
// a stream cannot be read as is refused with a message, never waited on.
TEST(RenderStream, PipesCarryTheSameSamplesAsFiles) {
    ScratchFolder folder;
    const std::vector<std::string> settings = {"--program", "Drum Smash", "--tail", "0.1"};
    const struct {
        const char* input;
        int format;
        const char* outputFormat;
    } cases[] = {
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "float"},
        {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "flac"},
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav24"},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> input = encoded(folder, c.input, c.format, kRate / 2);
        std::vector<std::string> fromFile = settings;
        const std::string reference = std::string("file-") + c.outputFormat +
                                      (std::string(c.outputFormat) == "flac" ? ".flac" : ".wav");
        fromFile.insert(fromFile.end(), {"--format", c.outputFormat, c.input, reference});
        const ToolRun file = runRenderTool(folder, fromFile);
        ASSERT_EQ(file.status, 0) << file.err;

        std::vector<std::string> piped = settings;
        piped.insert(piped.end(), {"--format", c.outputFormat, "-", "-"});
        ToolProcess tool(folder, piped, true, true);
        ASSERT_TRUE(tool.started());
        std::thread feeder([&] {
            tool.send(input);
            tool.closeInput();
        });
        const std::vector<uint8_t> output = tool.receiveAll();
        feeder.join();
        const ToolRun result = tool.wait();
        ASSERT_EQ(result.status, 0) << c.input << ": " << result.err;
        EXPECT_NE(result.err.find("standard output: 44100 Hz"), std::string::npos) << result.err;
        ASSERT_TRUE(writeFileBytes(folder / "piped", output));
        const hostcore::StereoAudio expected = readBack(folder / reference);
        const hostcore::StereoAudio actual = readBack(folder / "piped");
        ASSERT_GT(expected.frames(), static_cast<std::size_t>(kRate / 2)) << c.input;
        EXPECT_EQ(actual.left, expected.left) << c.input << " " << c.outputFormat;
        EXPECT_EQ(actual.right, expected.right) << c.input << " " << c.outputFormat;
    }

    ASSERT_EQ(mkfifo((folder / "fifo.wav").c_str(), 0600), 0);
    const struct {
        std::vector<std::string> arguments;
        std::vector<uint8_t> input;
        const char* gist;
    } refused[] = {
        {{"-", "out.wav"},
         {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'},
         "cannot read standard input"},
        {{"-", "out.wav"}, {}, "cannot read standard input"},
        {{"--all-programs", "-"}, fileBytes(folder / "in.wav"), "is a stream; give a file"},
        {{"--all-programs", "fifo.wav"}, fileBytes(folder / "in.wav"), "is a stream; give a file"},
    };
    for (const auto& c : refused) {
        ToolProcess tool(folder, c.arguments, true);
        ASSERT_TRUE(tool.started());
        const bool fifo = c.arguments.back() == "fifo.wav";
        if (!fifo) {
            tool.send(c.input);
        }
        tool.closeInput();
        if (fifo) {
            // The tool waits for a writer of the FIFO, as any reader does.
            std::thread writer([&] { writeFileBytes(folder / "fifo.wav", c.input); });
            const ToolRun result = tool.wait();
            writer.join();
            EXPECT_NE(result.err.find(c.gist), std::string::npos) << result.err;
            continue;
        }
        const ToolRun result = tool.wait();
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.gist), std::string::npos) << result.err;
        EXPECT_FALSE(fileExists(folder / "out.wav"));
    }
}

// A signal while the output is written stops the render within a few blocks: the temporary
// file is removed, the old output stays as it was, and the tool ends by that signal. The input
// comes through a pipe, so the test knows the render is under way and sees that the tool stopped
// reading long before the input's end.
TEST(RenderStream, ASignalStopsTheRenderAndKeepsTheOldOutput) {
    ScratchFolder folder;
    const std::vector<uint8_t> input =
        encoded(folder, "long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 20 * kRate);
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    constexpr std::size_t kFirstPart = 256 * 1024;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        ASSERT_TRUE(writeFileBytes(folder / "out.wav", old));
        ToolProcess tool(folder, {"--program", "Warm Tube", "-", "out.wav"}, true);
        ASSERT_TRUE(tool.started());
        ASSERT_TRUE(tool.send(input, 0, kFirstPart));
        // The temporary file appears when the render starts writing.
        while (tool.running() && !hasPartialFile(folder)) {
            usleep(10000);
        }
        ASSERT_TRUE(hasPartialFile(folder)) << "the tool ended before writing";
        tool.signal(signal);
        // Whatever the tool still reads after the signal is far less than the rest.
        constexpr std::size_t kPart = 65536;
        std::size_t sent = kFirstPart;
        while (sent < input.size() && tool.send(input, sent, kPart)) {
            sent += kPart;
        }
        tool.closeInput();
        const ToolRun result = tool.wait();
        EXPECT_EQ(result.status, 128 + signal) << result.err;
        EXPECT_NE(result.err.find("stopped by signal"), std::string::npos) << result.err;
        EXPECT_LT(sent, input.size() / 2) << "signal " << signal;
        EXPECT_EQ(fileBytes(folder / "out.wav"), old) << "signal " << signal;
        EXPECT_EQ(folder.files(), (std::vector<std::string>{"long.wav", "out.wav"}));
    }
}

// The render streams: the peak resident memory of a render twenty times longer grows by far
// less than the samples it processed (about 28 MiB here, had the tool held them).
TEST(RenderStream, MemoryDoesNotGrowWithTheInputsLength) {
    ScratchFolder folder;
    encoded(folder, "short.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2 * kRate);
    encoded(folder, "long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 40 * kRate);
    const ToolRun shortRun = runRenderTool(folder, {"--tail", "0", "short.wav", "short-out.wav"});
    const ToolRun longRun = runRenderTool(folder, {"--tail", "0", "long.wav", "long-out.wav"});
    ASSERT_EQ(shortRun.status, 0) << shortRun.err;
    ASSERT_EQ(longRun.status, 0) << longRun.err;
    EXPECT_GT(shortRun.peakResidentKiB, 0);
    EXPECT_LT(longRun.peakResidentKiB - shortRun.peakResidentKiB, 6 * 1024)
        << shortRun.peakResidentKiB << " KiB for 2 s, " << longRun.peakResidentKiB
        << " KiB for 40 s";
}

} // namespace
} // namespace kravlon_test
