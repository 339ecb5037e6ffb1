#include "host/core/audio_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "host/core/stop_signals.h"

namespace hostcore {

namespace {

// Frames per libsndfile call; callers may ask for more, which is read in several passes.
constexpr std::size_t kFramesPerPass = 4096;

struct FormatEntry {
    AudioFileFormat format;
    const char* name;
    int sndfileFormat;
    const char* extension;
    // The WAV header's format tag and bits per sample, for a WAV stream; 0 for FLAC.
    uint16_t wavFormatTag;
    uint16_t bitsPerSample;
};

constexpr uint16_t kWavPcm = 1;
constexpr uint16_t kWavFloat = 3;

constexpr FormatEntry kFormats[] = {
    {AudioFileFormat::FloatWav, "float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, ".wav", kWavFloat, 32},
    {AudioFileFormat::Wav16, "wav16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, ".wav", kWavPcm, 16},
    {AudioFileFormat::Wav24, "wav24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, ".wav", kWavPcm, 24},
    {AudioFileFormat::Flac, "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, ".flac", 0, 0},
};

const FormatEntry& entryOf(AudioFileFormat format) {
    for (const FormatEntry& entry : kFormats) {
        if (entry.format == format) {
            return entry;
        }
    }
    return kFormats[0];
}

// libsndfile's name of a major or sub format, e.g. "FLAC (Free Lossless Audio Codec)".
std::string formatName(int format) {
    SF_FORMAT_INFO info{};
    info.format = format;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof(info)) != 0 ||
        info.name == nullptr) {
        return "format " + std::to_string(format);
    }
    return info.name;
}

std::string systemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// What a stream path is called in messages.
std::string shownPath(const std::string& path) {
    return path == "-" ? std::string("standard input") : path;
}

// The descriptor of a stream, closed with it; standard input and output stay open.
class StreamDescriptor {
public:
    explicit StreamDescriptor(int fd) : fd_(fd) {}
    ~StreamDescriptor() {
        if (fd_ > STDERR_FILENO) {
            close(fd_);
        }
    }
    StreamDescriptor(const StreamDescriptor&) = delete;
    StreamDescriptor& operator=(const StreamDescriptor&) = delete;

    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

bool isStreamPath(const std::string& path) {
    struct stat status {};
    return path == "-" || (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
                           !S_ISDIR(status.st_mode));
}

// A pipe read front to back through libsndfile's virtual I/O. libsndfile reads a header, then
// seeks back to parse it; the first kKeptBytes are therefore kept, and a seek is served within
// them or forward by reading on (a long one as described in read()). A wait for data ends
// early when a stop is asked for.
class AudioReader::Stream {
public:
    explicit Stream(int fd) : fd_(fd) {}

    static SF_VIRTUAL_IO callbacks() {
        SF_VIRTUAL_IO io{};
        io.get_filelen = [](void*) -> sf_count_t { return kUnknownLength; };
        io.seek = [](sf_count_t offset, int whence, void* self) {
            return static_cast<Stream*>(self)->seek(offset, whence);
        };
        io.read = [](void* data, sf_count_t count, void* self) {
            return static_cast<Stream*>(self)->read(static_cast<uint8_t*>(data), count);
        };
        io.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
        io.tell = [](void* self) { return static_cast<Stream*>(self)->position_; };
        return io;
    }

    int systemErrno() const { return errno_; }

private:
    // A stream's length is unknown; libsndfile checks lengths in headers against this.
    static constexpr sf_count_t kUnknownLength = sf_count_t{1} << 60;
    static constexpr std::size_t kKeptBytes = std::size_t{1} << 20;

    sf_count_t seek(sf_count_t offset, int whence) {
        sf_count_t target = -1;
        if (whence == SEEK_SET) {
            target = offset;
        } else if (whence == SEEK_CUR) {
            target = position_ + offset;
        }
        const auto kept = static_cast<sf_count_t>(kept_.size());
        if (target < 0 || (target < received_ && target > kept)) {
            return -1;
        }
        position_ = target;
        return position_;
    }

    sf_count_t read(uint8_t* data, sf_count_t count) {
        sf_count_t done = 0;
        while (done < count) {
            if (position_ < static_cast<sf_count_t>(kept_.size())) {
                const sf_count_t part = std::min<sf_count_t>(
                    count - done, static_cast<sf_count_t>(kept_.size()) - position_);
                std::memcpy(data + done, kept_.data() + position_, static_cast<std::size_t>(part));
                done += part;
                position_ += part;
                continue;
            }
            if (position_ < received_) {
                // Bytes that went by unkept: a seek back beyond the kept start.
                break;
            }
            // Reading on from the pipe; a forward seek skips what lies before the position.
            // libsndfile looks for chunks after a WAV file's samples by seeking past them; a
            // skip that long reads as the stream's end, so that it goes back to the samples
            // instead of waiting for the whole stream.
            const bool skipping = position_ > received_;
            if (skipping && position_ - received_ > static_cast<sf_count_t>(kKeptBytes)) {
                break;
            }
            uint8_t skipped[4096];
            uint8_t* into = skipping ? skipped : data + done;
            const sf_count_t wanted =
                skipping ? std::min<sf_count_t>(sizeof(skipped), position_ - received_)
                         : count - done;
            const ssize_t got = readSome(into, static_cast<std::size_t>(wanted));
            if (got <= 0) {
                break;
            }
            if (kept_.size() < kKeptBytes && received_ == static_cast<sf_count_t>(kept_.size())) {
                const std::size_t keep =
                    std::min(kKeptBytes - kept_.size(), static_cast<std::size_t>(got));
                kept_.insert(kept_.end(), into, into + keep);
            }
            received_ += got;
            if (!skipping) {
                done += got;
                position_ += got;
            }
        }
        return done;
    }

    // One read from the pipe: its byte count, 0 at its end, -1 on an error or a stop.
    ssize_t readSome(uint8_t* into, std::size_t count) {
        for (;;) {
            pollfd ready{fd_.get(), POLLIN, 0};
            if (poll(&ready, 1, -1) < 0) {
                if (errno == EINTR && stopSignal() == 0) {
                    continue;
                }
                if (errno != EINTR) {
                    errno_ = errno;
                }
                return -1;
            }
            const ssize_t got = ::read(fd_.get(), into, count);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
                if (stopSignal() != 0) {
                    return -1;
                }
                continue;
            }
            if (got < 0) {
                errno_ = errno;
            }
            return got;
        }
    }

    StreamDescriptor fd_;
    std::vector<uint8_t> kept_;
    sf_count_t position_ = 0;
    sf_count_t received_ = 0;
    int errno_ = 0;
};

AudioReader::AudioReader() = default;

AudioReader::~AudioReader() { close(); }

void AudioReader::close() {
    if (file_ != nullptr) {
        sf_close(file_);
        file_ = nullptr;
    }
    stream_.reset();
}

bool AudioReader::open(const std::string& path, std::string& error) {
    close();
    path_ = path;
    error_.clear();
    const std::string shown = shownPath(path);
    // A FIFO is opened without waiting for its writer; the stream then waits in poll(),
    // where a stop signal reaches it.
    struct stat named {};
    const bool fifo = path != "-" && stat(path.c_str(), &named) == 0 && S_ISFIFO(named.st_mode);
    const int fd = path == "-"
                       ? STDIN_FILENO
                       : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (fifo ? O_NONBLOCK : 0));
    if (fd < 0) {
        error = systemError("cannot read", shown);
        return false;
    }
    if (fifo) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        error = "cannot read " + shown + ": a folder, not an audio file";
        if (fd != STDIN_FILENO) {
            ::close(fd);
        }
        return false;
    }
    SF_INFO info{};
    if (S_ISREG(status.st_mode)) {
        file_ = sf_open_fd(fd, SFM_READ, &info, fd != STDIN_FILENO ? SF_TRUE : SF_FALSE);
    } else {
        stream_ = std::make_unique<Stream>(fd);
        SF_VIRTUAL_IO io = Stream::callbacks();
        file_ = sf_open_virtual(&io, SFM_READ, &info, stream_.get());
    }
    if (file_ == nullptr) {
        error = "cannot read " + shown + ": " + sf_strerror(nullptr);
        // libsndfile has closed a file's descriptor; the stream closes its own.
        stream_.reset();
        return false;
    }
    if (info.channels < 1 || info.channels > 2) {
        error = shown + " has " + std::to_string(info.channels) +
                " channels; only mono and stereo files can be rendered";
    } else if (info.samplerate < kMinFileRate || info.samplerate > kMaxFileRate) {
        error = shown + " has a sample rate of " + std::to_string(info.samplerate) +
                " Hz; rates from " + std::to_string(kMinFileRate) + " to " +
                std::to_string(kMaxFileRate) + " Hz can be rendered";
    } else {
        channels_ = info.channels;
        sampleRate_ = static_cast<double>(info.samplerate);
        // The frame count is a hint only: some formats know it only roughly, so reading goes
        // on until the file ends.
        announcedFrames_ =
            stream_ == nullptr && info.frames > 0 && info.frames < (sf_count_t{1} << 48)
                ? static_cast<std::size_t>(info.frames)
                : 0;
        description_ = formatName(info.format & SF_FORMAT_TYPEMASK) + ", " +
                       formatName(info.format & SF_FORMAT_SUBMASK);
        interleaved_.reset(new float[kFramesPerPass * 2]);
        return true;
    }
    close();
    return false;
}

std::size_t AudioReader::read(float* left, float* right, std::size_t frames) {
    if (file_ == nullptr || !error_.empty()) {
        return 0;
    }
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t wanted = std::min(kFramesPerPass, frames - done);
        const sf_count_t got =
            sf_readf_float(file_, interleaved_.get(), static_cast<sf_count_t>(wanted));
        for (sf_count_t i = 0; i < got; ++i) {
            const auto frame = static_cast<std::size_t>(i * channels_);
            left[done] = interleaved_[frame];
            right[done] = interleaved_[frame + static_cast<std::size_t>(channels_ - 1)];
            ++done;
        }
        if (got < static_cast<sf_count_t>(wanted)) {
            if (sf_error(file_) != SF_ERR_NO_ERROR) {
                error_ = "cannot read " + shownPath(path_) + ": " + sf_strerror(file_);
            } else if (stream_ != nullptr && stream_->systemErrno() != 0) {
                errno = stream_->systemErrno();
                error_ = systemError("cannot read", shownPath(path_));
            }
            break;
        }
    }
    return done;
}

bool AudioReader::rewind(std::string& error) {
    if (file_ == nullptr || stream_ != nullptr || sf_seek(file_, 0, SEEK_SET) != 0) {
        error = "cannot read " + shownPath(path_) + " again from its start";
        return false;
    }
    error_.clear();
    return true;
}

// An output stream through libsndfile's virtual I/O: bytes go out once, in order. libsndfile
// finishing a FLAC stream seeks back to fill in the length and checksum of its header; those
// rewrites are dropped, so the header says "length unknown" as a stream's must. A WAV stream
// gets its header here and libsndfile writes the samples as raw data after it.
class AudioWriter::Stream {
public:
    Stream(int fd, std::string shown) : fd_(fd), shown_(std::move(shown)) {}

    static SF_VIRTUAL_IO callbacks() {
        SF_VIRTUAL_IO io{};
        io.get_filelen = [](void* self) { return static_cast<Stream*>(self)->written_; };
        io.seek = [](sf_count_t offset, int whence, void* self) {
            return static_cast<Stream*>(self)->seek(offset, whence);
        };
        io.read = [](void*, sf_count_t, void*) -> sf_count_t { return 0; };
        io.write = [](const void* data, sf_count_t count, void* self) {
            return static_cast<Stream*>(self)->write(static_cast<const uint8_t*>(data), count);
        };
        io.tell = [](void* self) { return static_cast<Stream*>(self)->position_; };
        return io;
    }

    // The header of a WAV file of unknown length.
    bool writeWavHeader(const FormatEntry& entry, int rate) {
        const uint32_t unknown = 0xFFFFFFFFu;
        const uint16_t channels = 2;
        const uint16_t blockAlign = static_cast<uint16_t>(channels * entry.bitsPerSample / 8);
        std::vector<uint8_t> header;
        auto text = [&](const char* four) { header.insert(header.end(), four, four + 4); };
        auto number = [&](uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i) {
                header.push_back(static_cast<uint8_t>(value >> (8 * i)));
            }
        };
        text("RIFF");
        number(unknown, 4);
        text("WAVE");
        text("fmt ");
        number(16, 4);
        number(entry.wavFormatTag, 2);
        number(channels, 2);
        number(static_cast<uint32_t>(rate), 4);
        number(static_cast<uint32_t>(rate) * blockAlign, 4);
        number(blockAlign, 2);
        number(entry.bitsPerSample, 2);
        text("data");
        number(unknown, 4);
        return write(header.data(), static_cast<sf_count_t>(header.size())) ==
               static_cast<sf_count_t>(header.size());
    }

    const std::string& error() const { return error_; }

private:
    sf_count_t seek(sf_count_t offset, int whence) {
        const sf_count_t target = whence == SEEK_SET   ? offset
                                  : whence == SEEK_CUR ? position_ + offset
                                                       : written_ + offset;
        if (target < 0 || target > written_) {
            return -1;
        }
        position_ = target;
        return position_;
    }

    sf_count_t write(const uint8_t* data, sf_count_t count) {
        if (position_ < written_) {
            // A rewrite of bytes already sent: dropped.
            const sf_count_t dropped = std::min(count, written_ - position_);
            position_ += dropped;
            if (dropped == count) {
                return count;
            }
            return dropped + write(data + dropped, count - dropped);
        }
        sf_count_t done = 0;
        while (done < count) {
            const ssize_t sent =
                ::write(fd_.get(), data + done, static_cast<std::size_t>(count - done));
            if (sent < 0 && errno == EINTR) {
                continue;
            }
            if (sent <= 0) {
                if (error_.empty()) {
                    error_ = systemError("cannot write", shown_);
                }
                break;
            }
            done += sent;
        }
        written_ += done;
        position_ = written_;
        return done;
    }

    StreamDescriptor fd_;
    std::string shown_;
    sf_count_t written_ = 0;
    sf_count_t position_ = 0;
    std::string error_;
};

AudioWriter::AudioWriter() = default;

AudioWriter::~AudioWriter() {
    if (sound_ != nullptr) {
        sf_close(sound_);
    }
}

bool AudioWriter::open(const std::string& path, double sampleRate, AudioFileFormat format,
                       std::string& error) {
    path_ = path;
    const double rate = std::round(sampleRate);
    if (!(rate >= kMinFileRate && rate <= kMaxFileRate)) {
        error = "cannot write " + path + ": no valid sample rate";
        return false;
    }
    const FormatEntry& entry = entryOf(format);
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = 2;
    info.format = entry.sndfileFormat;
    if (isStreamPath(path)) {
        const bool standardOutput = path == "-";
        const int fd = standardOutput ? STDOUT_FILENO : ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        const std::string shown = standardOutput ? "standard output" : path;
        if (fd < 0) {
            error = systemError("cannot write", shown);
            return false;
        }
        stream_ = std::make_unique<Stream>(fd, shown);
        if (entry.wavFormatTag != 0) {
            if (!stream_->writeWavHeader(entry, info.samplerate)) {
                error = stream_->error();
                return false;
            }
            info.format =
                SF_FORMAT_RAW | SF_ENDIAN_LITTLE | (entry.sndfileFormat & SF_FORMAT_SUBMASK);
        }
        SF_VIRTUAL_IO io = Stream::callbacks();
        sound_ = sf_open_virtual(&io, SFM_WRITE, &info, stream_.get());
    } else {
        if (!file_.open(path, error)) {
            return false;
        }
        sound_ = sf_open_fd(file_.fd(), SFM_WRITE, &info, SF_FALSE);
    }
    if (sound_ == nullptr) {
        error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    sf_command(sound_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // A float WAV's PEAK chunk records the time of writing: without it the same render always
    // gives the same bytes.
    sf_command(sound_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    interleaved_.reset(new float[kFramesPerPass * 2]);
    return true;
}

bool AudioWriter::write(const float* left, const float* right, std::size_t frames,
                        std::string& error) {
    if (sound_ == nullptr) {
        error = "cannot write " + path_ + ": not open";
        return false;
    }
    for (std::size_t start = 0; start < frames; start += kFramesPerPass) {
        const std::size_t count = std::min(kFramesPerPass, frames - start);
        for (std::size_t i = 0; i < count; ++i) {
            interleaved_[2 * i] = left[start + i];
            interleaved_[2 * i + 1] = right[start + i];
        }
        if (sf_writef_float(sound_, interleaved_.get(), static_cast<sf_count_t>(count)) !=
            static_cast<sf_count_t>(count)) {
            error = stream_ != nullptr && !stream_->error().empty()
                        ? stream_->error()
                        : "cannot write " + path_ + ": " + sf_strerror(sound_);
            return false;
        }
    }
    return true;
}

bool AudioWriter::finish(std::string& error) {
    if (sound_ == nullptr) {
        error = "cannot write " + path_ + ": not open";
        return false;
    }
    const int closed = sf_close(sound_);
    sound_ = nullptr;
    if (stream_ != nullptr) {
        if (!stream_->error().empty()) {
            error = stream_->error();
            return false;
        }
        stream_.reset();
        return true;
    }
    if (closed != 0) {
        error = "cannot write " + path_ + ": " + sf_strerror(nullptr);
        return false;
    }
    return file_.commit(error);
}

AudioReadResult readAudioFile(const std::string& path) {
    AudioReadResult result;
    AudioReader reader;
    if (!reader.open(path, result.error)) {
        return result;
    }
    result.channels = reader.channels();
    result.description = reader.description();
    result.audio.sampleRate = reader.sampleRate();
    try {
        std::vector<float> left(kFramesPerPass), right(kFramesPerPass);
        for (;;) {
            const std::size_t got = reader.read(left.data(), right.data(), kFramesPerPass);
            result.audio.left.insert(result.audio.left.end(), left.begin(), left.begin() + got);
            result.audio.right.insert(result.audio.right.end(), right.begin(), right.begin() + got);
            if (got < kFramesPerPass) {
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        result.audio = StereoAudio{};
        result.error = "cannot read " + path + ": too long to hold in memory";
        return result;
    }
    if (!reader.error().empty()) {
        result.audio = StereoAudio{};
        result.error = reader.error();
        return result;
    }
    result.ok = true;
    return result;
}

bool writeAudioFile(const std::string& path, const StereoAudio& audio, AudioFileFormat format,
                    std::string& error) {
    if (audio.right.size() != audio.frames()) {
        error = "cannot write " + path + ": no valid stereo signal";
        return false;
    }
    AudioWriter writer;
    return writer.open(path, audio.sampleRate, format, error) &&
           writer.write(audio.left.data(), audio.right.data(), audio.frames(), error) &&
           writer.finish(error);
}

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

} // namespace hostcore
