// kravlon-render: renders audio through the plug-in as a host plays it, in any of the formats
// the host library has an adapter for: --plugin names a VST 2 module (.so), a VST 3 bundle
// (.vst3), an LV2 bundle (.lv2) or a CLAP module (.clap). Every option means the same in each,
// where the format has the concept (see kUsage).
//
//   kravlon-render                                every factory program on the demo signal
//   kravlon-render --all-effects                  every effect alone at mix 100
//   kravlon-render [options] in [out]             one file, into out or into --out DIR
//   kravlon-render [options] --out DIR in...      several files, each into DIR
//
// Settings are applied in this order: --state-in or --fxp-in, --program, --effect/--mix,
// --link, then each --set. Everything a command line names (files, programs, parameters,
// texts, the plug-in) is checked before anything is rendered or written.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/core/atomic_file.h"
#include "host/core/audio_file.h"
#include "host/core/audio_levels.h"
#include "host/core/demo_signal.h"
#include "host/core/hosted_plugin.h"
#include "host/core/offline_render.h"
#include "host/core/parameter_lookup.h"
#include "host/core/progress_bar.h"
#include "host/core/stop_signals.h"
#include "host/plugin_loader.h"
#include "host/vst2/hosted_vst2.h"
#include "host/vst2/plugin_path.h"
#include "host/vst2/program_file.h"

using namespace hostcore;
using vsthost::ProgramFile;

namespace {

// Status 2 is returned when parseOptions refuses the command line; anything that goes wrong after
// that, from loading the plug-in to writing a file, ends in status 1. The usage text promises this
// split to scripts.
constexpr int kUsageError = 2;
constexpr int kRunError = 1;

constexpr int32_t kDefaultBlock = 512;
constexpr int32_t kMaxBlock = 65536;
// The plug-in's own tail is cut to this when rendering; --tail may ask for up to kMaxTail.
constexpr double kMaxDefaultTailSeconds = 10.0;
constexpr double kMaxTailSeconds = 600.0;
constexpr double kMinTempo = 1.0;
constexpr double kMaxTempo = 999.0;
// State files are refused beyond this size; a state chunk is a few kilobytes.
constexpr std::size_t kMaxStateBytes = std::size_t{16} << 20;
// The rate of the instances that only take settings, answer lists or save; a render's own
// instance runs at its input's rate.
constexpr double kSettingsRate = 44100.0;

const char* const kUsage =
    "usage: kravlon-render [options] [input [output]]\n"
    "       kravlon-render [options] --out DIR input...\n"
    "  with no arguments: renders the demo through every factory program into out/\n"
    "  Input files may be WAV, WAV64, FLAC, AIFF, Ogg Vorbis, CAF or any other format\n"
    "  libsndfile reads, mono or stereo; each renders at its own sample rate.\n"
    "\n"
    "Plug-in and processing:\n"
    "  --plugin PATH          the plug-in: a VST 2 module (.so), a VST 3 bundle (.vst3 folder),\n"
    "                         an LV2 bundle (.lv2 folder) or a CLAP module (.clap) (default:\n"
    "                         $KRAVLON_PLUGIN, else the build's VST 2 module, else the\n"
    "                         installed one)\n"
    "  --rate HZ              sample rate of the demo signal (default 44100)\n"
    "  --block N              block size (default 512)\n"
    "  --tempo BPM            a transport playing from beat 0 at this tempo (default: stopped)\n"
    "  --tail SECONDS         silence rendered after the input (default: the plug-in's tail;\n"
    "                         none through LV2, which reports no tail)\n"
    "Settings (applied in this order):\n"
    "  --state-in FILE        load a state chunk saved with --state-out (VST 2, VST 3, CLAP)\n"
    "  --fxp-in FILE          load a VST 2 program file (.fxp) of this plug-in (VST 2, VST 3,\n"
    "                         CLAP)\n"
    "  --program N|NAME       select a factory program\n"
    "  --effect N|NAME        run one effect (\"Single\" mode) ...\n"
    "  --mix PERCENT          ... at this amount\n"
    "  --link NAME=PERCENT,...  run these effects in series (\"Link\" mode)\n"
    "  --set PARAM=TEXT       set a parameter by name or index from a text, e.g. output=-6\n"
    "Saving and listing (without an input file these render nothing):\n"
    "  --state-out FILE       save the resulting state chunk (the same bytes in every format)\n"
    "  --fxp-out FILE         save the resulting settings as a VST 2 program file (.fxp; VST 2)\n"
    "  --list-programs        print the factory programs (LV2: the presets, by label)\n"
    "  --list-params          print every parameter: index, name, text, label, range\n"
    "Output:\n"
    "  --out DIR              output folder (default out)\n"
    "  --format F             float (32-bit float WAV, the default), wav16, wav24, flac\n"
    "  --all-programs         render through every factory program (the default)\n"
    "  --all-effects          render through every effect alone at mix 100\n"
    "  -h, --help             this text\n"
    "Exit status: 0 done, 1 a file, the plug-in or a setting failed, 2 a bad command line.\n";

// None means one render per input file, or a single render of the demo signal. The other two make
// runBatch render one source many times, once per program or per effect.
enum class Batch { None, Programs, Effects };

// The command line after parsing. Programs, effects, mixes and parameter texts stay as text,
// because only an open plug-in can tell whether they exist; applySettings resolves them.
struct Options {
    std::string pluginPath;
    double rate = 44100.0;
    // Tells a typed --rate 44100 from the default of the same value, so that --rate together with
    // an input file is refused either way.
    bool rateGiven = false;
    int32_t block = kDefaultBlock;
    // Zero stands for a stopped transport. The parser accepts nothing below 1, so zero cannot be
    // asked for by number.
    double tempo = 0.0;
    // A negative value means --tail was not given and the plug-in's own tail applies. Zero is a
    // real request for no tail, which is why it cannot serve as the default.
    double tailSeconds = -1.0;
    std::string stateIn;
    std::string fxpIn;
    std::string program;
    std::string effect;
    std::string mix;
    // Pairs of effect and percentage in the order typed. A repeated --link adds to the list, and
    // when an effect is listed twice the later amount overwrites the earlier one.
    std::vector<std::pair<std::string, std::string>> link;
    std::vector<std::pair<std::string, std::string>> sets;
    std::string stateOut;
    std::string fxpOut;
    bool listPrograms = false;
    bool listParams = false;
    std::string outDir = "out";
    bool outDirGiven = false;
    AudioFileFormat format = AudioFileFormat::FloatWav;
    bool formatGiven = false;
    Batch batch = Batch::None;
    std::vector<std::string> inputs;
    // Set only by the "input output" form. While it is empty, names are built inside outDir.
    std::string output;
};

// Prints the message and returns false, so a function returning bool can write "return fail(...)".
// Callers that return a status or a pointer call it and then return their own failure value.
bool fail(const std::string& message) {
    std::fprintf(stderr, "kravlon-render: %s\n", message.c_str());
    return false;
}

// Splits at the first equals sign, so the value may hold further ones: "a=b=c" gives "a" and
// "b=c". An empty name is refused, but an empty value passes, and it is left to the plug-in to
// take or refuse it.
bool splitAssignment(const std::string& text, std::pair<std::string, std::string>& parts) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        return false;
    }
    parts = {text.substr(0, equals), text.substr(equals + 1)};
    return true;
}

// The whole text as a finite number.
bool parseNumber(const std::string& text, double& number) {
    // strtod leaves `end` at the start when it read nothing, which catches an empty text, and on
    // the first unread character otherwise, which catches "6dB". It also accepts "inf" and "nan"
    // and turns "1e999" into infinity, so the finite check is needed. `number` is overwritten even
    // when the result is false.
    char* end = nullptr;
    number = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0' && std::isfinite(number);
}

// The extension includes its dot, and case is ignored, so "Take.WAV" matches ".wav". A file named
// just ".wav" counts as having no extension.
bool hasExtension(const std::string& path, const char* extension) {
    const std::string actual = std::filesystem::path(path).extension().string();
    return equalIgnoringCase(actual, extension);
}

// The output file's format: --format, else its extension; a conflict or an extension the
// writer cannot honour is refused.
bool outputFormatFor(const std::string& path, Options& options) {
    const bool flacName = hasExtension(path, ".flac");
    if (!flacName && !hasExtension(path, ".wav")) {
        return fail("the output file " + path + " must end in .wav or .flac");
    }
    if (!options.formatGiven) {
        options.format = flacName ? AudioFileFormat::Flac : AudioFileFormat::FloatWav;
        return true;
    }
    // The .wav name fits several formats and .flac just one, so it is enough that both sides agree
    // on being FLAC. With wav16 and "x.wav" both are false and the pair passes; with flac and
    // "x.wav" they differ and it is refused.
    if (flacName != (options.format == AudioFileFormat::Flac)) {
        return fail(std::string("--format ") + audioFileFormatName(options.format) +
                    " does not fit the output file name " + path);
    }
    return true;
}

// Walks the comma-separated items and appends them to options.link. It checks only the shape
// NAME=PERCENT; whether the effect exists and takes the amount is found out in applySettings.
bool parseLink(const std::string& text, Options& options) {
    std::size_t start = 0;
    // The loop still runs when `start` equals the size, so an empty text or a trailing comma, as
    // in "a=10,", yields an empty item and is refused instead of being dropped. For the last item
    // `comma` is npos and the huge count is clipped by substr to the end of the text.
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
    return true;
}

// Parses one option that takes a value; false with a message when the value is bad.
bool parseValueOption(const std::string& arg, const std::string& text, Options& options) {
    double number = 0.0;
    if (arg == "--plugin") {
        options.pluginPath = text;
    } else if (arg == "--rate") {
        int32_t rate = 0;
        if (!parseInteger(text, rate) || rate < kMinDemoRate || rate > kMaxFileRate) {
            return fail("--rate takes a whole number of Hz from " + std::to_string(kMinDemoRate) +
                        " to " + std::to_string(kMaxFileRate) + ", not '" + text + "'");
        }
        options.rate = rate;
        options.rateGiven = true;
    } else if (arg == "--block") {
        int32_t block = 0;
        if (!parseInteger(text, block) || block < 1 || block > kMaxBlock) {
            return fail("--block takes a whole number from 1 to 65536, not '" + text + "'");
        }
        options.block = block;
    } else if (arg == "--tempo") {
        if (!parseNumber(text, number) || number < kMinTempo || number > kMaxTempo) {
            return fail("--tempo takes beats per minute from 1 to 999, not '" + text + "'");
        }
        options.tempo = number;
    } else if (arg == "--tail") {
        if (!parseNumber(text, number) || number < 0.0 || number > kMaxTailSeconds) {
            return fail("--tail takes seconds from 0 to 600, not '" + text + "'");
        }
        options.tailSeconds = number;
    } else if (arg == "--format") {
        if (!parseAudioFileFormat(text, options.format)) {
            return fail("--format takes float, wav16, wav24 or flac, not '" + text + "'");
        }
        options.formatGiven = true;
    } else if (arg == "--state-in") {
        options.stateIn = text;
    } else if (arg == "--state-out") {
        options.stateOut = text;
    } else if (arg == "--fxp-in") {
        options.fxpIn = text;
    } else if (arg == "--fxp-out") {
        options.fxpOut = text;
    } else if (arg == "--program") {
        options.program = text;
    } else if (arg == "--effect") {
        options.effect = text;
    } else if (arg == "--mix") {
        options.mix = text;
    } else if (arg == "--link") {
        return parseLink(text, options);
    } else if (arg == "--set") {
        std::pair<std::string, std::string> parts;
        if (!splitAssignment(text, parts)) {
            return fail("--set takes PARAM=TEXT, not '" + text + "'");
        }
        options.sets.push_back(parts);
    } else if (arg == "--out") {
        options.outDir = text;
        options.outDirGiven = true;
    }
    return true;
}

// This set and the chain in parseValueOption must name the same options. An option listed here
// without a branch there would swallow its value and be ignored without a message, since that
// chain ends in true.
bool takesValue(const std::string& arg) {
    static const std::set<std::string> withValue = {
        "--plugin",   "--rate",      "--block",  "--tempo",   "--tail",    "--format",
        "--state-in", "--state-out", "--fxp-in", "--fxp-out", "--program", "--effect",
        "--mix",      "--link",      "--set",    "--out"};
    return withValue.count(arg) != 0;
}

bool checkCombinations(int argc, Options& options, const std::vector<std::string>& files) {
    if (options.outDirGiven || files.size() <= 1) {
        options.inputs = files;
    } else if (files.size() == 2 && options.batch == Batch::None) {
        options.inputs = {files[0]};
        options.output = files[1];
    } else if (options.batch != Batch::None) {
        return fail("a batch render writes into --out DIR, not into one output file");
    } else {
        return fail("several input files render into a folder: give --out DIR");
    }
    const bool saves = !options.stateOut.empty() || !options.fxpOut.empty();
    if (argc == 1) {
        options.batch = Batch::Programs;
    }
    if (options.batch != Batch::None) {
        if (options.inputs.size() > 1) {
            return fail("--all-programs and --all-effects render one input file at a time");
        }
        if (saves) {
            return fail("--state-out and --fxp-out save one setting, not a batch");
        }
    }
    if (!options.mix.empty() && options.effect.empty()) {
        return fail("--mix needs --effect");
    }
    if (!options.stateIn.empty() && !options.fxpIn.empty()) {
        return fail("give either --state-in or --fxp-in, not both");
    }
    if (options.rateGiven && !options.inputs.empty()) {
        return fail("--rate sets the demo signal's rate; an input file renders at its own");
    }
    // A stream takes any format; a file's name tells its format.
    if (!options.output.empty() && !isStreamPath(options.output) &&
        !outputFormatFor(options.output, options)) {
        return false;
    }
    if (std::count(options.inputs.begin(), options.inputs.end(), "-") > 1) {
        return fail("standard input (-) can be read only once");
    }
    for (const std::string& input : options.inputs) {
        if (!options.output.empty() && input != "-" &&
            std::filesystem::path(input).lexically_normal() ==
                std::filesystem::path(options.output).lexically_normal()) {
            return fail("the output file " + options.output + " is the input file");
        }
    }
    return true;
}

// The options a format has no place for, refused before anything is loaded. The format is
// the one the plug-in path names (host/plugin_loader.h).
bool fitsFormat(const Options& options) {
    const std::string path =
        options.pluginPath.empty() ? vsthost::defaultPluginPath() : options.pluginPath;
    const PluginFormat format = hostformats::formatOfPath(path);
    if (format == PluginFormat::Lv2 && (!options.stateIn.empty() || !options.fxpIn.empty())) {
        return fail(std::string(options.stateIn.empty() ? "--fxp-in" : "--state-in") +
                    " loads a state chunk alone, and an LV2 plug-in goes on hearing its ports, "
                    "which a chunk does not set: load it through the VST 2 module or the VST 3 "
                    "bundle");
    }
    if (format != PluginFormat::Vst2 && !options.fxpOut.empty()) {
        return fail(std::string("--fxp-out writes a VST 2 program file, whose header only the "
                                "VST 2 module gives; through the ") +
                    pluginFormatName(format) + " plug-in, save its state with --state-out");
    }
    return true;
}

// Goes through the arguments once, from left to right. For a single-valued option given twice the
// last one wins, as it does between --all-programs and --all-effects, while --link and --set add
// up.
bool parseOptions(int argc, char** argv, Options& options) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Help ends the program on the spot with status 0, so whatever follows it is not looked
        // at, though a bad option before it still fails first.
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (takesValue(arg)) {
            if (i + 1 >= argc) {
                return fail(arg + " needs a value");
            }
            // The next argument is taken as the value whatever it looks like, which lets a value
            // begin with a dash. The increment makes the loop skip it.
            if (!parseValueOption(arg, argv[++i], options)) {
                return false;
            }
        } else if (arg == "--all-programs") {
            options.batch = Batch::Programs;
        } else if (arg == "--all-effects") {
            options.batch = Batch::Effects;
        } else if (arg == "--list-programs") {
            options.listPrograms = true;
        } else if (arg == "--list-params") {
            options.listParams = true;
        } else if (arg == "--") {
            // Everything after "--" is a file name, even if it begins with a dash. A lone "-" is a
            // file name as well, because the option test below asks for more than one character.
            files.insert(files.end(), argv + i + 1, argv + argc);
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return fail("unknown option " + arg + " (--help lists them)");
        } else {
            files.push_back(arg);
        }
    }
    return checkCombinations(argc, options, files);
}

// What the settings load before anything else: a state chunk or a program file's chunk.
struct LoadedPreset {
    // The file the chunk came from, used in messages. Empty means no preset was asked for, and
    // applySettings then skips the chunk.
    std::string source;
    std::vector<uint8_t> chunk;
    // Passed to setChunk to say which kind of chunk this is: true for the program chunk of an .fxp
    // file, false for the whole state that --state-in reads. It mirrors the argument of getChunk
    // in saveSettings.
    bool isProgram = false;
};

// One plug-in module and what every instance made from it loads first.
struct Session {
    std::unique_ptr<PluginModule> module;
    // Filled once by loadPreset and then applied to each new instance, so the file is read a
    // single time however many renders follow.
    LoadedPreset preset;
};

// What only the VST 2 module gives: its record (program files), or null for another format.
vsthost::PluginInstance* vst2Instance(HostedPlugin& plugin) {
    return plugin.format() == PluginFormat::Vst2
               ? &static_cast<vsthost::HostedVst2&>(plugin).instance()
               : nullptr;
}

std::unique_ptr<HostedPlugin> openInstance(Session& session, double sampleRate,
                                           const Options& options) {
    std::string error;
    std::unique_ptr<HostedPlugin> plugin =
        session.module->instantiate(sampleRate, options.block, error);
    if (plugin == nullptr) {
        fail(error);
    }
    return plugin;
}

// A parameter's values at both ends of its range as its display shows them, read on an
// instance kept for this, so that moving the parameter there and back leaves no trace in what
// is rendered or saved.
struct DisplayRange {
    std::string low;
    std::string high;
    std::string label;
};

DisplayRange displayRange(HostedPlugin& ranges, int32_t index) {
    DisplayRange range;
    range.low = ranges.parameterTextAt(index, 0.0);
    range.high = ranges.parameterTextAt(index, 1.0);
    range.label = ranges.parameterLabel(index);
    return range;
}

// What a parameter takes, for a message: "0 to 15 or an entry's name", "-24.0 to 12.0 dB".
std::string allowedValues(HostedPlugin& ranges, int32_t index) {
    const int32_t entries = choiceCount(ranges, index);
    if (entries > 0) {
        return "0 to " + std::to_string(entries - 1) + " or an entry's name";
    }
    const DisplayRange range = displayRange(ranges, index);
    return range.low + " to " + range.high + (range.label.empty() ? "" : " " + range.label);
}

// True when `text` is a number outside the range the parameter's display shows.
bool outsideDisplayRange(HostedPlugin& ranges, int32_t index, const std::string& text) {
    double number = 0.0;
    double low = 0.0;
    double high = 0.0;
    const DisplayRange range = displayRange(ranges, index);
    return parseNumber(text, number) && parseNumber(range.low, low) &&
           parseNumber(range.high, high) &&
           (number < std::min(low, high) || number > std::max(low, high));
}

// Sets a parameter from a text as a user types it. With `ranges`, a value out of the
// parameter's range is refused with the range in the message; without it (an instance set up
// with texts already checked) the plug-in takes the text as it is.
bool setParameterText(HostedPlugin& plugin, HostedPlugin* ranges, const std::string& name,
                      const std::string& text) {
    const int32_t index = findParameter(plugin, name);
    if (index < 0) {
        return fail("no parameter named '" + name + "' (--list-params lists them)");
    }
    auto refuse = [&] {
        return fail(
            "parameter '" + plugin.parameterName(index) + "' takes " +
            (ranges != nullptr ? allowedValues(*ranges, index) : std::string("other values")) +
            ", not '" + text + "'");
    };
    if (choiceCount(plugin, index) > 0) {
        return setChoice(plugin, index, text) || refuse();
    }
    if (ranges != nullptr && outsideDisplayRange(*ranges, index, text)) {
        return refuse();
    }
    return plugin.setParameterFromText(index, text) || refuse();
}

// The effect names, as the choices of the parameter "Effect" show them.
std::vector<std::string> effectNames(HostedPlugin& plugin) {
    std::vector<std::string> names;
    const int32_t index = findParameter(plugin, "Effect");
    const ParameterEntries entries =
        index >= 0 ? plugin.parameterEntries(index) : ParameterEntries{};
    for (int32_t entry = 0; entry < entries.count; ++entry) {
        names.push_back(plugin.parameterTextAt(index, entryValue(entries, entries.first + entry)));
    }
    return names;
}

// A program file's chunk goes to a VST 2 plug-in as a program, as VST 2 hosts load it; every
// other format takes it as its state, which is the same chunk.
bool loadChunk(HostedPlugin& plugin, const LoadedPreset& preset) {
    vsthost::PluginInstance* vst2 = vst2Instance(plugin);
    if (vst2 != nullptr && preset.isProgram) {
        return vst2->setChunk(preset.chunk, true) != 0;
    }
    return plugin.loadState(preset.chunk);
}

// `ranges` as for setParameterText.
bool applySettings(HostedPlugin& plugin, HostedPlugin* ranges, const LoadedPreset& preset,
                   const Options& options) {
    if (!preset.source.empty() && !loadChunk(plugin, preset)) {
        return fail("the plug-in refused the state in " + preset.source);
    }
    if (!options.program.empty()) {
        const int32_t program = findProgram(plugin, options.program);
        if (program < 0) {
            return fail("no program '" + options.program + "': programs are 0 to " +
                        std::to_string(plugin.programCount() - 1) +
                        " or a name (--list-programs lists them)");
        }
        if (!plugin.setProgram(program)) {
            return fail("the plug-in refused the program '" + plugin.programName(program) + "'");
        }
    }
    if (!options.effect.empty()) {
        if (!setParameterText(plugin, ranges, "Mode", "Single") ||
            !setParameterText(plugin, ranges, "Effect", options.effect)) {
            return false;
        }
        if (!options.mix.empty() && !setParameterText(plugin, ranges, "Mix", options.mix)) {
            return false;
        }
    }
    if (!options.link.empty()) {
        if (!setParameterText(plugin, ranges, "Mode", "Link")) {
            return false;
        }
        // Only the listed effects run: every other amount goes to zero.
        const std::vector<std::string> names = effectNames(plugin);
        for (const std::string& name : names) {
            if (!setParameterText(plugin, ranges, name, "0")) {
                return false;
            }
        }
        for (const auto& [name, percent] : options.link) {
            int32_t number = 0;
            const bool byNumber = parseInteger(name, number) && number >= 0 &&
                                  number < static_cast<int32_t>(names.size());
            if (!setParameterText(plugin, ranges, byNumber ? names[number] : name, percent)) {
                return false;
            }
        }
    }
    for (const auto& [name, text] : options.sets) {
        if (!setParameterText(plugin, ranges, name, text)) {
            return false;
        }
    }
    return true;
}

bool loadPreset(Session& session, HostedPlugin& probe, const Options& options) {
    std::string error;
    LoadedPreset& preset = session.preset;
    if (!options.stateIn.empty()) {
        if (!readWholeFile(options.stateIn, kMaxStateBytes, preset.chunk, error)) {
            return fail(error);
        }
        preset.source = options.stateIn;
        preset.isProgram = false;
    } else if (!options.fxpIn.empty()) {
        ProgramFile program;
        if (!vsthost::readProgramFile(options.fxpIn, program, error)) {
            return fail(error);
        }
        // Only a VST 2 plug-in tells its id; another format's refuses a chunk not its own.
        vsthost::PluginInstance* vst2 = vst2Instance(probe);
        const int32_t id = vst2 != nullptr ? vst2->effect()->uniqueID : program.pluginId;
        if (program.pluginId != id) {
            return fail(options.fxpIn + " is a program of the plug-in " +
                        vsthost::pluginIdText(program.pluginId) + ", not of " + vst2->effectName() +
                        " (" + vsthost::pluginIdText(id) + "); nothing was loaded");
        }
        preset.source = options.fxpIn;
        preset.chunk = std::move(program.chunk);
        preset.isProgram = true;
    }
    return true;
}

bool saveSettings(HostedPlugin& plugin, const Options& options) {
    std::string error;
    if (!options.stateOut.empty()) {
        const std::vector<uint8_t> chunk = plugin.saveState();
        if (chunk.empty()) {
            return fail("the plug-in gave no state to save");
        }
        if (!writeBytesAtomically(options.stateOut, chunk, error)) {
            return fail(error);
        }
    }
    vsthost::PluginInstance* vst2 = vst2Instance(plugin);
    if (!options.fxpOut.empty() && vst2 != nullptr) {
        ProgramFile program;
        program.pluginId = vst2->effect()->uniqueID;
        program.pluginVersion = vst2->effect()->version;
        program.parameterCount = vst2->numParams();
        program.name = vst2->currentProgramName();
        program.chunk = vst2->getChunk(true);
        if (program.chunk.empty()) {
            return fail("the plug-in gave no program chunk to save");
        }
        if (!vsthost::writeProgramFile(options.fxpOut, program, error)) {
            return fail(error);
        }
    }
    return true;
}

void listPrograms(HostedPlugin& plugin) {
    std::printf("program\tname\n");
    for (int32_t program = 0; program < plugin.programCount(); ++program) {
        std::printf("%d\t%s\n", program, plugin.programName(program).c_str());
    }
}

// Each parameter's texts: its value's and those at both ends of its range.
void listParameters(HostedPlugin& plugin) {
    std::printf("index\tname\ttext\tlabel\tmin\tmax\n");
    for (int32_t index = 0; index < plugin.parameterCount(); ++index) {
        const std::string text = plugin.parameterText(index);
        const DisplayRange range = displayRange(plugin, index);
        std::printf("%d\t%s\t%s\t%s\t%s\t%s\n", index, plugin.parameterName(index).c_str(),
                    text.c_str(), range.label.c_str(), range.low.c_str(), range.high.c_str());
    }
}

int32_t tailFrames(HostedPlugin& plugin, const Options& options, double rate) {
    if (options.tailSeconds >= 0.0) {
        return static_cast<int32_t>(std::lround(options.tailSeconds * rate));
    }
    const int64_t tail = plugin.tailFrames();
    const auto limit = static_cast<int64_t>(kMaxDefaultTailSeconds * rate);
    return static_cast<int32_t>(tail < 0 ? 0 : (tail > limit ? limit : tail));
}

// One input, opened once: a file or stream read block by block, or the demo signal.
class Input {
public:
    bool openFile(const std::string& path) {
        std::string error;
        reader_ = std::make_unique<AudioReader>();
        name_ = path == "-" ? "standard input" : path;
        if (reader_->open(path, error)) {
            return true;
        }
        // A wait cut short by a stop signal needs no message of its own.
        return stopSignal() == 0 && fail(error);
    }
    void useDemo(double rate) {
        demo_ = makeDemoSignal(rate);
        name_ = "demo signal";
    }

    const std::string& name() const { return name_; }
    double sampleRate() const { return reader_ ? reader_->sampleRate() : demo_.sampleRate; }
    // 0 when unknown.
    std::size_t announcedFrames() const {
        return reader_ ? reader_->announcedFrames() : demo_.frames();
    }
    bool seekable() const { return !reader_ || reader_->seekable(); }

    std::size_t read(float* left, float* right, std::size_t frames) {
        if (reader_) {
            return reader_->read(left, right, frames);
        }
        return readHeld(demo_, position_, left, right, frames);
    }
    // False with a message when reading failed on the way.
    bool readWell() const { return !reader_ || reader_->error().empty() || fail(reader_->error()); }
    bool rewind() {
        position_ = 0;
        std::string error;
        return !reader_ || reader_->rewind(error) || fail(error);
    }

private:
    std::string name_;
    std::unique_ptr<AudioReader> reader_;
    StereoAudio demo_;
    std::size_t position_ = 0;
};

enum class Outcome { Done, Failed, Stopped };

// The figures of one written file.
struct RenderSummary {
    LevelMeter levels;
    double sampleRate = 0.0;
    double seconds = 0.0;
};

// Writes `input` through `process` (null: unprocessed) into `path` and sums its levels. The
// file is in place only when this returns Done.
Outcome writeRender(Input& input, const std::string& path, const Options& options,
                    const std::function<RenderEnd(const RenderStream&)>& process,
                    RenderSummary& summary) {
    const auto start = std::chrono::steady_clock::now();
    AudioWriter writer;
    std::string error;
    if (!writer.open(path, input.sampleRate(), options.format, error)) {
        fail(error);
        return Outcome::Failed;
    }
    summary = RenderSummary{};
    summary.sampleRate = input.sampleRate();
    RenderStream stream;
    stream.read = [&](float* left, float* right, std::size_t frames) {
        return input.read(left, right, frames);
    };
    stream.write = [&](const float* left, const float* right, const float* dryLeft,
                       const float* dryRight, std::size_t frames) {
        summary.levels.add(left, right, dryLeft, dryRight, frames);
        return writer.write(left, right, frames, error);
    };
    RenderEnd end = RenderEnd::Complete;
    if (process) {
        end = process(stream);
    } else {
        std::vector<float> left(static_cast<std::size_t>(options.block));
        std::vector<float> right(left.size());
        for (;;) {
            const std::size_t frames = stream.read(left.data(), right.data(), left.size());
            if (!stream.write(left.data(), right.data(), left.data(), right.data(), frames)) {
                end = RenderEnd::WriteFailed;
                break;
            }
            if (stopSignal() != 0) {
                end = RenderEnd::Stopped;
                break;
            }
            if (frames < left.size()) {
                break;
            }
        }
    }
    if (end == RenderEnd::Stopped || stopSignal() != 0) {
        return Outcome::Stopped;
    }
    if (end == RenderEnd::WriteFailed) {
        fail(error);
        return Outcome::Failed;
    }
    if (end == RenderEnd::Refused) {
        fail("the plug-in refused to start processing at " +
             std::to_string(static_cast<long>(input.sampleRate())) + " Hz");
        return Outcome::Failed;
    }
    if (!input.readWell()) {
        return Outcome::Failed;
    }
    if (!writer.finish(error)) {
        if (stopSignal() != 0) {
            return Outcome::Stopped;
        }
        fail(error);
        return Outcome::Failed;
    }
    summary.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return Outcome::Done;
}

// Renders `input` through a fresh instance set up with `options` into `path`.
Outcome renderOne(Session& session, const Options& options, Input& input, const std::string& path,
                  ProgressBar& bar, std::size_t step, const std::string& label,
                  RenderSummary& summary) {
    std::unique_ptr<HostedPlugin> plugin = openInstance(session, input.sampleRate(), options);
    if (plugin == nullptr || !applySettings(*plugin, nullptr, session.preset, options)) {
        return Outcome::Failed;
    }
    RenderSettings settings;
    settings.blockSize = options.block;
    settings.tailFrames = tailFrames(*plugin, options, input.sampleRate());
    settings.tempo = options.tempo;
    const std::size_t total =
        input.announcedFrames() + static_cast<std::size_t>(settings.tailFrames);
    settings.progress = [&](std::size_t done) { bar.update(step, done, total, label); };
    return writeRender(
        input, path, options,
        [&](const RenderStream& stream) {
            return renderThrough(*plugin, input.sampleRate(), stream, settings);
        },
        summary);
}

// Turns a program or effect name into part of a file name: "Hot/Cold 2" becomes "Hot-Cold-2". It
// works byte by byte, so a letter of two bytes in UTF-8 becomes two dashes. Different names can
// end up equal, and the number that runBatch puts in front keeps the files apart.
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
    // Pads to two digits so that files sort in order: 3 gives "03". Larger numbers are not cut, so
    // 100 stays "100".
    std::snprintf(buffer, sizeof(buffer), "%02d", number);
    return buffer;
}

double lengthSeconds(const RenderSummary& summary) {
    return static_cast<double>(summary.levels.frames()) / summary.sampleRate;
}

void printSource(const std::string& name, const RenderSummary& dry, const std::string& detail) {
    std::printf("%s: %.0f Hz, %.2f s%s%s\n", name.c_str(), dry.sampleRate, lengthSeconds(dry),
                detail.empty() ? "" : ", ", detail.c_str());
}

void printTableHeader(const char* what) {
    std::printf("%3s  %-22s %10s %10s %14s %8s %10s\n", "#", what, "peak dBFS", "RMS dBFS",
                "diff to dry dB", "time s", "x realtime");
}

void printTableRow(const std::string& number, const std::string& name, const RenderSummary& summary,
                   bool timed) {
    const LevelMeter& levels = summary.levels;
    std::printf("%3s  %-22s %10.2f %10.2f %14.2f", number.c_str(), name.c_str(), levels.peakDbfs(),
                levels.rmsDbfs(), levels.differenceDb());
    if (timed && summary.seconds > 0.0) {
        std::printf(" %8.2f %10.1f\n", summary.seconds, lengthSeconds(summary) / summary.seconds);
    } else {
        std::printf(" %8s %10s\n", "-", "-");
    }
    std::fflush(stdout);
}

// One line for a rendered file: where it went, its rate and length, levels and speed. On
// standard error when the render itself goes to standard output.
void printFileSummary(const std::string& path, const RenderSummary& summary) {
    const double seconds = lengthSeconds(summary);
    const double speed = summary.seconds > 0.0 ? seconds / summary.seconds : 0.0;
    const LevelMeter& levels = summary.levels;
    std::FILE* report = path == "-" ? stderr : stdout;
    std::fprintf(report,
                 "%s: %.0f Hz, %.2f s, peak %.2f dBFS, RMS %.2f dBFS, %.2f dB diff to dry, "
                 "%.2f s, %.1fx real time\n",
                 path == "-" ? "standard output" : path.c_str(), summary.sampleRate, seconds,
                 levels.peakDbfs(), levels.rmsDbfs(), levels.differenceDb(), summary.seconds,
                 speed);
    std::fflush(report);
}

Outcome runBatch(Session& session, const Options& options, Input& dry) {
    // A first instance tells how many programs or effects there are and their names.
    std::vector<std::string> names;
    {
        std::unique_ptr<HostedPlugin> probe = openInstance(session, kSettingsRate, options);
        if (probe == nullptr) {
            return Outcome::Failed;
        }
        if (options.batch == Batch::Programs) {
            for (int32_t program = 0; program < probe->programCount(); ++program) {
                names.push_back(probe->programName(program));
            }
        } else {
            names = effectNames(*probe);
        }
    }
    const std::string extension = audioFileExtension(options.format);
    RenderSummary drySummary;
    const Outcome copied =
        writeRender(dry, options.outDir + "/dry" + extension, options, nullptr, drySummary);
    if (copied != Outcome::Done) {
        return copied;
    }
    const bool programs = options.batch == Batch::Programs;
    printSource(dry.name(), drySummary,
                std::to_string(names.size()) + (programs ? " programs" : " effects"));
    printTableHeader(programs ? "program" : "effect");
    printTableRow("", "dry", drySummary, false);
    ProgressBar bar(names.size());
    for (int32_t number = 0; number < static_cast<int32_t>(names.size()); ++number) {
        Options single = options;
        if (programs) {
            single.program = std::to_string(number);
        } else {
            single.effect = std::to_string(number);
            single.mix = "100";
        }
        const std::string file = options.outDir + "/" + (programs ? "" : "effect-") +
                                 twoDigits(number) + "-" + fileSafe(names[number]) + extension;
        RenderSummary wet;
        if (!dry.rewind()) {
            return Outcome::Failed;
        }
        const Outcome rendered = renderOne(session, single, dry, file, bar,
                                           static_cast<std::size_t>(number), names[number], wet);
        if (rendered != Outcome::Done) {
            return rendered;
        }
        bar.clear();
        printTableRow(std::to_string(number), names[number], wet, true);
    }
    return Outcome::Done;
}

// What an output path is written as: a stream ("-", a FIFO, a device) or a file in place.
bool isStreamOutput(const std::string& path) { return isStreamPath(path); }

// Where each render goes: the output named on the command line, or <out>/<stem>-render.<ext>.
bool outputPaths(const Options& options, std::vector<std::string>& paths) {
    const std::string extension = audioFileExtension(options.format);
    if (!options.output.empty()) {
        paths = {options.output};
        return true;
    }
    if (options.inputs.empty()) {
        paths = {options.outDir + "/render" + extension};
        return true;
    }
    std::set<std::string> taken;
    for (const std::string& input : options.inputs) {
        const std::string stem =
            input == "-" ? std::string("stdin") : std::filesystem::path(input).stem().string();
        const std::string path = options.outDir + "/" + stem + "-render" + extension;
        if (!taken.insert(path).second) {
            return fail("two inputs would both render into " + path);
        }
        paths.push_back(path);
    }
    return true;
}

// A file named on the command line goes into a folder that exists: only --out DIR is created.
bool folderExists(const std::string& path, const char* what) {
    if (path == "-" || isStreamOutput(path)) {
        return true;
    }
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    if (folder.empty() || std::filesystem::is_directory(folder, error)) {
        return true;
    }
    return fail("the folder " + folder.string() + " for " + what + " " + path +
                " does not exist (only --out DIR is created)");
}

// Checked before anything is written: output folders, and no output that is an input.
bool checkOutputs(const Options& options, const std::vector<std::string>& outputs) {
    if (!folderExists(options.stateOut, "--state-out") ||
        !folderExists(options.fxpOut, "--fxp-out") ||
        (!options.output.empty() && !folderExists(options.output, "the output"))) {
        return false;
    }
    for (const std::string& output : outputs) {
        for (const std::string& input : options.inputs) {
            std::error_code error;
            if (input != "-" && output != "-" &&
                std::filesystem::equivalent(input, output, error)) {
                return fail("the output file " + output + " is the input file " + input);
            }
        }
    }
    return true;
}

// Every input is opened once, before the first render, so a typo in the last name costs
// nothing and a pipe is read only by its render.
bool openInputs(const Options& options, std::vector<Input>& inputs) {
    inputs.resize(options.inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (!inputs[i].openFile(options.inputs[i])) {
            return false;
        }
        if (options.batch != Batch::None && !inputs[i].seekable()) {
            return fail("a batch renders its input once per program or effect: " +
                        inputs[i].name() + " is a stream; give a file");
        }
    }
    return true;
}

Outcome runFiles(Session& session, const Options& options, std::vector<Input>& inputs,
                 const std::vector<std::string>& outputs) {
    ProgressBar bar(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        RenderSummary summary;
        const Outcome rendered =
            renderOne(session, options, inputs[i], outputs[i], bar, i, inputs[i].name(), summary);
        if (rendered != Outcome::Done) {
            return rendered;
        }
        bar.clear();
        printFileSummary(outputs[i], summary);
    }
    return Outcome::Done;
}

// Raises the limit of open files to what the system allows, so that a long list of inputs can
// be held open at once.
void allowManyOpenFiles() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// The exit status: 0 when every output is in place, else 1, or the end by the signal that
// stopped the tool (a failure caused by the stop, such as a wait for a FIFO cut short, counts
// as the stop).
int finish(Outcome outcome) {
    if (outcome == Outcome::Done) {
        return 0;
    }
    const int signal = stopSignal();
    if (signal == 0) {
        return kRunError;
    }
    std::fflush(stdout);
    std::fprintf(stderr,
                 "kravlon-render: stopped by signal %d (%s): the render in progress was not put "
                 "in place, and a file it would have replaced is unchanged\n",
                 signal, strsignal(signal));
    endBySignal(signal);
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options) || !fitsFormat(options)) {
        return kUsageError;
    }
    installStopHandlers();
    // A reader that went away is a failed write, not a silent end.
    std::signal(SIGPIPE, SIG_IGN);
    allowManyOpenFiles();
    Session session;
    std::string path =
        options.pluginPath.empty() ? vsthost::defaultPluginPath() : options.pluginPath;
    // A bare file name means the file here, not a library on the loader's search path.
    if (path.find('/') == std::string::npos) {
        path = "./" + path;
    }
    std::string error;
    session.module = hostformats::loadModule(path, error);
    if (session.module == nullptr) {
        fail(error);
        return finish(Outcome::Failed);
    }
    std::vector<std::string> outputs;
    std::vector<Input> inputs;
    if ((options.batch == Batch::None && !outputPaths(options, outputs)) ||
        !checkOutputs(options, outputs) || !openInputs(options, inputs)) {
        return finish(Outcome::Failed);
    }
    // One instance takes every setting first: a bad name or text fails here, before any file
    // is written. It also answers the lists and saves the settings. Another one reads the
    // parameters' ranges.
    {
        std::unique_ptr<HostedPlugin> probe = openInstance(session, kSettingsRate, options);
        std::unique_ptr<HostedPlugin> ranges = openInstance(session, kSettingsRate, options);
        if (probe == nullptr || ranges == nullptr || !loadPreset(session, *probe, options) ||
            !applySettings(*probe, ranges.get(), session.preset, options) ||
            !saveSettings(*probe, options)) {
            return finish(Outcome::Failed);
        }
        if (options.listPrograms) {
            listPrograms(*probe);
        }
        if (options.listParams) {
            listParameters(*probe);
        }
    }
    const bool savesOrLists = !options.stateOut.empty() || !options.fxpOut.empty() ||
                              options.listPrograms || options.listParams;
    if (options.batch == Batch::None && options.inputs.empty() && savesOrLists) {
        return 0;
    }
    if (inputs.empty()) {
        inputs.resize(1);
        inputs[0].useDemo(options.rate);
    }
    if (options.batch != Batch::None || options.output.empty()) {
        std::error_code error;
        std::filesystem::create_directories(options.outDir, error);
        if (error) {
            fail("cannot create " + options.outDir + ": " + error.message());
            return finish(Outcome::Failed);
        }
    }
    return finish(options.batch == Batch::None ? runFiles(session, options, inputs, outputs)
                                               : runBatch(session, options, inputs[0]));
}
