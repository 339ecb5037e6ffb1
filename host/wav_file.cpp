#include "host/wav_file.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vsthost {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr std::size_t kFmtMinimumSize = 16;
constexpr std::size_t kExtensibleFmtSize = 40;
// The data size a streaming writer leaves when it never comes back to fill it in.
constexpr std::size_t kUnsetSize = 0xFFFFFFFF;
// Larger files are refused rather than read into memory.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 31;

uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void appendU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void appendU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>((v >> shift) & 0xFF));
    }
}

void appendTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

WavReadResult failure(const std::string& message) {
    WavReadResult result;
    result.error = message;
    return result;
}

// One sample as a float in -1..1 (integer formats) or as stored (float).
float decodeSample(const uint8_t* p, int32_t bits, bool isFloat) {
    if (isFloat) {
        float value;
        const uint32_t raw = readU32(p);
        std::memcpy(&value, &raw, sizeof(value));
        return value;
    }
    switch (bits) {
    case 16:
        return static_cast<float>(static_cast<int16_t>(readU16(p))) / 32768.0f;
    case 24: {
        const uint32_t raw = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                             (static_cast<uint32_t>(p[2]) << 16);
        const int32_t value = static_cast<int32_t>(raw << 8) / 256;
        return static_cast<float>(value) / 8388608.0f;
    }
    default:
        return static_cast<float>(static_cast<double>(static_cast<int32_t>(readU32(p))) /
                                  2147483648.0);
    }
}

} // namespace

WavReadResult parseWav(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        return failure("not a RIFF WAVE file");
    }
    const std::size_t size = bytes.size();
    bool haveFormat = false;
    uint16_t format = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
    const uint8_t* data = nullptr;
    std::size_t dataBytes = 0;
    bool truncated = false;

    std::size_t position = 12;
    while (position + 8 <= size && data == nullptr) {
        const uint8_t* header = bytes.data() + position;
        const std::size_t chunkSize = readU32(header + 4);
        const std::size_t bodyStart = position + 8;
        const std::size_t available = size - bodyStart;
        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (haveFormat) {
                return failure("more than one format chunk");
            }
            if (chunkSize < kFmtMinimumSize || chunkSize > available) {
                return failure("format chunk is too short or runs past the end of the file");
            }
            const uint8_t* body = header + 8;
            format = readU16(body);
            channels = readU16(body + 2);
            rate = readU32(body + 4);
            blockAlign = readU16(body + 12);
            bits = readU16(body + 14);
            if (format == kFormatExtensible) {
                if (chunkSize < kExtensibleFmtSize) {
                    return failure("extensible format chunk is too short");
                }
                // The sub-format GUID starts with the plain format code.
                format = readU16(body + 24);
            }
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (!haveFormat) {
                return failure("data chunk before the format chunk");
            }
            data = header + 8;
            // Writers that stream often leave the size unset; take what the file holds.
            dataBytes = chunkSize <= available ? chunkSize : available;
            truncated = chunkSize > available && chunkSize != kUnsetSize && chunkSize != 0;
            break;
        }
        if (chunkSize > available) {
            return failure("a chunk runs past the end of the file");
        }
        position = bodyStart + chunkSize + (chunkSize & 1);
    }
    if (!haveFormat) {
        return failure("no format chunk");
    }
    if (data == nullptr) {
        return failure("no data chunk");
    }
    const bool isFloat = format == kFormatFloat;
    if (format != kFormatPcm && !isFloat) {
        return failure("unsupported sample format " + std::to_string(format) +
                       " (PCM integer or 32-bit float only)");
    }
    if (isFloat ? bits != 32 : (bits != 16 && bits != 24 && bits != 32)) {
        return failure("unsupported sample size of " + std::to_string(bits) + " bits");
    }
    if (channels != 1 && channels != 2) {
        return failure("unsupported channel count " + std::to_string(channels) +
                       " (mono or stereo only)");
    }
    if (rate == 0) {
        return failure("sample rate 0");
    }
    const std::size_t bytesPerSample = bits / 8;
    if (blockAlign != channels * bytesPerSample) {
        return failure("block alignment does not match channels and sample size");
    }

    WavReadResult result;
    result.ok = true;
    result.fileChannels = channels;
    result.fileBits = bits;
    result.fileIsFloat = isFloat;
    result.truncated = truncated || dataBytes % blockAlign != 0;
    result.audio.sampleRate = rate;
    const std::size_t frames = dataBytes / blockAlign;
    result.audio.left.resize(frames);
    result.audio.right.resize(frames);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const uint8_t* p = data + frame * blockAlign;
        const float left = decodeSample(p, bits, isFloat);
        const float right = channels == 2 ? decodeSample(p + bytesPerSample, bits, isFloat) : left;
        // Non-finite samples from a damaged float file would poison the render; play silence.
        result.audio.left[frame] = std::isfinite(left) ? left : 0.0f;
        result.audio.right[frame] = std::isfinite(right) ? right : 0.0f;
    }
    return result;
}

WavReadResult readWavFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        return failure("cannot open " + path);
    }
    const std::streamoff length = file.tellg();
    if (length < 0 || static_cast<std::size_t>(length) > kMaxFileBytes) {
        return failure("cannot read " + path + " (size unknown or above 2 GiB)");
    }
    std::vector<uint8_t> bytes(static_cast<std::size_t>(length));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), length)) {
        return failure("cannot read " + path);
    }
    WavReadResult result = parseWav(bytes);
    if (!result.ok) {
        result.error = path + ": " + result.error;
    }
    return result;
}

std::vector<uint8_t> encodeWav(const StereoAudio& audio) {
    constexpr uint16_t kChannels = 2;
    constexpr uint16_t kBits = 32;
    constexpr uint16_t kBlockAlign = kChannels * kBits / 8;
    const std::size_t frames = audio.frames();
    const uint32_t dataBytes = static_cast<uint32_t>(frames * kBlockAlign);
    const uint32_t rate = static_cast<uint32_t>(std::lround(audio.sampleRate));

    std::vector<uint8_t> out;
    out.reserve(58 + dataBytes);
    appendTag(out, "RIFF");
    appendU32(out, 4 + (8 + 18) + (8 + 4) + (8 + dataBytes));
    appendTag(out, "WAVE");
    appendTag(out, "fmt ");
    appendU32(out, 18);
    appendU16(out, kFormatFloat);
    appendU16(out, kChannels);
    appendU32(out, rate);
    appendU32(out, rate * kBlockAlign);
    appendU16(out, kBlockAlign);
    appendU16(out, kBits);
    appendU16(out, 0);
    appendTag(out, "fact");
    appendU32(out, 4);
    appendU32(out, static_cast<uint32_t>(frames));
    appendTag(out, "data");
    appendU32(out, dataBytes);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        for (float sample : {audio.left[frame], audio.right[frame]}) {
            uint32_t raw;
            std::memcpy(&raw, &sample, sizeof(raw));
            appendU32(out, raw);
        }
    }
    return out;
}

bool writeWavFile(const std::string& path, const StereoAudio& audio, std::string& error) {
    const std::vector<uint8_t> bytes = encodeWav(audio);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        error = "cannot create " + path;
        return false;
    }
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace vsthost
