// Audio files for the host tools, through libsndfile: every container and sample format it
// reads (WAV, WAV64, FLAC, AIFF, Ogg Vorbis, CAF, ...), mono or stereo, as 32-bit floats at the
// file's own rate; and stereo files written in one of a few formats. Both directions stream in
// blocks, so memory does not grow with a file's length. Main thread; these allocate.
//
// "-" names standard input or output. A pipe, FIFO or terminal is read as a stream (any format
// that libsndfile reads front to back: WAV, FLAC, ...) and written as one: FLAC, or WAV whose
// header gives no length (0xFFFFFFFF, as other tools write WAV into a pipe). Anything else is
// written through an AtomicFile (atomic_file.h).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "host/core/atomic_file.h"
#include "host/core/stereo_audio.h"

// libsndfile's SNDFILE.
struct sf_private_tag;

namespace hostcore {

enum class AudioFileFormat { FloatWav, Wav16, Wav24, Flac };

// The names the tools take: "float", "wav16", "wav24", "flac". False for any other.
bool parseAudioFileFormat(const std::string& name, AudioFileFormat& format);
const char* audioFileFormatName(AudioFileFormat format);
// ".wav" or ".flac".
const char* audioFileExtension(AudioFileFormat format);

// Sample rates outside this range are refused when reading.
constexpr int kMinFileRate = 1000;
constexpr int kMaxFileRate = 768000;

// True for "-" and for an existing path that is a FIFO, a device or a socket: these are read
// or written as streams, never replaced.
bool isStreamPath(const std::string& path);

// One input, opened once and read block by block.
class AudioReader {
public:
    AudioReader();
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    // Opens `path` and reads its header. A file of more than two channels, an unknown or
    // damaged file, or a rate outside the range above is refused with a message that names
    // the path. Opening a FIFO waits, as for any reader, until something writes into it.
    bool open(const std::string& path, std::string& error);
    const std::string& path() const { return path_; }
    int channels() const { return channels_; }
    double sampleRate() const { return sampleRate_; }
    // The frames the header announces; 0 for a stream or when the format does not tell.
    std::size_t announcedFrames() const { return announcedFrames_; }
    // What the file holds, for messages: container and sample format, e.g. "FLAC, 16-bit".
    const std::string& description() const { return description_; }
    // A regular file, which can be read again from the start.
    bool seekable() const { return stream_ == nullptr; }

    // Up to `frames` frames into both channels (a mono file into both); fewer only at the
    // end, on an error (error() then tells), or when a stop was asked for while a stream
    // waited for data.
    std::size_t read(float* left, float* right, std::size_t frames);
    // Empty unless reading failed.
    const std::string& error() const { return error_; }
    // Back to the first frame; seekable files only.
    bool rewind(std::string& error);

    class Stream;

private:
    void close();

    std::string path_;
    ::sf_private_tag* file_ = nullptr;
    std::unique_ptr<Stream> stream_;
    int channels_ = 0;
    double sampleRate_ = 0.0;
    std::size_t announcedFrames_ = 0;
    std::string description_;
    std::string error_;
    std::unique_ptr<float[]> interleaved_;
};

// One stereo output, written block by block.
class AudioWriter {
public:
    AudioWriter();
    // Without finish(), the destination stays as it was (a stream keeps what was sent).
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    // Opens `path` for a stereo signal. Integer formats clip at full scale.
    bool open(const std::string& path, double sampleRate, AudioFileFormat format,
              std::string& error);
    bool write(const float* left, const float* right, std::size_t frames, std::string& error);
    // Completes the file and puts it in place (AtomicFile::commit).
    bool finish(std::string& error);
    bool toStream() const { return stream_ != nullptr; }

    class Stream;

private:
    std::string path_;
    AtomicFile file_;
    std::unique_ptr<Stream> stream_;
    ::sf_private_tag* sound_ = nullptr;
    std::unique_ptr<float[]> interleaved_;
};

// The whole file in memory, for tests and comparisons. A mono file is read into both channels.
struct AudioReadResult {
    bool ok = false;
    std::string error;
    StereoAudio audio;
    int channels = 0;
    std::string description;
};
AudioReadResult readAudioFile(const std::string& path);

// Writes a whole signal through an AudioWriter. False with `error` set, and the old file
// left as it was, on failure.
bool writeAudioFile(const std::string& path, const StereoAudio& audio, AudioFileFormat format,
                    std::string& error);

} // namespace hostcore
