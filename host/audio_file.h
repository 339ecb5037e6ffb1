// Audio files for the host tools, through libsndfile: every container and sample format it
// reads (WAV, WAV64, FLAC, AIFF, Ogg Vorbis, CAF, ...), mono or stereo, as 32-bit floats at the
// file's own rate; and stereo files written in one of a few formats. Main thread; allocates.
#pragma once

#include <string>

#include "host/stereo_audio.h"

namespace vsthost {

enum class AudioFileFormat { FloatWav, Wav16, Wav24, Flac };

// The names the tools take: "float", "wav16", "wav24", "flac". False for any other.
bool parseAudioFileFormat(const std::string& name, AudioFileFormat& format);
const char* audioFileFormatName(AudioFileFormat format);
// ".wav" or ".flac".
const char* audioFileExtension(AudioFileFormat format);

struct AudioReadResult {
    bool ok = false;
    std::string error;
    StereoAudio audio;
    int channels = 0;
    // What the file holds, for messages: container and sample format, e.g. "FLAC, 16-bit".
    std::string description;
};

// Sample rates outside this range are refused when reading.
constexpr int kMinFileRate = 1000;
constexpr int kMaxFileRate = 768000;

// Reads the whole file. A mono file is read into both channels; a file of more than two
// channels, an unknown or damaged file, or a rate outside the range above is refused with a
// message that names the path.
AudioReadResult readAudioFile(const std::string& path);

// Checks that the file opens as audio the reader takes, without reading the samples.
bool probeAudioFile(const std::string& path, std::string& error);

// Writes the whole signal into a temporary file in the destination's folder and renames it
// into place, so that `path` is either left as it was or holds the complete new file. Integer
// formats clip at full scale. False with `error` set, and no temporary file left, on failure.
bool writeAudioFile(const std::string& path, const StereoAudio& audio, AudioFileFormat format,
                    std::string& error);

} // namespace vsthost
