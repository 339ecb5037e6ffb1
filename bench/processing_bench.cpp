// Cost of one 512-sample stereo block through Kravlon at 48000 Hz, for each effect alone, for
// all sixteen linked, and with nothing running, and of a block with a full MIDI queue.
// Reports samples per second and seconds of audio per second of one core (the multiple of
// real time). --baseline runs the per-sample code built for every CPU of the target instead
// of the version the CPU would get.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "product/effect_table.h"
#include "product/frame_code.h"
#include "product/kravlon.h"

namespace {

constexpr double kSampleRate = 48000.0;
constexpr int32_t kBlockSize = 512;
constexpr int32_t kSignalBlocks = 94; // about one second of input, cycled through
constexpr int32_t kWarmUpBlocks = 94; // lets amount ramps and output smoothing settle

constexpr float kModeSingle = 0.0f;
constexpr float kModeLink = 1.0f;

// A bass tone, an upper partial and a little deterministic noise, peaking near -3 dBFS, so
// that every effect has something to clip, fold, crush and follow.
std::vector<float> makeSignal(int32_t length, float phaseOffset) {
    std::vector<float> signal(static_cast<std::size_t>(length));
    uint32_t noise = 0x2545F491u;
    const double twoPi = 6.283185307179586;
    for (int32_t i = 0; i < length; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double t = static_cast<double>(i) / kSampleRate;
        const double white = static_cast<double>(noise >> 8) / 16777216.0 - 0.5;
        signal[static_cast<std::size_t>(i)] =
            static_cast<float>(0.45 * std::sin(twoPi * 110.0 * t + phaseOffset) +
                               0.2 * std::sin(twoPi * 1730.0 * t) + 0.05 * white);
    }
    return signal;
}

struct Setting {
    float mode;
    int32_t effect; // selected effect in Single mode
    float mix;      // percent, Single mode
    float amount;   // percent, every amount in Link mode
};

class BlockRunner {
public:
    explicit BlockRunner(const Setting& setting)
        : plugin(std::make_unique<Kravlon>()),
          inputLeft(makeSignal(kBlockSize * kSignalBlocks, 0.0f)),
          inputRight(makeSignal(kBlockSize * kSignalBlocks, 0.7f)), outputLeft(kBlockSize),
          outputRight(kBlockSize) {
        plugin->setParameterPlain(FxGrid::kOutputParam, 0.0f);
        plugin->setParameterPlain(FxGrid::kEffectParam, static_cast<float>(setting.effect));
        plugin->setParameterPlain(FxGrid::kModeParam, setting.mode);
        plugin->setParameterPlain(FxGrid::kMixParam, setting.mix);
        for (int32_t i = 0; i < FxGrid::kNumEffects; ++i) {
            plugin->setParameterPlain(FxGrid::kFirstAmountParam + i, setting.amount);
        }
        // As a host does it: announce rate and block size, then switch processing on.
        plugin->setSampleRate(kSampleRate);
        plugin->setMaxBlockSize(kBlockSize);
        plugin->resume();
        for (int32_t i = 0; i < kWarmUpBlocks; ++i) {
            runBlock();
        }
    }

    void runBlock(int32_t frames = kBlockSize) {
        const std::size_t offset = static_cast<std::size_t>(position) * kBlockSize;
        float* inputs[2] = {inputLeft.data() + offset, inputRight.data() + offset};
        float* outputs[2] = {outputLeft.data(), outputRight.data()};
        plugin->processBlock(inputs, outputs, frames, nullptr);
        position = (position + 1) % kSignalBlocks;
    }

    // Fills the MIDI queue with kMaxMidiEvents note-ons, offsets rising or falling.
    void queueEvents(bool reversed) {
        plugin->clearMidiQueue();
        for (int32_t i = 0; i < plx::kMaxMidiEvents; ++i) {
            const int32_t rank = reversed ? plx::kMaxMidiEvents - 1 - i : i;
            plugin->queueMidi(plx::MidiEvent{rank / 16, 0x90, 60, 100, 3});
        }
    }

    const float* output() const { return outputLeft.data(); }

private:
    std::unique_ptr<Kravlon> plugin;
    std::vector<float> inputLeft;
    std::vector<float> inputRight;
    std::vector<float> outputLeft;
    std::vector<float> outputRight;
    int32_t position = 0;
};

void processBlocks(benchmark::State& state, Setting setting) {
    BlockRunner runner(setting);
    for (auto _ : state) {
        runner.runBlock();
        benchmark::DoNotOptimize(runner.output());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlockSize);
    state.counters["audio_seconds"] =
        benchmark::Counter(static_cast<double>(kBlockSize) / kSampleRate,
                           benchmark::Counter::kIsIterationInvariantRate);
}

// One 64-frame idle block with a full MIDI queue in the given order, as a host may deliver it
// (the plug-in reads no MIDI, but the block driver still orders the queue).
void queuedEvents(benchmark::State& state, bool reversed) {
    BlockRunner runner(Setting{kModeSingle, 0, 0.0f, 0.0f});
    for (auto _ : state) {
        runner.queueEvents(reversed);
        runner.runBlock(64);
        benchmark::DoNotOptimize(runner.output());
        benchmark::ClobberMemory();
    }
}

void registerBenchmarks() {
    for (int32_t effect = 0; effect < FxGrid::kNumEffects; ++effect) {
        benchmark::RegisterBenchmark((std::string("Single/") + kEffectNames[effect]).c_str(),
                                     processBlocks, Setting{kModeSingle, effect, 100.0f, 0.0f});
    }
    benchmark::RegisterBenchmark("Link/all sixteen at 50", processBlocks,
                                 Setting{kModeLink, 0, 0.0f, 50.0f});
    benchmark::RegisterBenchmark("Idle", processBlocks, Setting{kModeLink, 0, 0.0f, 0.0f});
    benchmark::RegisterBenchmark("MIDI queue/1024 events in order, 64 frames", queuedEvents, false);
    benchmark::RegisterBenchmark("MIDI queue/1024 events reversed, 64 frames", queuedEvents, true);
}

} // namespace

int main(int argc, char** argv) {
    registerBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--baseline") {
        selectFrameCode(FrameCode::Baseline);
        --argc;
        ++argv;
    }
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
