// kravlon-benchmark: the cost of a VST 2 module per stereo frame, measured through our host
// library exactly as a host drives it (processReplacing on blocks of a fixed size, 48000 Hz).
//
//   kravlon-benchmark [--plugin PATH] [--reference PATH] [--repeats R] [--seconds S]
//                     [--cases A,B,...] [--auto]
//       times every effect alone at mix 100, "Link" with all sixteen at 50 and the idle
//       plug-in (mix 0) for blocks of 64 and 512 frames, then the reference module with its
//       default settings (or only the listed cases), and prints a table of nanoseconds per frame
//       (minimum and median of R runs of S seconds of audio each) and the share of one core that
//       real time needs. With --auto the amounts are automated instead (see below).
//
//   kravlon-benchmark --list [--plugin PATH]
//       prints the case names, one a line.
//
//   kravlon-benchmark --count CASE --block N --blocks B [--warmup W] [--plugin PATH] [--auto]
//       only processes W + B blocks of case CASE ("Idle", "Link" or an effect name) and
//       prints nothing: run under an instruction-counting emulator, the difference between
//       two values of B is the cost of that many blocks (B may be 0).
//
//   --auto: as a host's automation lane, the amount is set anew before every block, on a slow
//       triangle between 0.2 and 0.8 (normalized) over kAutomationPeriod seconds of audio,
//       starting at 0.2: "mix" for an effect alone, all sixteen amounts for "Link". The idle
//       case stays at mix 0. A module without these parameters (the copy-only one, whose cost
//       is subtracted from the counts) gets as many calls, on parameter 0.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/benchmark_signal.h"
#include "bench/block_timing.h"
#include "host/core/parameter_lookup.h"
#include "host/vst2/hosted_vst2.h"
#include "host/vst2/plugin_instance.h"
#include "host/vst2/plugin_library.h"
#include "host/vst2/plugin_path.h"
#include "host/vst2/tool_host.h"

using namespace vsthost;

namespace {

constexpr double kSampleRate = 48000.0;
constexpr int32_t kBlockSizes[] = {64, 512};
constexpr double kWarmUpSeconds = 0.1;    // longer than every amount ramp and gain smoothing
constexpr double kAutomationPeriod = 4.0; // seconds of audio from 0.2 up to 0.8 and back
constexpr float kAutomationLow = 0.2f;
constexpr float kAutomationHigh = 0.8f;

const char* const kUsage =
    "usage: kravlon-benchmark [--plugin PATH] [--reference PATH] [--repeats R] [--seconds S]\n"
    "                         [--cases A,B,...] [--auto]\n"
    "       kravlon-benchmark --count CASE --block N --blocks B [--warmup W] [--plugin PATH]\n"
    "                         [--auto]\n"
    "       kravlon-benchmark --list [--plugin PATH]\n"
    "  CASE is Idle, Link or an effect name\n";

// One open, resumed instance with its own host, input (about one second, cycled through in
// whole blocks) and output buffers, one per channel the module reports.
class Runner {
public:
    Runner(const PluginLibrary& library, const std::string& caseName, int32_t block, bool automated)
        : plugin(library.entry(), &host), block(block) {
        if (!plugin.valid()) {
            return;
        }
        plugin.open();
        plugin.setSampleRate(static_cast<float>(kSampleRate));
        plugin.setBlockSize(block);
        configured = configure(caseName);
        if (automated) {
            automate(caseName);
        }
        const int32_t blocks = (static_cast<int32_t>(kSampleRate) + block - 1) / block;
        const std::size_t length = static_cast<std::size_t>(blocks) * block;
        const int32_t inputCount = std::max(plugin.numInputs(), 1);
        const int32_t outputCount = std::max(plugin.numOutputs(), 1);
        for (int32_t c = 0; c < inputCount; ++c) {
            inputs.push_back(makeBenchmarkSignal(length, kSampleRate, 0.7 * c));
        }
        outputs.assign(static_cast<std::size_t>(outputCount),
                       std::vector<float>(static_cast<std::size_t>(block), 0.0f));
        inputPointers.resize(inputs.size());
        for (std::size_t c = 0; c < outputs.size(); ++c) {
            outputPointers.push_back(outputs[c].data());
        }
        blocksInSignal = blocks;
        plugin.resume();
    }

    bool valid() const { return plugin.valid(); }
    bool knowsCase() const { return configured; }
    int32_t channels() const { return static_cast<int32_t>(outputs.size()); }

    void runBlocks(int64_t count) {
        for (int64_t b = 0; b < count; ++b) {
            if (!automatedParameters.empty()) {
                const float value = automationValue(blockIndex++);
                for (const int32_t index : automatedParameters) {
                    plugin.setParameter(index, value);
                }
            }
            const std::size_t offset = static_cast<std::size_t>(position) * block;
            for (std::size_t c = 0; c < inputs.size(); ++c) {
                inputPointers[c] = inputs[c].data() + offset;
            }
            plugin.processReplacing(inputPointers.data(), outputPointers.data(), block);
            position = position + 1 == blocksInSignal ? 0 : position + 1;
        }
    }

private:
    // "Idle": mix 0; "Link": every amount at 50; an effect name: that effect alone at mix 100.
    // Modules without these parameters run with their defaults (answers false).
    bool configure(const std::string& caseName) {
        const int32_t effect = hostcore::findParameter(lookup, "effect");
        const int32_t mode = hostcore::findParameter(lookup, "mode");
        const int32_t mix = hostcore::findParameter(lookup, "mix");
        if (effect < 0 || mode < 0 || mix < 0) {
            return false;
        }
        if (caseName == "Idle") {
            hostcore::setChoice(lookup, mode, "Single");
            plugin.setParameter(mix, 0.0f);
            return true;
        }
        if (caseName == "Link") {
            hostcore::setChoice(lookup, mode, "Link");
            const int32_t count = hostcore::choiceCount(lookup, effect);
            for (int32_t k = 0; k < count; ++k) {
                hostcore::setChoice(lookup, effect, std::to_string(k));
                const int32_t amount =
                    hostcore::findParameter(lookup, plugin.parameterDisplay(effect));
                if (amount < 0) {
                    return false;
                }
                plugin.setParameter(amount, 0.5f);
            }
            hostcore::setChoice(lookup, effect, "0");
            return true;
        }
        hostcore::setChoice(lookup, mode, "Single");
        plugin.setParameter(mix, 1.0f);
        return hostcore::setChoice(lookup, effect, caseName);
    }

    // The parameters the automation lane moves, each set to the triangle's first value.
    void automate(const std::string& caseName) {
        if (caseName == "Idle") {
            return;
        }
        const int32_t mix = hostcore::findParameter(lookup, "mix");
        const int32_t effect = hostcore::findParameter(lookup, "effect");
        const int32_t count = caseName == "Link" ? 16 : 1;
        for (int32_t k = 0; k < count; ++k) {
            int32_t index = 0;
            if (configured && caseName == "Link") {
                hostcore::setChoice(lookup, effect, std::to_string(k));
                index = hostcore::findParameter(lookup, plugin.parameterDisplay(effect));
            } else if (configured) {
                index = mix;
            }
            automatedParameters.push_back(index);
            plugin.setParameter(index, automationValue(0));
        }
        if (configured && caseName == "Link") {
            hostcore::setChoice(lookup, effect, "0");
        }
    }

    // The triangle at the start of block b.
    float automationValue(int64_t b) const {
        const double seconds = static_cast<double>(b) * block / kSampleRate;
        const double phase = seconds / kAutomationPeriod - std::floor(seconds / kAutomationPeriod);
        const double rise = phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase;
        return static_cast<float>(kAutomationLow + (kAutomationHigh - kAutomationLow) * rise);
    }

    ToolHost host;
    PluginInstance plugin;
    // The parameter lookup's view of `plugin`.
    HostedVst2 lookup{plugin};
    int32_t block;
    bool configured = false;
    std::vector<int32_t> automatedParameters;
    int64_t blockIndex = 0;
    std::vector<std::vector<float>> inputs;
    std::vector<std::vector<float>> outputs;
    std::vector<float*> inputPointers;
    std::vector<float*> outputPointers;
    int32_t blocksInSignal = 1;
    int32_t position = 0;
};

// Percent of one core that processing in real time at 48000 Hz takes.
double coreShare(double nsPerFrame) { return nsPerFrame * kSampleRate / 1e7; }

std::vector<std::string> caseNames(const PluginLibrary& library) {
    std::vector<std::string> names;
    ToolHost host;
    PluginInstance plugin(library.entry(), &host);
    if (!plugin.valid()) {
        return names;
    }
    plugin.open();
    HostedVst2 lookup(plugin);
    const int32_t effect = hostcore::findParameter(lookup, "effect");
    const int32_t count = effect >= 0 ? hostcore::choiceCount(lookup, effect) : 0;
    for (int32_t k = 0; k < count; ++k) {
        hostcore::setChoice(lookup, effect, std::to_string(k));
        names.push_back(plugin.parameterDisplay(effect));
    }
    names.push_back("Link");
    names.push_back("Idle");
    return names;
}

void printRow(const std::string& name, const std::vector<Timing>& timings) {
    std::printf("%-24s", name.c_str());
    for (const Timing& t : timings) {
        std::printf(" | %8.1f %8.1f %6.2f%%", t.minimum, t.median, coreShare(t.median));
    }
    std::printf("\n");
}

int timeAll(const PluginLibrary& library, const std::string& referencePath, const std::string& only,
            int32_t repeats, double seconds, bool automated) {
    std::printf("ns per frame at %.0f Hz, minimum and median of %d runs of %.2f s of audio; "
                "core share from the median%s\n",
                kSampleRate, repeats, seconds,
                automated ? "; amounts automated before every block" : "");
    std::printf("%-24s", "case");
    for (int32_t block : kBlockSizes) {
        std::printf(" | block %-4d min   median  core", block);
    }
    std::printf("\n");
    const std::vector<std::string> names = caseNames(library);
    if (names.empty()) {
        std::fprintf(stderr, "kravlon-benchmark: %s has no \"effect\" parameter\n",
                     library.path().c_str());
        return 1;
    }
    for (const std::string& name : names) {
        if (!only.empty() && ("," + only + ",").find("," + name + ",") == std::string::npos) {
            continue;
        }
        std::vector<Timing> timings;
        for (int32_t block : kBlockSizes) {
            Runner runner(library, name, block, automated);
            if (!runner.valid() || !runner.knowsCase()) {
                std::fprintf(stderr, "kravlon-benchmark: cannot set up case %s\n", name.c_str());
                return 1;
            }
            timings.push_back(
                timeBlocks(runner, block, repeats, seconds, kSampleRate, kWarmUpSeconds));
        }
        printRow(name, timings);
    }
    if (referencePath.empty()) {
        return 0;
    }
    const PluginLibrary reference(referencePath);
    if (!reference.loaded()) {
        std::fprintf(stderr, "kravlon-benchmark: cannot load %s: %s\n", referencePath.c_str(),
                     reference.error().c_str());
        return 1;
    }
    std::vector<Timing> timings;
    int32_t channels = 0;
    for (int32_t block : kBlockSizes) {
        Runner runner(reference, "", block, false);
        if (!runner.valid()) {
            std::fprintf(stderr, "kravlon-benchmark: %s gave no instance\n", referencePath.c_str());
            return 1;
        }
        channels = runner.channels();
        timings.push_back(timeBlocks(runner, block, repeats, seconds, kSampleRate, kWarmUpSeconds));
    }
    const std::string file = referencePath.substr(referencePath.find_last_of('/') + 1);
    printRow(file, timings);
    std::printf("(reference: default settings, %d output channel%s per frame)\n", channels,
                channels == 1 ? "" : "s");
    return 0;
}

bool parseNumber(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && value > 0.0 && value < 1e9;
}

} // namespace

int main(int argc, char** argv) {
    std::string pluginPath = defaultPluginPath();
    std::string referencePath;
    std::string countCase;
    std::string only;
    double repeats = 11.0;
    double seconds = 1.0;
    double block = 512.0;
    double blocks = 0.0;
    double warmup = 4.0;
    bool listOnly = false;
    bool automated = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (option == "--list") {
            listOnly = true;
            continue;
        }
        if (option == "--auto") {
            automated = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "kravlon-benchmark: %s needs a value\n%s", option.c_str(), kUsage);
            return 2;
        }
        const char* value = argv[++i];
        bool good = true;
        if (option == "--plugin") {
            pluginPath = value;
        } else if (option == "--reference") {
            referencePath = value;
        } else if (option == "--cases") {
            only = value;
        } else if (option == "--count") {
            countCase = value;
        } else if (option == "--repeats") {
            good = parseNumber(value, repeats);
        } else if (option == "--seconds") {
            good = parseNumber(value, seconds);
        } else if (option == "--block") {
            good = parseNumber(value, block) && block <= 65536.0;
        } else if (option == "--blocks") {
            good = parseNumber(value, blocks) || std::string(value) == "0";
        } else if (option == "--warmup") {
            good = parseNumber(value, warmup) || std::string(value) == "0";
        } else {
            std::fprintf(stderr, "kravlon-benchmark: unknown option %s\n%s", option.c_str(),
                         kUsage);
            return 2;
        }
        if (!good) {
            std::fprintf(stderr, "kravlon-benchmark: bad value for %s: %s\n", option.c_str(),
                         value);
            return 2;
        }
    }

    const PluginLibrary library(pluginPath);
    if (!library.loaded()) {
        std::fprintf(stderr, "kravlon-benchmark: cannot load %s: %s\n", pluginPath.c_str(),
                     library.error().c_str());
        return 1;
    }
    if (listOnly) {
        for (const std::string& name : caseNames(library)) {
            std::printf("%s\n", name.c_str());
        }
        return 0;
    }
    if (countCase.empty()) {
        return timeAll(library, referencePath, only, static_cast<int32_t>(repeats), seconds,
                       automated);
    }
    Runner runner(library, countCase, static_cast<int32_t>(block), automated);
    if (!runner.valid()) {
        std::fprintf(stderr, "kravlon-benchmark: %s gave no instance\n", pluginPath.c_str());
        return 1;
    }
    runner.runBlocks(static_cast<int64_t>(warmup) + static_cast<int64_t>(blocks));
    return 0;
}
