// Helpers of the tool tests: a scratch folder per test, audio files written sample-exactly
// through libsndfile, and the render tool run as a separate process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/core/stereo_audio.h"

namespace kravlon_test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // The names of the regular files in `folder` (relative to this one), sorted.
    std::vector<std::string> files(const std::string& folder = ".") const;

private:
    std::string path_;
};

// Writes interleaved 16-bit samples in the given libsndfile format (e.g. SF_FORMAT_FLAC |
// SF_FORMAT_PCM_16); false when libsndfile refuses.
bool writeInt16File(const std::string& path, int format, int channels, int rate,
                    const std::vector<int16_t>& interleaved);

// A stereo test signal of `frames` frames as 16-bit samples: a tone with some noise.
std::vector<int16_t> stereoTestSamples(std::size_t frames);

std::vector<uint8_t> fileBytes(const std::string& path);
bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool fileExists(const std::string& path);

// The samples of a file the tool wrote; an empty signal when it cannot be read.
hostcore::StereoAudio readBack(const std::string& path);

struct ToolRun {
    // The exit status, or 128 + the signal that ended the tool.
    int status = -1;
    std::string out;
    std::string err;
    // Peak resident memory of the tool's process (of the emulator in cross builds), in KiB.
    long peakResidentKiB = 0;
};

// The built kravlon-render (under the emulator in cross builds) started with the built plug-in
// and `arguments`, from `folder` as working directory; a later --plugin overrides the built one.
// Its standard input is /dev/null, or a pipe the test writes into; its standard output a file,
// or a pipe the test reads.
class ToolProcess {
public:
    ToolProcess(const ScratchFolder& folder, const std::vector<std::string>& arguments,
                bool pipeInput = false, bool pipeOutput = false);
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // Writes all of `bytes` into the tool's standard input; false once the tool stopped reading.
    bool send(const std::vector<uint8_t>& bytes, std::size_t from = 0,
              std::size_t count = SIZE_MAX);
    void closeInput();
    // Everything the tool writes to its standard output until it closes it.
    std::vector<uint8_t> receiveAll();
    bool running();
    void signal(int number);
    // Waits for the tool to end; collects its status, messages and memory figure.
    ToolRun wait();

private:
    const ScratchFolder& folder_;
    int pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    bool ended_ = false;
    int status_ = 0;
    long peakResidentKiB_ = 0;
};

ToolRun runRenderTool(const ScratchFolder& folder, const std::vector<std::string>& arguments);

} // namespace kravlon_test
