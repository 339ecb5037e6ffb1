#include "tests/tools/tool_test_support.h"

#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/audio_file.h"
#include "tests/support/signals.h"

extern char** environ;

namespace kravlon_test {

namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> emulatorWords() {
    std::vector<std::string> words;
    const std::string all = KRAVLON_TOOL_EMULATOR;
    std::size_t start = 0;
    while (start < all.size()) {
        const std::size_t bar = all.find('|', start);
        const std::string word = all.substr(start, bar - start);
        if (!word.empty()) {
            words.push_back(word);
        }
        if (bar == std::string::npos) {
            break;
        }
        start = bar + 1;
    }
    return words;
}

} // namespace

ScratchFolder::ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kravlon-tools-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) {
        path_ = pattern;
    }
}

ScratchFolder::~ScratchFolder() {
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

std::vector<std::string> ScratchFolder::files(const std::string& folder) const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path_ + "/" + folder, error)) {
        if (entry.is_regular_file()) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool writeInt16File(const std::string& path, int format, int channels, int rate,
                    const std::vector<int16_t>& interleaved) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        return false;
    }
    const sf_count_t frames = static_cast<sf_count_t>(interleaved.size()) / channels;
    const bool written = sf_writef_short(file, interleaved.data(), frames) == frames;
    return sf_close(file) == 0 && written;
}

std::vector<int16_t> stereoTestSamples(std::size_t frames) {
    const std::vector<float> tone = sine(220.0, 44100.0, frames, 0.5f);
    const std::vector<float> hiss = noise(frames, 7, 0.2f);
    std::vector<int16_t> samples(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        samples[2 * i] = static_cast<int16_t>(std::lround(32767.0f * (tone[i] + hiss[i])));
        samples[2 * i + 1] = static_cast<int16_t>(std::lround(32767.0f * (tone[i] - hiss[i])));
    }
    return samples;
}

std::vector<uint8_t> fileBytes(const std::string& path) {
    const std::string text = readText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

vsthost::StereoAudio readBack(const std::string& path) {
    vsthost::AudioReadResult read = vsthost::readAudioFile(path);
    return read.ok ? read.audio : vsthost::StereoAudio{};
}

ToolRun runRenderTool(const ScratchFolder& folder, const std::vector<std::string>& arguments) {
    std::vector<std::string> words = emulatorWords();
    words.insert(words.end(), {KRAVLON_RENDER_TOOL, "--plugin", KRAVLON_PLUGIN_PATH});
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    const std::string outPath = folder / ".tool-stdout";
    const std::string errPath = folder / ".tool-stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The tool runs in the scratch folder, so that relative paths (and its default out/)
    // land there.
    posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);

    ToolRun run;
    if (spawned != 0) {
        run.err = "cannot start " + words[0];
        return run;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            run.err = "lost the tool process";
            return run;
        }
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = readText(outPath);
    run.err = readText(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return run;
}

} // namespace kravlon_test
