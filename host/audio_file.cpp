/*
 * Converts between audio files and a two-channel float signal through libsndfile. Reading goes
 * through openForReading, which accepts or refuses the file, then readSamples, which splits the
 * interleaved frames into left and right. Writing checks the signal first, then encodes inside a
 * callback of writeFileAtomically, so the destination is replaced only after the encoder has
 * closed without error. SoundFile owns the libsndfile handle on both paths, and the kFormats table
 * ties each output format to its name, encoding and extension.
 */
#include "host/audio_file.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "host/atomic_file.h"

namespace vsthost {

namespace {

// Frames, not samples: a stereo buffer for one pass holds 8192 floats.
constexpr sf_count_t kFramesPerPass = 4096;

// One output format: `name` is the text parseAudioFileFormat matches, and `sndfileFormat` combines
// libsndfile's container and sample encoding.
struct FormatEntry {
    AudioFileFormat format;
    const char* name;
    int sndfileFormat;
    const char* extension;
};

constexpr FormatEntry kFormats[] = {
    {AudioFileFormat::FloatWav, "float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, ".wav"},
    {AudioFileFormat::Wav16, "wav16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, ".wav"},
    {AudioFileFormat::Wav24, "wav24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, ".wav"},
    {AudioFileFormat::Flac, "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, ".flac"},
};

const FormatEntry& entryOf(AudioFileFormat format) {
    for (const FormatEntry& entry : kFormats) {
        if (entry.format == format) {
            return entry;
        }
    }
    // A value without a table entry falls back to the first row, so the order of kFormats matters:
    // float WAV has to stay first.
    return kFormats[0];
}

// libsndfile's name of a major or sub format, e.g. "FLAC (Free Lossless Audio Codec)".
std::string formatName(int format) {
    SF_FORMAT_INFO info{};
    info.format = format;
    // sf_command returns 0 on success here; otherwise the number stands in for the name.
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof(info)) != 0 ||
        info.name == nullptr) {
        return "format " + std::to_string(format);
    }
    return info.name;
}

// Closes the file when it goes out of scope.
class SoundFile {
public:
    // Takes ownership of the handle and accepts null, because callers wrap the result of an open
    // before testing it.
    SoundFile(SNDFILE* file) : file_(file) {}
    ~SoundFile() {
        if (file_ != nullptr) {
            sf_close(file_);
        }
    }
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    SNDFILE* get() const { return file_; }
    // Closes now; libsndfile's error code of the close (writing finishes here).
    int close() {
        // Clearing the handle keeps the destructor from closing it a second time; a repeated call
        // returns 0.
        const int result = file_ != nullptr ? sf_close(file_) : 0;
        file_ = nullptr;
        return result;
    }

private:
    SNDFILE* file_;
};

// Opens `path` for reading and checks what the tools take; on failure returns null with
// `error` set.
SNDFILE* openForReading(const std::string& path, SF_INFO& info, std::string& error) {
    // libsndfile expects a cleared format field when it opens a file for reading.
    info = SF_INFO{};
    struct stat status {};
    // Asked before sf_open so that a missing file or a folder gets a precise message.
    if (stat(path.c_str(), &status) != 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    if (S_ISDIR(status.st_mode)) {
        error = "cannot read " + path + ": a folder, not an audio file";
        return nullptr;
    }
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        error = "cannot read " + path + ": " + sf_strerror(nullptr);
        return nullptr;
    }
    if (info.channels < 1 || info.channels > 2) {
        error = path + " has " + std::to_string(info.channels) +
                " channels; only mono and stereo files can be rendered";
    } else if (info.samplerate < kMinFileRate || info.samplerate > kMaxFileRate) {
        error = path + " has a sample rate of " + std::to_string(info.samplerate) +
                " Hz; rates from " + std::to_string(kMinFileRate) + " to " +
                std::to_string(kMaxFileRate) + " Hz can be rendered";
    } else {
        return file;
    }
    // Reached by both refusals above; the accepted file has already been returned open, and the
    // caller must close it.
    sf_close(file);
    return nullptr;
}

bool readSamples(SNDFILE* file, const SF_INFO& info, const std::string& path,
                 AudioReadResult& result) {
    const int channels = info.channels;
    StereoAudio& audio = result.audio;
    // The frame count is a hint only: some formats know it only roughly, so reading goes on
    // until the file ends.
    if (info.frames > 0 && info.frames < (sf_count_t{1} << 31)) {
        audio.left.reserve(static_cast<std::size_t>(info.frames));
        audio.right.reserve(static_cast<std::size_t>(info.frames));
    }
    std::vector<float> interleaved(static_cast<std::size_t>(kFramesPerPass * channels));
    for (;;) {
        const sf_count_t frames = sf_readf_float(file, interleaved.data(), kFramesPerPass);
        if (frames <= 0) {
            break;
        }
        for (sf_count_t i = 0; i < frames; ++i) {
            const float left = interleaved[static_cast<std::size_t>(i * channels)];
            // With one channel the index is i, so a mono sample goes to both sides; with two it is
            // 2i + 1, the right sample.
            const float right = interleaved[static_cast<std::size_t>(i * channels + channels - 1)];
            audio.left.push_back(left);
            audio.right.push_back(right);
        }
    }
    // The loop ends the same way at the end of the file and on a decoding error, so only this
    // check tells them apart.
    if (sf_error(file) != SF_ERR_NO_ERROR) {
        result.error = "cannot read " + path + ": " + sf_strerror(file);
        return false;
    }
    return true;
}

} // namespace

// The match is exact and case-sensitive; an unknown name leaves `format` untouched.
bool parseAudioFileFormat(const std::string& name, AudioFileFormat& format) {
    for (const FormatEntry& entry : kFormats) {
        if (name == entry.name) {
            format = entry.format;
            return true;
        }
    }
    return false;
}

const char* audioFileFormatName(AudioFileFormat format) { return entryOf(format).name; }

const char* audioFileExtension(AudioFileFormat format) { return entryOf(format).extension; }

AudioReadResult readAudioFile(const std::string& path) {
    AudioReadResult result;
    SF_INFO info{};
    SoundFile file(openForReading(path, info, result.error));
    if (file.get() == nullptr) {
        return result;
    }
    // Keeps the file's own count, 1 for mono, although the audio is held as two sides either way.
    result.channels = info.channels;
    result.description = formatName(info.format & SF_FORMAT_TYPEMASK) + ", " +
                         formatName(info.format & SF_FORMAT_SUBMASK);
    result.audio.sampleRate = static_cast<double>(info.samplerate);
    try {
        if (!readSamples(file.get(), info, path, result)) {
            // Drops the samples read so far, so a failed result carries no partial signal.
            result.audio = StereoAudio{};
            return result;
        }
    } catch (const std::bad_alloc&) {
        result.audio = StereoAudio{};
        result.error = "cannot read " + path + ": too long to hold in memory";
        return result;
    }
    result.ok = true;
    return result;
}

// Applies the same checks as readAudioFile but decodes no samples, so a file that passes can still
// fail while being read.
bool probeAudioFile(const std::string& path, std::string& error) {
    SF_INFO info{};
    SoundFile file(openForReading(path, info, error));
    return file.get() != nullptr;
}

bool writeAudioFile(const std::string& path, const StereoAudio& audio, AudioFileFormat format,
                    std::string& error) {
    const double rate = std::round(audio.sampleRate);
    // Written as a negated range so that a not-a-number rate, for which every comparison is false,
    // is refused too. The check also makes the later conversion to int representable; 44099.6 is
    // rounded to 44100 first.
    if (!(rate >= kMinFileRate && rate <= kMaxFileRate) || audio.right.size() != audio.frames()) {
        error = "cannot write " + path + ": no valid stereo signal";
        return false;
    }
    return writeFileAtomically(
        path,
        [&](int fd, std::string& fillError) {
            SF_INFO info{};
            info.samplerate = static_cast<int>(rate);
            info.channels = 2;
            info.format = entryOf(format).sndfileFormat;
            // SF_FALSE leaves the descriptor open when libsndfile closes, since
            // writeFileAtomically still has to fsync and close it.
            SoundFile file(sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE));
            if (file.get() == nullptr) {
                fillError = "cannot write " + path + ": " + sf_strerror(nullptr);
                return false;
            }
            // Limits samples beyond full scale in the integer formats; without it they could wrap
            // round to the opposite sign.
            sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
            std::vector<float> interleaved(static_cast<std::size_t>(kFramesPerPass * 2));
            const std::size_t total = audio.frames();
            // 10000 frames go out as 4096, 4096 and 1808. An empty signal skips the loop and gives
            // a file without samples.
            for (std::size_t start = 0; start < total; start += kFramesPerPass) {
                const std::size_t frames = std::min<std::size_t>(kFramesPerPass, total - start);
                for (std::size_t i = 0; i < frames; ++i) {
                    interleaved[2 * i] = audio.left[start + i];
                    interleaved[2 * i + 1] = audio.right[start + i];
                }
                if (sf_writef_float(file.get(), interleaved.data(),
                                    static_cast<sf_count_t>(frames)) !=
                    static_cast<sf_count_t>(frames)) {
                    fillError = "cannot write " + path + ": " + sf_strerror(file.get());
                    return false;
                }
            }
            // Closed explicitly because libsndfile completes the header and pending data here, and
            // the destructor could not report a failure. The handle is gone afterwards, so the
            // message comes from sf_strerror(nullptr).
            if (file.close() != 0) {
                fillError = "cannot write " + path + ": " + sf_strerror(nullptr);
                return false;
            }
            return true;
        },
        error);
}

} // namespace vsthost
