// Reading and writing RIFF WAVE files for the render tool. The reader takes PCM with 16, 24 or
// 32-bit integer samples and 32-bit float, mono or stereo, and rejects anything malformed
// with a message instead of guessing; the writer writes 32-bit float stereo.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vsthost {

// Two channels of equal length; a mono file is read into both.
struct StereoAudio {
    double sampleRate = 44100.0;
    std::vector<float> left;
    std::vector<float> right;

    std::size_t frames() const { return left.size(); }
};

struct WavReadResult {
    bool ok = false;
    std::string error;
    StereoAudio audio;
    int32_t fileChannels = 0;
    int32_t fileBits = 0;
    bool fileIsFloat = false;
    // The data chunk claimed more bytes than the file holds; the samples present were read.
    bool truncated = false;
};

// Parses a complete file held in memory.
WavReadResult parseWav(const std::vector<uint8_t>& bytes);
WavReadResult readWavFile(const std::string& path);

// The bytes of a 32-bit float stereo file.
std::vector<uint8_t> encodeWav(const StereoAudio& audio);
// False with `error` set when the file cannot be written.
bool writeWavFile(const std::string& path, const StereoAudio& audio, std::string& error);

} // namespace vsthost
