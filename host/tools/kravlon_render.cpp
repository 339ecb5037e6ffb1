// kravlon-render: renders audio through the plug-in as a host plays it.
//
//   kravlon-render                        every factory program on the demo signal, into out/
//   kravlon-render --all-effects          every effect alone at mix 100, into out/
//   kravlon-render [options] [in.wav [out.wav]]   one render with the given settings
//
// Settings are applied in this order: --program, --effect/--mix, --link, then each --set.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/audio_levels.h"
#include "host/demo_signal.h"
#include "host/offline_render.h"
#include "host/parameter_lookup.h"
#include "host/plugin_instance.h"
#include "host/plugin_library.h"
#include "host/plugin_path.h"
#include "host/test_host.h"
#include "host/wav_file.h"

using namespace vsthost;

namespace {

constexpr int32_t kDefaultBlock = 512;
constexpr int32_t kMaxBlock = 65536;
constexpr double kMinRate = 1000.0;
constexpr double kMaxRate = 768000.0;
// Tails longer than this are cut when rendering.
constexpr double kMaxTailSeconds = 10.0;

const char* const kUsage =
    "usage: kravlon-render [options] [input.wav [output.wav]]\n"
    "  with no arguments: renders the demo through every factory program into out/\n"
    "  --plugin PATH          the plug-in module (default: $KRAVLON_PLUGIN or the build's)\n"
    "  --rate HZ              sample rate of the demo signal (default 44100)\n"
    "  --block N              block size (default 512)\n"
    "  --program N|NAME       select a factory program first\n"
    "  --effect N|NAME        run one effect (\"Single\" mode) ...\n"
    "  --mix PERCENT          ... at this amount\n"
    "  --link NAME=PERCENT,...  run these effects in series (\"Link\" mode)\n"
    "  --set PARAM=TEXT       set a parameter by name or index from a text, e.g. output=-6\n"
    "  --out DIR              output folder (default out)\n"
    "  --all-programs         render through every factory program (the default)\n"
    "  --all-effects          render through every effect alone at mix 100\n";

enum class Batch { None, Programs, Effects };

struct Options {
    std::string pluginPath;
    double rate = 44100.0;
    int32_t block = kDefaultBlock;
    std::string program;
    std::string effect;
    std::string mix;
    std::vector<std::pair<std::string, std::string>> link;
    std::vector<std::pair<std::string, std::string>> sets;
    std::string outDir = "out";
    Batch batch = Batch::None;
    std::string input;
    std::string output;
};

bool fail(const std::string& message) {
    std::fprintf(stderr, "kravlon-render: %s\n", message.c_str());
    return false;
}

bool splitAssignment(const std::string& text, std::pair<std::string, std::string>& parts) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        return false;
    }
    parts = {text.substr(0, equals), text.substr(equals + 1)};
    return true;
}

bool parseOptions(int argc, char** argv, Options& options) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& target) {
            if (i + 1 >= argc) {
                return fail(arg + " needs a value");
            }
            target = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (arg == "--plugin") {
            if (!value(options.pluginPath)) {
                return false;
            }
        } else if (arg == "--rate" || arg == "--block") {
            if (!value(text)) {
                return false;
            }
            char* end = nullptr;
            const double number = std::strtod(text.c_str(), &end);
            if (end == text.c_str() || *end != '\0') {
                return fail(arg + " needs a number, not '" + text + "'");
            }
            if (arg == "--rate") {
                if (!(number >= kMinRate && number <= kMaxRate)) {
                    return fail("--rate must lie between 1000 and 768000");
                }
                options.rate = number;
            } else {
                int32_t block = 0;
                if (!parseInteger(text, block) || block < 1 || block > kMaxBlock) {
                    return fail("--block must be a whole number from 1 to 65536");
                }
                options.block = block;
            }
        } else if (arg == "--program") {
            if (!value(options.program)) {
                return false;
            }
        } else if (arg == "--effect") {
            if (!value(options.effect)) {
                return false;
            }
        } else if (arg == "--mix") {
            if (!value(options.mix)) {
                return false;
            }
        } else if (arg == "--link") {
            if (!value(text)) {
                return false;
            }
            std::size_t start = 0;
            while (start <= text.size()) {
                const std::size_t comma = text.find(',', start);
                const std::string item = text.substr(start, comma - start);
                std::pair<std::string, std::string> parts;
                if (!splitAssignment(item, parts)) {
                    return fail("--link takes NAME=PERCENT,..., not '" + item + "'");
                }
                options.link.push_back(parts);
                if (comma == std::string::npos) {
                    break;
                }
                start = comma + 1;
            }
        } else if (arg == "--set") {
            std::pair<std::string, std::string> parts;
            if (!value(text)) {
                return false;
            }
            if (!splitAssignment(text, parts)) {
                return fail("--set takes PARAM=TEXT, not '" + text + "'");
            }
            options.sets.push_back(parts);
        } else if (arg == "--out") {
            if (!value(options.outDir)) {
                return false;
            }
        } else if (arg == "--all-programs") {
            options.batch = Batch::Programs;
        } else if (arg == "--all-effects") {
            options.batch = Batch::Effects;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return fail("unknown option " + arg + "\n" + kUsage);
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() > 2) {
        return fail(std::string("too many files\n") + kUsage);
    }
    if (!positional.empty()) {
        options.input = positional[0];
    }
    if (positional.size() == 2) {
        options.output = positional[1];
    }
    if (argc == 1) {
        options.batch = Batch::Programs;
    }
    if (options.batch != Batch::None && !options.output.empty()) {
        return fail("a batch render writes into --out DIR, not into one output file");
    }
    if (!options.mix.empty() && options.effect.empty()) {
        return fail("--mix needs --effect");
    }
    return true;
}

// One plug-in module and the host that loads instances from it.
struct Session {
    std::unique_ptr<PluginLibrary> library;
    TestHost host;
};

bool setParameterText(PluginInstance& plugin, const std::string& name, const std::string& text) {
    const int32_t index = findParameter(plugin, name);
    if (index < 0) {
        return fail("no parameter named '" + name + "'");
    }
    if (choiceCount(plugin, index) > 0 && setChoice(plugin, index, text)) {
        return true;
    }
    if (plugin.string2parameter(index, text) == 0) {
        return fail("parameter '" + plugin.parameterName(index) + "' does not take '" + text + "'");
    }
    return true;
}

// The effect names, as the choices of the parameter "Effect" show them.
std::vector<std::string> effectNames(PluginInstance& plugin) {
    std::vector<std::string> names;
    const int32_t index = findParameter(plugin, "Effect");
    const int32_t count = index >= 0 ? choiceCount(plugin, index) : 0;
    if (count == 0) {
        return names;
    }
    const float previous = plugin.getParameter(index);
    for (int32_t entry = 0; entry < count; ++entry) {
        plugin.setParameter(index, count > 1 ? static_cast<float>(entry) / (count - 1) : 0.0f);
        names.push_back(plugin.parameterDisplay(index));
    }
    plugin.setParameter(index, previous);
    return names;
}

bool applySettings(PluginInstance& plugin, const Options& options) {
    if (!options.program.empty()) {
        const int32_t program = findProgram(plugin, options.program);
        if (program < 0) {
            return fail("no program '" + options.program + "'");
        }
        plugin.setProgram(program);
    }
    if (!options.effect.empty()) {
        if (!setParameterText(plugin, "Mode", "Single") ||
            !setParameterText(plugin, "Effect", options.effect)) {
            return false;
        }
        if (!options.mix.empty() && !setParameterText(plugin, "Mix", options.mix)) {
            return false;
        }
    }
    if (!options.link.empty()) {
        if (!setParameterText(plugin, "Mode", "Link")) {
            return false;
        }
        // Only the listed effects run: every other amount goes to zero.
        for (const std::string& name : effectNames(plugin)) {
            if (!setParameterText(plugin, name, "0")) {
                return false;
            }
        }
        const std::vector<std::string> names = effectNames(plugin);
        for (const auto& [name, percent] : options.link) {
            int32_t number = 0;
            const bool byNumber = parseInteger(name, number) && number >= 0 &&
                                  number < static_cast<int32_t>(names.size());
            if (!setParameterText(plugin, byNumber ? names[number] : name, percent)) {
                return false;
            }
        }
    }
    for (const auto& [name, text] : options.sets) {
        if (!setParameterText(plugin, name, text)) {
            return false;
        }
    }
    return true;
}

int32_t tailFrames(PluginInstance& plugin, double rate) {
    const intptr_t tail = plugin.tailSize();
    const intptr_t limit = static_cast<intptr_t>(kMaxTailSeconds * rate);
    return static_cast<int32_t>(tail < 0 ? 0 : (tail > limit ? limit : tail));
}

// Renders `input` through a fresh instance set up by `setup`; false when setting up failed.
template <typename Setup>
bool renderOne(Session& session, const Options& options, const StereoAudio& input, Setup setup,
               StereoAudio& result) {
    PluginInstance plugin(session.library->entry(), &session.host);
    if (!plugin.valid()) {
        return fail("the plug-in returned no effect record");
    }
    plugin.open();
    if (!setup(plugin)) {
        return false;
    }
    result = renderThrough(plugin, session.host, input, options.block,
                           tailFrames(plugin, input.sampleRate));
    return true;
}

std::string fileSafe(const std::string& name) {
    std::string safe;
    for (char c : name) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        safe += keep ? c : '-';
    }
    return safe.empty() ? std::string("unnamed") : safe;
}

std::string twoDigits(int32_t number) {
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%02d", number);
    return buffer;
}

void printTableHeader(const char* what) {
    std::printf("%3s  %-22s %10s %10s %14s\n", "#", what, "peak dBFS", "RMS dBFS",
                "diff to dry dB");
}

void printTableRow(const std::string& number, const std::string& name, const StereoAudio& audio,
                   const StereoAudio& dry) {
    std::printf("%3s  %-22s %10.2f %10.2f %14.2f\n", number.c_str(), name.c_str(), peakDbfs(audio),
                rmsDbfs(audio), rmsDifferenceDb(audio, dry));
}

bool writeOrComplain(const std::string& path, const StereoAudio& audio) {
    std::string error;
    return writeWavFile(path, audio, error) || fail(error);
}

bool prepareOutDir(const std::string& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    return !error || fail("cannot create " + dir + ": " + error.message());
}

int runBatch(Session& session, const Options& options, const StereoAudio& dry) {
    if (!prepareOutDir(options.outDir) || !writeOrComplain(options.outDir + "/dry.wav", dry)) {
        return 1;
    }
    // A first instance tells how many programs or effects there are and their names.
    std::vector<std::string> names;
    {
        PluginInstance probe(session.library->entry(), &session.host);
        if (!probe.valid()) {
            fail("the plug-in returned no effect record");
            return 1;
        }
        if (options.batch == Batch::Programs) {
            for (int32_t program = 0; program < probe.numPrograms(); ++program) {
                names.push_back(probe.programName(program));
            }
        } else {
            names = effectNames(probe);
        }
    }
    const bool programs = options.batch == Batch::Programs;
    printTableHeader(programs ? "program" : "effect");
    printTableRow("", "dry", dry, dry);
    for (int32_t number = 0; number < static_cast<int32_t>(names.size()); ++number) {
        Options single = options;
        if (programs) {
            single.program = std::to_string(number);
        } else {
            single.effect = std::to_string(number);
            single.mix = "100";
        }
        StereoAudio wet;
        if (!renderOne(
                session, options, dry,
                [&](PluginInstance& plugin) { return applySettings(plugin, single); }, wet)) {
            return 1;
        }
        const std::string file = options.outDir + "/" + (programs ? "" : "effect-") +
                                 twoDigits(number) + "-" + fileSafe(names[number]) + ".wav";
        if (!writeOrComplain(file, wet)) {
            return 1;
        }
        printTableRow(std::to_string(number), names[number], wet, dry);
    }
    return 0;
}

std::string defaultOutputPath(const Options& options) {
    if (options.input.empty()) {
        return options.outDir + "/render.wav";
    }
    return options.outDir + "/" + std::filesystem::path(options.input).stem().string() +
           "-render.wav";
}

int runSingle(Session& session, const Options& options, const StereoAudio& dry) {
    StereoAudio wet;
    if (!renderOne(
            session, options, dry,
            [&](PluginInstance& plugin) { return applySettings(plugin, options); }, wet)) {
        return 1;
    }
    const std::string path = options.output.empty() ? defaultOutputPath(options) : options.output;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if ((!parent.empty() && !prepareOutDir(parent.string())) || !writeOrComplain(path, wet)) {
        return 1;
    }
    printTableHeader("render");
    printTableRow("", "dry", dry, dry);
    printTableRow("", path, wet, dry);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        return 2;
    }
    StereoAudio dry;
    if (options.input.empty()) {
        dry = makeDemoSignal(options.rate);
    } else {
        WavReadResult read = readWavFile(options.input);
        if (!read.ok) {
            fail(read.error);
            return 1;
        }
        if (read.truncated) {
            std::fprintf(stderr,
                         "kravlon-render: warning: %s is cut short; rendering the %zu "
                         "frames it holds\n",
                         options.input.c_str(), read.audio.frames());
        }
        dry = std::move(read.audio);
    }
    Session session;
    const std::string path = options.pluginPath.empty() ? defaultPluginPath() : options.pluginPath;
    session.library = std::make_unique<PluginLibrary>(path);
    if (!session.library->loaded()) {
        fail("cannot load " + path + ": " + session.library->error());
        return 1;
    }
    return options.batch == Batch::None ? runSingle(session, options, dry)
                                        : runBatch(session, options, dry);
}
