// kravlon-lv2-benchmark: the cost of any LV2 plug-in per frame, driven through lilv the way an
// LV2 host drives it: instantiated at 48000 Hz with urid:map, urid:unmap and the block-length
// options, every port connected (audio inputs to the benchmark signal, control inputs at their
// defaults or at the values given, atom inputs to an empty sequence), activated, then run on
// blocks of a fixed size. The plug-in is found among the installed bundles (LV2_PATH) or in
// the given bundle only.
//
//   kravlon-lv2-benchmark [--bundle DIR] [--set SYMBOL=VALUE]... [--label TEXT]
//                         [--repeats R] [--seconds S] URI
//       prints one table row: ns per frame (minimum and median of R runs of S seconds of
//       audio each) for blocks of 64 and 512, and the plug-in's audio inputs and outputs.
//   kravlon-lv2-benchmark --count --block N --blocks B [--warmup W] [options] URI
//       only runs W + B blocks and prints nothing: under an instruction-counting emulator the
//       difference between two values of B is the cost of that many blocks.
//
// Main thread only; the timed loop calls nothing but the plug-in's run.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/benchmark_signal.h"
#include "bench/block_timing.h"
#include "host/lv2/lv2_plugin.h"

namespace {

constexpr double kSampleRate = 48000.0;
constexpr int32_t kBlockSizes[] = {64, 512};
constexpr double kWarmUpSeconds = 0.1;
// Size in bytes, not elements: the port buffers are vectors of uint64_t, so 8192 gives 1024
// elements. The 64-bit elements also give atoms the 8-byte alignment they need.
constexpr uint32_t kAtomCapacity = 8192;

const char* const kUsage =
    "usage: kravlon-lv2-benchmark [--bundle DIR] [--set SYMBOL=VALUE]... [--label TEXT]\n"
    "                             [--repeats R] [--seconds S] URI\n"
    "       kravlon-lv2-benchmark --count --block N --blocks B [--warmup W] [options] URI\n";

// The command line's choices about the plug-in. `values` keeps the --set pairs in the order given,
// and a symbol that matches no control port has no effect.
struct Settings {
    std::string uri;
    std::string bundle;
    std::string label;
    std::vector<std::pair<std::string, float>> values;
};

// One world with the plug-in, one instance with every port connected to its own buffer.
class Lv2Runner {
public:
    // Loads the world, finds the plug-in, instantiates it and connects its ports. A failure is
    // reported through error_ and leaves instance_ null, so callers must check error() before
    // runBlocks, which uses instance_ unchecked.
    Lv2Runner(const Settings& settings, uint32_t block) : block_(block) {
        world_ = lilv_world_new();
        if (settings.bundle.empty()) {
            lilv_world_load_all(world_);
        } else {
            // A bundle URI has to end in a slash, because the relative paths in its manifest
            // resolve against it: "/tmp/a.lv2" becomes "/tmp/a.lv2/". The branch above rules out
            // an empty string, which back() needs.
            std::string directory = settings.bundle;
            if (directory.back() != '/') {
                directory += '/';
            }
            LilvNode* bundle = lilv_new_file_uri(world_, nullptr, directory.c_str());
            lilv_world_load_bundle(world_, bundle);
            lilv_node_free(bundle);
        }
        LilvNode* uri = lilv_new_uri(world_, settings.uri.c_str());
        // The plug-in found here belongs to the world, so it isn't freed separately and stays
        // usable only while the world lives.
        const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
        lilv_node_free(uri);
        if (plugin == nullptr) {
            error_ = "no plug-in " + settings.uri;
            return;
        }

        // The options below store the addresses of these two members, not their values, so both
        // must be set before the plug-in is instantiated.
        blockLength_ = static_cast<int32_t>(block);
        sampleRate_ = static_cast<float>(kSampleRate);
        const LV2_URID intType = urids_.map(LV2_ATOM__Int);
        const LV2_URID floatType = urids_.map(LV2_ATOM__Float);
        // Minimum, maximum and nominal length share one value because every run gets exactly
        // block_ frames.
        for (const char* key : {LV2_BUF_SIZE__minBlockLength, LV2_BUF_SIZE__maxBlockLength,
                                LV2_BUF_SIZE__nominalBlockLength}) {
            options_.push_back({LV2_OPTIONS_INSTANCE, 0, urids_.map(key), sizeof(int32_t), intType,
                                &blockLength_});
        }
        options_.push_back({LV2_OPTIONS_INSTANCE, 0, urids_.map(LV2_PARAMETERS__sampleRate),
                            sizeof(float), floatType, &sampleRate_});
        // The entry with key 0 and a null value ends the array. It must be the last push_back:
        // optionsFeature_ takes options_.data() below, and later growth could move the array.
        options_.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
        mapFeature_ = {LV2_URID__map, urids_.mapFeature()};
        unmapFeature_ = {LV2_URID__unmap, urids_.unmapFeature()};
        optionsFeature_ = {LV2_OPTIONS__options, options_.data()};
        // This feature carries no data. It promises that no run exceeds the maximum block length
        // given in the options.
        boundedFeature_ = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
        const LV2_Feature* features[] = {&mapFeature_, &unmapFeature_, &optionsFeature_,
                                         &boundedFeature_, nullptr};
        instance_ = lilv_plugin_instantiate(plugin, kSampleRate, features);
        if (instance_ == nullptr) {
            error_ = "no instance of " + settings.uri;
            return;
        }
        connect(plugin, settings);
    }

    // The instance goes before the world that its plug-in came from. The port buffers and the URID
    // table are members, destroyed only after this body, so they are still there while the plug-in
    // deactivates and cleans up. After a failed construction only the world is left to free.
    ~Lv2Runner() {
        if (instance_ != nullptr) {
            lilv_instance_deactivate(instance_);
            lilv_instance_free(instance_);
        }
        lilv_world_free(world_);
    }
    // A copy would free the same world and instance twice, and its plug-in would still point into
    // the first runner's buffers.
    Lv2Runner(const Lv2Runner&) = delete;
    Lv2Runner& operator=(const Lv2Runner&) = delete;

    const std::string& error() const { return error_; }
    int32_t inputs() const { return static_cast<int32_t>(audioInputs_.size()); }
    int32_t outputs() const { return static_cast<int32_t>(audioOutputs_.size()); }

    // Runs `count` blocks and carries position_ over from call to call, so the timed stretches
    // continue the signal where the warm-up stopped.
    void runBlocks(int64_t count) {
        for (int64_t b = 0; b < count; ++b) {
            const std::size_t offset = static_cast<std::size_t>(position_) * block_;
            // Moving the port pointers along the signal avoids copying samples into a fixed input
            // buffer. The modulo never divides by zero, as the loop body runs only when there is
            // an audio input, and each of those has its own signal.
            for (std::size_t c = 0; c < audioInputs_.size(); ++c) {
                lilv_instance_connect_port(instance_, audioInputs_[c],
                                           signals_[c % signals_.size()].data() + offset);
            }
            for (const auto& [index, buffer] : atomInputs_) {
                // An atom's size excludes its own header, so a sequence without events is as large
                // as its body struct. The body's fields stay zero from the buffer's creation.
                auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(buffer->data());
                sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
                sequence->atom.type = sequenceType_;
                (void)index;
            }
            for (const auto& buffer : atomOutputs_) {
                // Before a run, an atom output's size tells the plug-in how much room it has: 8192
                // - 8 = 8184 bytes. The plug-in then writes its result's header over it, so
                // without this reset the next run would take the last result's size for its
                // capacity.
                auto* atom = reinterpret_cast<LV2_Atom*>(buffer->data());
                atom->size = kAtomCapacity - sizeof(LV2_Atom);
                atom->type = chunkType_;
            }
            lilv_instance_run(instance_, block_);
            position_ = position_ + 1 == blocksInSignal_ ? 0 : position_ + 1;
        }
    }

private:
    // Gives every port its memory, except audio inputs, which runBlocks connects before each run,
    // and then activates the instance. The plug-in keeps the raw pointers, so no buffer connected
    // here may move afterwards.
    void connect(const LilvPlugin* plugin, const Settings& settings) {
        LilvNode* audio = lilv_new_uri(world_, LILV_URI_AUDIO_PORT);
        LilvNode* control = lilv_new_uri(world_, LILV_URI_CONTROL_PORT);
        LilvNode* input = lilv_new_uri(world_, LILV_URI_INPUT_PORT);
        LilvNode* atom = lilv_new_uri(world_, LV2_ATOM__AtomPort);
        sequenceType_ = urids_.map(LV2_ATOM__Sequence);
        chunkType_ = urids_.map(LV2_ATOM__Chunk);
        const uint32_t count = lilv_plugin_get_num_ports(plugin);
        std::vector<float> minimum(count), maximum(count), defaults(count);
        lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
        // Sized once for all ports and indexed by port number, because ports hold the addresses of
        // its elements and growth would move them.
        controls_.assign(count, 0.0f);
        // Rounds one second up to whole blocks: 750 blocks of 64 are exactly 48000 frames, 94
        // blocks of 512 are 48128. The position can thus wrap without splitting a block.
        const int32_t blocks =
            (static_cast<int32_t>(kSampleRate) + static_cast<int32_t>(block_) - 1) /
            static_cast<int32_t>(block_);
        blocksInSignal_ = blocks;
        const std::size_t length = static_cast<std::size_t>(blocks) * block_;
        for (uint32_t i = 0; i < count; ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            const bool isInput = lilv_port_is_a(plugin, port, input);
            if (lilv_port_is_a(plugin, port, audio)) {
                if (isInput) {
                    audioInputs_.push_back(i);
                    // The size before the push alternates the phase offset: 0 for the first input,
                    // 0.7 for the second, 0 again for the third. A stereo pair therefore gets two
                    // different channels.
                    signals_.push_back(makeBenchmarkSignal(
                        length, kSampleRate, 0.7 * static_cast<double>(signals_.size() % 2)));
                } else {
                    audioOutputs_.push_back(i);
                    // Growth of the outer vector moves the inner ones but not their samples, so
                    // pointers already given to the plug-in stay valid.
                    outputBuffers_.emplace_back(block_, 0.0f);
                    lilv_instance_connect_port(instance_, i, outputBuffers_.back().data());
                }
            } else if (lilv_port_is_a(plugin, port, control)) {
                // lilv reports a missing default or minimum as NaN. The value falls back from
                // default to minimum to 0: with no default and a minimum of 20, the port starts at
                // 20.
                float value = std::isnan(defaults[i]) ? (std::isnan(minimum[i]) ? 0.0f : minimum[i])
                                                      : defaults[i];
                const char* symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
                // There is no break, so the last --set for a symbol wins: gain=0.2 followed by
                // gain=0.5 gives 0.5.
                for (const auto& [name, setting] : settings.values) {
                    if (name == symbol) {
                        value = setting;
                    }
                }
                controls_[i] = value;
                lilv_instance_connect_port(instance_, i, &controls_[i]);
            } else {
                // Atom, CV or unknown ports: a buffer of their own, an empty sequence for atom
                // inputs and room for the plug-in's events at atom outputs.
                auto buffer = std::make_unique<std::vector<uint64_t>>(
                    std::max<std::size_t>(kAtomCapacity, block_ * sizeof(float)) /
                    sizeof(uint64_t));
                // The buffer also holds one float per frame for a CV port: a block of 65536 needs
                // 262144 bytes, more than kAtomCapacity.
                lilv_instance_connect_port(instance_, i, buffer->data());
                if (lilv_port_is_a(plugin, port, atom)) {
                    if (isInput) {
                        atomInputs_.emplace_back(i, buffer.get());
                    } else {
                        atomOutputs_.push_back(buffer.get());
                    }
                }
                // otherBuffers_ owns the buffer. Moving the unique_ptr leaves the vector in place,
                // so the pointers stored in the atom lists remain valid.
                otherBuffers_.push_back(std::move(buffer));
            }
        }
        lilv_node_free(audio);
        lilv_node_free(control);
        lilv_node_free(input);
        lilv_node_free(atom);
        lilv_instance_activate(instance_);
    }

    uint32_t block_;
    std::string error_;
    LilvWorld* world_ = nullptr;
    LilvInstance* instance_ = nullptr;
    lv2host::UridTable urids_;
    int32_t blockLength_ = 0;
    float sampleRate_ = 0.0f;
    std::vector<LV2_Options_Option> options_;
    LV2_Feature mapFeature_{};
    LV2_Feature unmapFeature_{};
    LV2_Feature optionsFeature_{};
    LV2_Feature boundedFeature_{};
    LV2_URID sequenceType_ = 0;
    LV2_URID chunkType_ = 0;
    std::vector<uint32_t> audioInputs_;
    std::vector<uint32_t> audioOutputs_;
    std::vector<std::vector<float>> signals_;
    std::vector<std::vector<float>> outputBuffers_;
    std::vector<float> controls_;
    std::vector<std::unique_ptr<std::vector<uint64_t>>> otherBuffers_;
    std::vector<std::pair<uint32_t, std::vector<uint64_t>*>> atomInputs_;
    std::vector<std::vector<uint64_t>*> atomOutputs_;
    int32_t blocksInSignal_ = 1;
    int32_t position_ = 0;
};

// Accepts text only if strtod consumes all of it, so "12x" fails, as do "nan" and "inf" through
// the range test. Zero passes; options that need more add their own lower limit.
bool parseNumber(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && value >= 0.0 && value < 1e9;
}

} // namespace

int main(int argc, char** argv) {
    Settings settings;
    double repeats = 11.0;
    double seconds = 1.0;
    double block = 512.0;
    double blocks = 0.0;
    double warmup = 4.0;
    bool count = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (option == "--count") {
            count = true;
            continue;
        }
        // Anything without a leading "--" is taken as the URI, and the last one given counts.
        if (option.rfind("--", 0) != 0) {
            settings.uri = option;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "kravlon-lv2-benchmark: %s needs a value\n%s", option.c_str(),
                         kUsage);
            return 2;
        }
        const std::string value = argv[++i];
        bool good = true;
        if (option == "--bundle") {
            settings.bundle = value;
        } else if (option == "--label") {
            settings.label = value;
        } else if (option == "--set") {
            // Splits at the first equals sign and requires a symbol before it: "gain=0.5" yields
            // "gain" and 0.5, while "=0.5" is refused.
            const std::size_t equals = value.find('=');
            double number = 0.0;
            good = equals != std::string::npos && equals > 0;
            if (good) {
                char* end = nullptr;
                const std::string text = value.substr(equals + 1);
                number = std::strtod(text.c_str(), &end);
                good = end != text.c_str() && *end == '\0';
            }
            if (good) {
                settings.values.emplace_back(value.substr(0, equals), static_cast<float>(number));
            }
        } else if (option == "--repeats") {
            // At least one run is required because timeBlocks reads the first and middle elements
            // of its results. Fractions are cut off later, so 2.9 means 2 runs.
            good = parseNumber(value.c_str(), repeats) && repeats >= 1.0;
        } else if (option == "--seconds") {
            good = parseNumber(value.c_str(), seconds) && seconds > 0.0;
        } else if (option == "--block") {
            good = parseNumber(value.c_str(), block) && block >= 1.0 && block <= 65536.0;
        } else if (option == "--blocks") {
            good = parseNumber(value.c_str(), blocks);
        } else if (option == "--warmup") {
            good = parseNumber(value.c_str(), warmup);
        } else {
            std::fprintf(stderr, "kravlon-lv2-benchmark: unknown option %s\n%s", option.c_str(),
                         kUsage);
            return 2;
        }
        if (!good) {
            std::fprintf(stderr, "kravlon-lv2-benchmark: bad value for %s: %s\n", option.c_str(),
                         value.c_str());
            return 2;
        }
    }
    if (settings.uri.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    // Set-up and warm-up cost the same for any number of blocks, so they cancel out in a
    // difference: with the default warm-up, --blocks 0 runs 4 blocks and --blocks 100 runs 104.
    if (count) {
        Lv2Runner runner(settings, static_cast<uint32_t>(block));
        if (!runner.error().empty()) {
            std::fprintf(stderr, "kravlon-lv2-benchmark: %s\n", runner.error().c_str());
            return 1;
        }
        runner.runBlocks(static_cast<int64_t>(warmup) + static_cast<int64_t>(blocks));
        return 0;
    }
    std::vector<Timing> timings;
    int32_t inputs = 0;
    int32_t outputs = 0;
    for (int32_t size : kBlockSizes) {
        // Each block size needs a new instance, since the plug-in learns its block length from the
        // options at instantiation.
        Lv2Runner runner(settings, static_cast<uint32_t>(size));
        if (!runner.error().empty()) {
            std::fprintf(stderr, "kravlon-lv2-benchmark: %s\n", runner.error().c_str());
            return 1;
        }
        inputs = runner.inputs();
        outputs = runner.outputs();
        timings.push_back(timeBlocks(runner, size, static_cast<int32_t>(repeats), seconds,
                                     kSampleRate, kWarmUpSeconds));
    }
    std::printf("%-40s", (settings.label.empty() ? settings.uri : settings.label).c_str());
    for (const Timing& t : timings) {
        std::printf(" | %8.1f %8.1f", t.minimum, t.median);
    }
    std::printf(" | %d in, %d out\n", inputs, outputs);
    return 0;
}
