// Audio files through libsndfile: the same samples from every lossless container, mono into
// both channels, files the tools refuse, and what each output format writes.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/core/atomic_file.h"
#include "host/core/audio_file.h"
#include "tests/tools/tool_test_support.h"

namespace kravlon_test {
namespace {

using hostcore::AudioFileFormat;
using hostcore::readAudioFile;
using hostcore::StereoAudio;
using hostcore::writeAudioFile;

constexpr std::size_t kFrames = 3000;

TEST(AudioFileReading, EveryLosslessContainerGivesTheSameSamples) {
    ScratchFolder folder;
    const std::vector<int16_t> samples = stereoTestSamples(kFrames);
    const struct {
        const char* name;
        int format;
    } containers[] = {
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"in.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16},
        {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        {"in.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16},
    };
    for (const auto& container : containers) {
        const std::string path = folder / container.name;
        ASSERT_TRUE(writeInt16File(path, container.format, 2, 48000, samples)) << container.name;
        const hostcore::AudioReadResult read = readAudioFile(path);
        ASSERT_TRUE(read.ok) << container.name << ": " << read.error;
        EXPECT_EQ(read.channels, 2);
        EXPECT_EQ(read.audio.sampleRate, 48000.0) << container.name;
        ASSERT_EQ(read.audio.frames(), kFrames) << container.name;
        std::size_t mismatches = 0;
        for (std::size_t i = 0; i < kFrames; ++i) {
            mismatches += read.audio.left[i] != samples[2 * i] / 32768.0f;
            mismatches += read.audio.right[i] != samples[2 * i + 1] / 32768.0f;
        }
        EXPECT_EQ(mismatches, 0u) << container.name;
    }
}

TEST(AudioFileReading, MonoFeedsBothChannelsAndVorbisReads) {
    ScratchFolder folder;
    const std::vector<int16_t> stereo = stereoTestSamples(kFrames);
    std::vector<int16_t> mono(kFrames);
    for (std::size_t i = 0; i < kFrames; ++i) {
        mono[i] = stereo[2 * i];
    }
    ASSERT_TRUE(
        writeInt16File(folder / "mono.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 22050, mono));
    const hostcore::AudioReadResult read = readAudioFile(folder / "mono.flac");
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.channels, 1);
    EXPECT_EQ(read.audio.left, read.audio.right);
    EXPECT_EQ(read.audio.left[100], mono[100] / 32768.0f);

    ASSERT_TRUE(
        writeInt16File(folder / "lossy.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, stereo));
    const hostcore::AudioReadResult lossy = readAudioFile(folder / "lossy.ogg");
    ASSERT_TRUE(lossy.ok) << lossy.error;
    EXPECT_EQ(lossy.audio.sampleRate, 44100.0);
    EXPECT_EQ(lossy.audio.frames(), kFrames);
}

TEST(AudioFileReading, FilesThatCannotBeRenderedAreRefusedByName) {
    ScratchFolder folder;
    ASSERT_TRUE(writeInt16File(folder / "three.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, 44100,
                               std::vector<int16_t>(300, 1)));
    ASSERT_TRUE(writeInt16File(folder / "slow.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 500,
                               std::vector<int16_t>(300, 1)));
    ASSERT_TRUE(writeFileBytes(folder / "text.wav", {'h', 'e', 'l', 'l', 'o', '\n'}));
    const std::vector<uint8_t> wav = fileBytes(folder / "slow.wav");
    ASSERT_TRUE(
        writeFileBytes(folder / "cut.wav", std::vector<uint8_t>(wav.begin(), wav.begin() + 20)));
    const struct {
        const char* name;
        const char* gist;
    } cases[] = {
        {"missing.wav", "No such file"}, {"three.wav", "3 channels"}, {"slow.wav", "500 Hz"},
        {"text.wav", "cannot read"},     {"cut.wav", "cannot read"},  {".", "folder"},
    };
    for (const auto& c : cases) {
        const hostcore::AudioReadResult read = readAudioFile(folder / c.name);
        EXPECT_FALSE(read.ok) << c.name;
        EXPECT_NE(read.error.find(c.gist), std::string::npos) << c.name << ": " << read.error;
        EXPECT_NE(read.error.find(folder / c.name), std::string::npos) << read.error;
    }
}

TEST(AudioFileWriting, EachFormatHoldsTheSignalToItsResolutionAndClips) {
    ScratchFolder folder;
    StereoAudio audio;
    audio.sampleRate = 96000.0;
    for (int i = 0; i < 2000; ++i) {
        audio.left.push_back(0.8f * std::sin(0.01f * static_cast<float>(i)));
        audio.right.push_back(-0.3f + 1e-7f * static_cast<float>(i));
    }
    audio.left[10] = 1.5f;
    audio.right[10] = -1.5f;
    const struct {
        AudioFileFormat format;
        const char* name;
        int sndfileFormat;
        float tolerance;
    } cases[] = {
        {AudioFileFormat::FloatWav, "f.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.0f},
        {AudioFileFormat::Wav16, "16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0f / 32000},
        {AudioFileFormat::Wav24, "24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1.0f / 8000000},
        {AudioFileFormat::Flac, "24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1.0f / 8000000},
    };
    for (const auto& c : cases) {
        const std::string path = folder / c.name;
        std::string error;
        ASSERT_TRUE(writeAudioFile(path, audio, c.format, error)) << c.name << ": " << error;
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << c.name;
        sf_close(file);
        EXPECT_EQ(info.format, c.sndfileFormat) << c.name;
        EXPECT_EQ(info.samplerate, 96000) << c.name;

        const StereoAudio back = readBack(path);
        ASSERT_EQ(back.frames(), audio.frames()) << c.name;
        const bool clips = c.format != AudioFileFormat::FloatWav;
        EXPECT_NEAR(back.left[10], clips ? 1.0f : 1.5f, 1e-4f) << c.name;
        EXPECT_NEAR(back.right[10], clips ? -1.0f : -1.5f, 1e-4f) << c.name;
        float worst = 0.0f;
        for (std::size_t i = 0; i < audio.frames(); ++i) {
            if (i != 10) {
                worst = std::max({worst, std::fabs(back.left[i] - audio.left[i]),
                                  std::fabs(back.right[i] - audio.right[i])});
            }
        }
        EXPECT_LE(worst, c.tolerance) << c.name;
    }
    EXPECT_EQ(folder.files(), (std::vector<std::string>{"16.wav", "24.flac", "24.wav", "f.wav"}));
}

TEST(AudioFileWriting, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    ScratchFolder folder;
    StereoAudio audio;
    audio.left.assign(100, 0.25f);
    audio.right.assign(100, 0.25f);
    std::string error;
    EXPECT_FALSE(
        writeAudioFile(folder / "missing/out.wav", audio, AudioFileFormat::FloatWav, error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;

    ASSERT_TRUE(writeFileBytes(folder / "old.wav", {'o', 'l', 'd'}));
    // A write that fails halfway, after bytes went into the temporary file.
    EXPECT_FALSE(hostcore::writeFileAtomically(
        folder / "old.wav",
        [](int fd, std::string& fillError) {
            fillError = "stopped";
            return write(fd, "half", 4) == 4 && false;
        },
        error));
    EXPECT_EQ(error, "stopped");
    EXPECT_EQ(fileBytes(folder / "old.wav"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_TRUE(writeAudioFile(folder / "old.wav", audio, AudioFileFormat::FloatWav, error));
    EXPECT_EQ(readBack(folder / "old.wav").left, audio.left);
    EXPECT_EQ(folder.files(), std::vector<std::string>{"old.wav"});
}

} // namespace
} // namespace kravlon_test
