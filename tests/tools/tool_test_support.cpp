#include "tests/tools/tool_test_support.h"

#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/core/audio_file.h"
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

hostcore::StereoAudio readBack(const std::string& path) {
    hostcore::AudioReadResult read = hostcore::readAudioFile(path);
    return read.ok ? read.audio : hostcore::StereoAudio{};
}

ToolProcess::ToolProcess(const ScratchFolder& folder, const std::vector<std::string>& arguments,
                         bool pipeInput, bool pipeOutput)
    : folder_(folder) {
    // A write into the pipe of a tool that has ended fails instead of ending the test.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> words = emulatorWords();
    words.insert(words.end(), {KRAVLON_RENDER_TOOL, "--plugin", KRAVLON_PLUGIN_PATH});
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    int inputPipe[2] = {-1, -1};
    int outputPipe[2] = {-1, -1};
    if ((pipeInput && pipe2(inputPipe, O_CLOEXEC) != 0) ||
        (pipeOutput && pipe2(outputPipe, O_CLOEXEC) != 0)) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pipeInput) {
        posix_spawn_file_actions_adddup2(&actions, inputPipe[0], STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (pipeOutput) {
        posix_spawn_file_actions_adddup2(&actions, outputPipe[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (folder / ".tool-stdout").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (folder / ".tool-stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The tool runs in the scratch folder, so that relative paths (and its default out/)
    // land there.
    posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    for (int end : {inputPipe[0], outputPipe[1]}) {
        if (end >= 0) {
            close(end);
        }
    }
    input_ = inputPipe[1];
    output_ = outputPipe[0];
    if (spawned == 0) {
        pid_ = child;
    }
}

ToolProcess::~ToolProcess() {
    closeInput();
    if (output_ >= 0) {
        close(output_);
    }
    if (started() && !ended_) {
        kill(pid_, SIGKILL);
        wait();
    }
}

bool ToolProcess::send(const std::vector<uint8_t>& bytes, std::size_t from, std::size_t count) {
    const std::size_t end = std::min(bytes.size(), count == SIZE_MAX ? bytes.size() : from + count);
    while (from < end) {
        const ssize_t sent = write(input_, bytes.data() + from, end - from);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        from += static_cast<std::size_t>(sent);
    }
    return true;
}

void ToolProcess::closeInput() {
    if (input_ >= 0) {
        close(input_);
        input_ = -1;
    }
}

std::vector<uint8_t> ToolProcess::receiveAll() {
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t got = read(output_, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return bytes;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
}

bool ToolProcess::running() {
    if (!started() || ended_) {
        return false;
    }
    rusage usage{};
    const pid_t done = wait4(pid_, &status_, WNOHANG, &usage);
    if (done == pid_) {
        ended_ = true;
        peakResidentKiB_ = usage.ru_maxrss;
    }
    return !ended_;
}

void ToolProcess::signal(int number) {
    if (running()) {
        kill(pid_, number);
    }
}

ToolRun ToolProcess::wait() {
    ToolRun run;
    if (!started()) {
        run.err = "cannot start the render tool";
        return run;
    }
    while (!ended_) {
        rusage usage{};
        const pid_t done = wait4(pid_, &status_, 0, &usage);
        if (done == pid_) {
            ended_ = true;
            peakResidentKiB_ = usage.ru_maxrss;
        } else if (done < 0 && errno != EINTR) {
            run.err = "lost the tool process";
            return run;
        }
    }
    run.status = WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    run.peakResidentKiB = peakResidentKiB_;
    run.out = readText(folder_ / ".tool-stdout");
    run.err = readText(folder_ / ".tool-stderr");
    std::error_code ignored;
    std::filesystem::remove(folder_ / ".tool-stdout", ignored);
    std::filesystem::remove(folder_ / ".tool-stderr", ignored);
    return run;
}

ToolRun runRenderTool(const ScratchFolder& folder, const std::vector<std::string>& arguments) {
    return ToolProcess(folder, arguments).wait();
}

} // namespace kravlon_test
