// Helpers of the tool tests: a scratch folder per test, audio files written sample-exactly
// through libsndfile, and the render tool run as a separate process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/stereo_audio.h"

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
vsthost::StereoAudio readBack(const std::string& path);

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the built kravlon-render (under the emulator in cross builds) with the built plug-in
// and `arguments`, from `folder` as working directory; a later --plugin overrides the built one.
ToolRun runRenderTool(const ScratchFolder& folder, const std::vector<std::string>& arguments);

} // namespace kravlon_test
