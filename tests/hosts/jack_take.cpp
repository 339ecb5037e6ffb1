// jack-take: plays a stereo file into two JACK ports and records two others over the same
// frames, for comparing what a host running on JACK makes of a known signal.
//
//   jack-take INPUT.wav OUTPUT.wav TO_LEFT TO_RIGHT FROM_LEFT FROM_RIGHT
//
// Two clients, a player and a recorder, so that JACK orders the graph player -> host ->
// recorder and the recording lines up with the input frame for frame (one client both
// playing and recording would close a loop through the host). Playing starts on a cycle
// boundary; then the tool prints "playing" on its own line, so that a driver can switch the
// host's processing on while the signal runs. OUTPUT holds exactly INPUT's frames, as 32-bit
// float WAV. Exit status: 0 done, 3 JACK reported an xrun during the take (take it again),
// 1 anything else.
#include <jack/jack.h>
#include <sndfile.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Take {
    std::vector<float> input;  // interleaved stereo
    std::vector<float> output; // interleaved stereo
    jack_nframes_t frames = 0;
    jack_port_t* playLeft = nullptr;
    jack_port_t* playRight = nullptr;
    jack_port_t* recordLeft = nullptr;
    jack_port_t* recordRight = nullptr;
    jack_client_t* player = nullptr;
    jack_client_t* recorder = nullptr;
    std::atomic<bool> armed{false};
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    std::atomic<bool> xrun{false};
    // Frame time of the first played cycle; the recorder reads it in the same cycle, after the
    // player has run.
    std::atomic<jack_nframes_t> startTime{0};
    jack_nframes_t played = 0;
    jack_nframes_t recorded = 0;
};

int playCycle(jack_nframes_t n, void* arg) {
    auto& take = *static_cast<Take*>(arg);
    auto* left = static_cast<float*>(jack_port_get_buffer(take.playLeft, n));
    auto* right = static_cast<float*>(jack_port_get_buffer(take.playRight, n));
    if (!take.started.load() && take.armed.load()) {
        take.startTime.store(jack_last_frame_time(take.player));
        take.started.store(true);
    }
    for (jack_nframes_t i = 0; i < n; ++i) {
        const bool playing = take.started.load() && take.played < take.frames;
        left[i] = playing ? take.input[2 * take.played] : 0.0f;
        right[i] = playing ? take.input[2 * take.played + 1] : 0.0f;
        if (playing) {
            ++take.played;
        }
    }
    return 0;
}

int recordCycle(jack_nframes_t n, void* arg) {
    auto& take = *static_cast<Take*>(arg);
    if (!take.started.load() || take.done.load() ||
        jack_last_frame_time(take.recorder) < take.startTime.load()) {
        return 0;
    }
    const auto* left = static_cast<const float*>(jack_port_get_buffer(take.recordLeft, n));
    const auto* right = static_cast<const float*>(jack_port_get_buffer(take.recordRight, n));
    for (jack_nframes_t i = 0; i < n && take.recorded < take.frames; ++i) {
        take.output[2 * take.recorded] = left[i];
        take.output[2 * take.recorded + 1] = right[i];
        ++take.recorded;
    }
    if (take.recorded == take.frames) {
        take.done.store(true);
    }
    return 0;
}

int onXrun(void* arg) {
    auto& take = *static_cast<Take*>(arg);
    if (take.started.load() && !take.done.load()) {
        take.xrun.store(true);
    }
    return 0;
}

bool readInput(const char* path, Take& take, int& rate) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (file == nullptr || info.channels != 2) {
        std::fprintf(stderr, "jack-take: %s: not a stereo audio file\n", path);
        if (file != nullptr) {
            sf_close(file);
        }
        return false;
    }
    take.input.resize(static_cast<std::size_t>(info.frames) * 2);
    take.frames = static_cast<jack_nframes_t>(sf_readf_float(file, take.input.data(), info.frames));
    take.output.assign(take.input.size(), 0.0f);
    rate = info.samplerate;
    sf_close(file);
    return take.frames > 0;
}

bool writeOutput(const char* path, const Take& take, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "jack-take: cannot write %s\n", path);
        return false;
    }
    const bool ok = sf_writef_float(file, take.output.data(), take.frames) == take.frames;
    sf_close(file);
    return ok;
}

bool connect(jack_client_t* client, const std::string& from, const std::string& to) {
    if (jack_connect(client, from.c_str(), to.c_str()) != 0) {
        std::fprintf(stderr, "jack-take: cannot connect %s to %s\n", from.c_str(), to.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr,
                     "usage: jack-take INPUT OUTPUT TO_LEFT TO_RIGHT FROM_LEFT FROM_RIGHT\n");
        return 1;
    }
    static Take take;
    int rate = 0;
    if (!readInput(argv[1], take, rate)) {
        return 1;
    }
    take.player = jack_client_open("kravlon-take-play", JackNoStartServer, nullptr);
    take.recorder = jack_client_open("kravlon-take-record", JackNoStartServer, nullptr);
    if (take.player == nullptr || take.recorder == nullptr) {
        std::fprintf(stderr, "jack-take: no JACK server\n");
        return 1;
    }
    if (static_cast<int>(jack_get_sample_rate(take.player)) != rate) {
        std::fprintf(stderr, "jack-take: %s is at %d Hz, JACK at %u Hz\n", argv[1], rate,
                     jack_get_sample_rate(take.player));
        return 1;
    }
    take.playLeft =
        jack_port_register(take.player, "out_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    take.playRight =
        jack_port_register(take.player, "out_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    take.recordLeft =
        jack_port_register(take.recorder, "in_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    take.recordRight =
        jack_port_register(take.recorder, "in_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(take.player, playCycle, &take);
    jack_set_process_callback(take.recorder, recordCycle, &take);
    jack_set_xrun_callback(take.player, onXrun, &take);
    if (jack_activate(take.player) != 0 || jack_activate(take.recorder) != 0) {
        std::fprintf(stderr, "jack-take: cannot activate the clients\n");
        return 1;
    }
    if (!connect(take.player, jack_port_name(take.playLeft), argv[3]) ||
        !connect(take.player, jack_port_name(take.playRight), argv[4]) ||
        !connect(take.recorder, argv[5], jack_port_name(take.recordLeft)) ||
        !connect(take.recorder, argv[6], jack_port_name(take.recordRight))) {
        return 1;
    }
    // Let the new connections reach the graph before the first played cycle.
    usleep(200000);
    take.armed.store(true);
    while (!take.started.load()) {
        usleep(1000);
    }
    std::printf("playing\n");
    std::fflush(stdout);
    while (!take.done.load()) {
        usleep(5000);
    }
    jack_deactivate(take.player);
    jack_deactivate(take.recorder);
    jack_client_close(take.player);
    jack_client_close(take.recorder);
    if (!writeOutput(argv[2], take, rate)) {
        return 1;
    }
    if (take.xrun.load()) {
        std::fprintf(stderr, "jack-take: JACK reported an xrun during the take\n");
        return 3;
    }
    return 0;
}
