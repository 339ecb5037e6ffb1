// kravlon-render: renders audio through the plug-in as a host plays it.
//
//   kravlon-render                                every factory program on the demo signal
//   kravlon-render --all-effects                  every effect alone at mix 100
//   kravlon-render [options] in [out]             one file, into out or into --out DIR
//   kravlon-render [options] --out DIR in...      several files, each into DIR
//
// Settings are applied in this order: --state-in or --fxp-in, --program, --effect/--mix,
// --link, then each --set. Everything a command line names (files, programs, parameters,
// texts, the plug-in) is checked before anything is rendered or written.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/atomic_file.h"
#include "host/audio_file.h"
#include "host/audio_levels.h"
#include "host/demo_signal.h"
#include "host/offline_render.h"
#include "host/parameter_lookup.h"
#include "host/plugin_instance.h"
#include "host/plugin_library.h"
#include "host/plugin_path.h"
#include "host/program_file.h"
#include "host/progress_bar.h"
#include "host/test_host.h"

using namespace vsthost;

namespace {

// Status 2 is returned when parseOptions refuses the command line; anything that goes wrong after
// that, from loading the plug-in to writing a file, ends in status 1. The usage text promises this
// split to scripts.
constexpr int kUsageError = 2;
constexpr int kRunError = 1;

constexpr int32_t kDefaultBlock = 512;
// The messages in parseValueOption spell out the limits of --block, --tempo and --tail as plain
// text, so a changed constant needs its message changed too.
constexpr int32_t kMaxBlock = 65536;
// The plug-in's own tail is cut to this when rendering; --tail may ask for up to kMaxTail.
constexpr double kMaxDefaultTailSeconds = 10.0;
constexpr double kMaxTailSeconds = 600.0;
constexpr double kMinTempo = 1.0;
constexpr double kMaxTempo = 999.0;
// State files are refused beyond this size; a state chunk is a few kilobytes.
constexpr std::size_t kMaxStateBytes = std::size_t{16} << 20;

const char* const kUsage =
    "usage: kravlon-render [options] [input [output]]\n"
    "       kravlon-render [options] --out DIR input...\n"
    "  with no arguments: renders the demo through every factory program into out/\n"
    "  Input files may be WAV, WAV64, FLAC, AIFF, Ogg Vorbis, CAF or any other format\n"
    "  libsndfile reads, mono or stereo; each renders at its own sample rate.\n"
    "\n"
    "Plug-in and processing:\n"
    "  --plugin PATH          the plug-in module (default: $KRAVLON_PLUGIN, else the build's,\n"
    "                         else the installed one)\n"
    "  --rate HZ              sample rate of the demo signal (default 44100)\n"
    "  --block N              block size (default 512)\n"
    "  --tempo BPM            a transport playing from beat 0 at this tempo (default: stopped)\n"
    "  --tail SECONDS         silence rendered after the input (default: the plug-in's tail)\n"
    "Settings (applied in this order):\n"
    "  --state-in FILE        load a state chunk saved with --state-out\n"
    "  --fxp-in FILE          load a VST 2 program file (.fxp) of this plug-in\n"
    "  --program N|NAME       select a factory program\n"
    "  --effect N|NAME        run one effect (\"Single\" mode) ...\n"
    "  --mix PERCENT          ... at this amount\n"
    "  --link NAME=PERCENT,...  run these effects in series (\"Link\" mode)\n"
    "  --set PARAM=TEXT       set a parameter by name or index from a text, e.g. output=-6\n"
    "Saving and listing (without an input file these render nothing):\n"
    "  --state-out FILE       save the resulting state chunk\n"
    "  --fxp-out FILE         save the resulting settings as a VST 2 program file (.fxp)\n"
    "  --list-programs        print the factory programs\n"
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
        // The rate is parsed as an integer first, so "44100.5" is refused rather than rounded, and
        // stored as a double because the audio code works with one.
        int32_t rate = 0;
        if (!parseInteger(text, rate) || rate < kMinFileRate || rate > kMaxFileRate) {
            return fail("--rate takes a whole number of Hz from 1000 to 768000, not '" + text +
                        "'");
        }
        options.rate = rate;
        options.rateGiven = true;
    } else if (arg == "--block") {
        int32_t block = 0;
        if (!parseInteger(text, block) || block < 1 || block > kMaxBlock) {
            return fail("--block must be a whole number from 1 to 65536, not '" + text + "'");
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

// Sorts the file names into inputs and output, then refuses options that contradict each other. It
// needs the complete command line, so parseOptions calls it last; the meaning of a second file
// name depends on whether --out or a batch option appears anywhere.
bool checkCombinations(int argc, Options& options, const std::vector<std::string>& files) {
    // With --out every name is an input, even when there are two. Without it, up to one name is an
    // input, and exactly two outside a batch are input and output.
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
    // Only a completely bare command line turns into the program batch. Something like "--block
    // 256" alone keeps Batch::None and renders the demo signal once, into out/render.wav.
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
    // This may also set options.format from the file name, so it must run before
    // audioFileExtension or a writer uses the format.
    if (!options.output.empty() && !outputFormatFor(options.output, options)) {
        return false;
    }
    // Paths are normalized as text before they are compared, so "a.wav" and "./a.wav" count as the
    // same file and the input is not overwritten by its own render.
    for (const std::string& input : options.inputs) {
        if (!options.output.empty() &&
            std::filesystem::path(input).lexically_normal() ==
                std::filesystem::path(options.output).lexically_normal()) {
            return fail("the output file " + options.output + " is the input file");
        }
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

// One plug-in module and the host that loads instances from it.
struct Session {
    // A pointer because main creates the session before the path is known. Instances are built
    // from the library's entry point and the address of `host`, so the session has to outlive
    // every one of them; they are locals of the functions that receive it.
    std::unique_ptr<PluginLibrary> library;
    TestHost host;
    // Filled once by loadPreset and then applied to each new instance, so the file is read a
    // single time however many renders follow.
    LoadedPreset preset;
};

// Creates an instance and opens it, or prints why not and returns null. The checks run from the
// record's existence to its magic to its channel counts, because each reads something the one
// before has vouched for.
std::unique_ptr<PluginInstance> openInstance(Session& session) {
    auto plugin = std::make_unique<PluginInstance>(session.library->entry(), &session.host);
    if (!plugin->valid()) {
        fail(session.library->path() + ": VSTPluginMain returned no effect record");
        return nullptr;
    }
    if (plugin->effect()->magic != vst2::kEffectMagic) {
        fail(session.library->path() + " is not a VST 2 plug-in: its record lacks the magic");
        return nullptr;
    }
    // No inputs at all is accepted, so a plug-in that only generates sound can run, but there must
    // be one or two outputs to fill the result.
    if (plugin->numInputs() < 0 || plugin->numInputs() > 2 || plugin->numOutputs() < 1 ||
        plugin->numOutputs() > 2) {
        fail(session.library->path() + " has " + std::to_string(plugin->numInputs()) +
             " inputs and " + std::to_string(plugin->numOutputs()) +
             " outputs; only mono and stereo plug-ins can be rendered");
        return nullptr;
    }
    plugin->open();
    return plugin;
}

// Sets a parameter from the text a user typed. A parameter with choices tries the text as a choice
// first; if that does not match, or there are no choices, the plug-in parses the text itself and a
// return of zero means it refused.
bool setParameterText(PluginInstance& plugin, const std::string& name, const std::string& text) {
    const int32_t index = findParameter(plugin, name);
    if (index < 0) {
        return fail("no parameter named '" + name + "' (--list-params lists them)");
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
    // The names are read by moving the live parameter through its choices, so its value is saved
    // here and put back afterwards. Without that, listing the names would leave the last effect
    // selected.
    const float previous = plugin.getParameter(index);
    for (int32_t entry = 0; entry < count; ++entry) {
        // Choices lie evenly from 0 to 1: with 16 entries, entry 3 is at 3/15 = 0.2 and entry 15
        // at 1. A single entry would divide by zero, so it uses 0.
        plugin.setParameter(index, count > 1 ? static_cast<float>(entry) / (count - 1) : 0.0f);
        names.push_back(plugin.parameterDisplay(index));
    }
    plugin.setParameter(index, previous);
    return names;
}

// Runs on the checking instance in main and again on every instance that renders, so both see the
// same settings. Each step overrides what the ones before it set. On failure the earlier steps
// stay applied, and the callers discard the instance.
bool applySettings(PluginInstance& plugin, const LoadedPreset& preset, const Options& options) {
    if (!preset.source.empty() && plugin.setChunk(preset.chunk, preset.isProgram) == 0) {
        return fail("the plug-in refused the state in " + preset.source);
    }
    // The program comes after the chunk because it is chosen on top of the loaded state, and
    // before the single settings because selecting it later would replace them.
    if (!options.program.empty()) {
        const int32_t program = findProgram(plugin, options.program);
        if (program < 0) {
            return fail("no program '" + options.program + "' (--list-programs lists them)");
        }
        plugin.setProgram(program);
    }
    if (!options.effect.empty()) {
        // The mode is switched along with the effect, since the program or state loaded before may
        // have left the plug-in in another mode. Without --mix the amount stays as that program or
        // state set it.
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
        const std::vector<std::string> names = effectNames(plugin);
        // The names shown by "Effect" are used here as parameter names, so each effect needs an
        // amount parameter of the same name; a missing one ends the run with a message.
        for (const std::string& name : names) {
            if (!setParameterText(plugin, name, "0")) {
                return false;
            }
        }
        for (const auto& [name, percent] : options.link) {
            int32_t number = 0;
            // A number from 0 up to the count of effects is translated into the effect's name.
            // Passed on as it is, "3=50" could be taken for the parameter with index 3, because
            // parameters can be named by index too. Anything else is looked up as a parameter
            // name.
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

// Reads the file of --state-in or --fxp-in into session.preset; with neither it succeeds and
// leaves the preset empty. The probe is needed for its ID, so an instance must be open, and this
// must come before applySettings, which uses the result.
bool loadPreset(Session& session, PluginInstance& probe, const Options& options) {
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
        if (!readProgramFile(options.fxpIn, program, error)) {
            return fail(error);
        }
        const int32_t id = probe.effect()->uniqueID;
        // A program file carries the ID of its plug-in, so one made for another plug-in is refused
        // before its chunk gets near this one. A raw state chunk is read without such a check.
        if (program.pluginId != id) {
            return fail(options.fxpIn + " is a program of the plug-in " +
                        pluginIdText(program.pluginId) + ", not of " + probe.effectName() + " (" +
                        pluginIdText(id) + "); nothing was loaded");
        }
        preset.source = options.fxpIn;
        preset.chunk = std::move(program.chunk);
        preset.isProgram = true;
    }
    return true;
}

bool prepareFolder(const std::string& dir) {
    // The parent of a bare name such as "a.wav" is an empty path, meaning the current folder, and
    // there is nothing to create.
    if (dir.empty()) {
        return true;
    }
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    // Folders that already exist set no error. Since fail returns false, the expression is false
    // exactly when creating failed.
    return !error || fail("cannot create " + dir + ": " + error.message());
}

bool prepareParentFolder(const std::string& path) {
    return prepareFolder(std::filesystem::path(path).parent_path().string());
}

// Writes the state the plug-in holds after all settings were applied, and does nothing when
// neither output was named. An empty chunk is treated as a failure, so no empty file is left
// behind that could not be loaded again.
bool saveSettings(PluginInstance& plugin, const Options& options) {
    std::string error;
    if (!options.stateOut.empty()) {
        const std::vector<uint8_t> chunk = plugin.getChunk(false);
        if (chunk.empty()) {
            return fail("the plug-in gave no state to save");
        }
        if (!prepareParentFolder(options.stateOut) ||
            !writeBytesAtomically(options.stateOut, chunk, error)) {
            return fail(error);
        }
    }
    if (!options.fxpOut.empty()) {
        ProgramFile program;
        program.pluginId = plugin.effect()->uniqueID;
        program.pluginVersion = plugin.effect()->version;
        program.parameterCount = plugin.numParams();
        program.name = plugin.currentProgramName();
        program.chunk = plugin.getChunk(true);
        if (program.chunk.empty()) {
            return fail("the plug-in gave no program chunk to save");
        }
        if (!prepareParentFolder(options.fxpOut) ||
            !writeProgramFile(options.fxpOut, program, error)) {
            return fail(error);
        }
    }
    return true;
}

void listPrograms(PluginInstance& plugin) {
    std::printf("program\tname\n");
    for (int32_t program = 0; program < plugin.numPrograms(); ++program) {
        std::printf("%d\t%s\n", program, plugin.programName(program).c_str());
    }
}

// Reads each parameter's texts at both ends of its range by moving it there and back.
void listParameters(PluginInstance& plugin) {
    std::printf("index\tname\ttext\tlabel\tmin\tmax\n");
    for (int32_t index = 0; index < plugin.numParams(); ++index) {
        // The current text has to be read before the parameter is moved; afterwards it would show
        // an end of the range. The moves do not reach saved files, as main saves before it lists.
        const std::string text = plugin.parameterDisplay(index);
        const float previous = plugin.getParameter(index);
        plugin.setParameter(index, 0.0f);
        const std::string low = plugin.parameterDisplay(index);
        plugin.setParameter(index, 1.0f);
        const std::string high = plugin.parameterDisplay(index);
        plugin.setParameter(index, previous);
        std::printf("%d\t%s\t%s\t%s\t%s\t%s\n", index, plugin.parameterName(index).c_str(),
                    text.c_str(), plugin.parameterLabel(index).c_str(), low.c_str(), high.c_str());
    }
}

// The length of the silence after the input, in frames. A tail from --tail is used in full: 0.5 s
// at 44100 Hz is 22050 frames, and even 600 s at 768000 Hz, 460800000 frames, fits in 32 bits.
int32_t tailFrames(PluginInstance& plugin, const Options& options, double rate) {
    if (options.tailSeconds >= 0.0) {
        return static_cast<int32_t>(std::lround(options.tailSeconds * rate));
    }
    const intptr_t tail = plugin.tailSize();
    const intptr_t limit = static_cast<intptr_t>(kMaxDefaultTailSeconds * rate);
    // The plug-in's answer is held between 0 and ten seconds, 441000 frames at 44100 Hz, before it
    // is narrowed to 32 bits, so a huge or negative answer cannot wrap around.
    return static_cast<int32_t>(tail < 0 ? 0 : (tail > limit ? limit : tail));
}

struct RenderResult {
    StereoAudio audio;
    double seconds = 0.0;
};

// Renders `input` through a fresh instance set up with `options`; false when setting up
// failed.
bool renderOne(Session& session, const Options& options, const StereoAudio& input, ProgressBar& bar,
               std::size_t step, const std::string& label, RenderResult& result) {
    // The clock starts before the instance is created, so the reported time includes opening the
    // plug-in and applying the settings as well as the processing.
    const auto start = std::chrono::steady_clock::now();
    // A new instance per render keeps echoes, levels and parameter changes of one render out of
    // the next.
    std::unique_ptr<PluginInstance> plugin = openInstance(session);
    if (plugin == nullptr || !applySettings(*plugin, session.preset, options)) {
        return false;
    }
    RenderSettings settings;
    settings.blockSize = options.block;
    settings.tailFrames = tailFrames(*plugin, options, input.sampleRate);
    settings.tempo = options.tempo;
    // The callback captures local variables by reference. That holds because `settings` lives no
    // longer than this call.
    settings.progress = [&](std::size_t done, std::size_t total) {
        bar.update(step, done, total, label);
    };
    result.audio = renderThrough(*plugin, session.host, input, settings);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return true;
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

void printSource(const std::string& name, const StereoAudio& dry, const std::string& detail) {
    std::printf("%s: %.0f Hz, %.2f s%s%s\n", name.c_str(), dry.sampleRate,
                static_cast<double>(dry.frames()) / dry.sampleRate, detail.empty() ? "" : ", ",
                detail.c_str());
}

void printTableHeader(const char* what) {
    std::printf("%3s  %-22s %10s %10s %14s %8s %10s\n", "#", what, "peak dBFS", "RMS dBFS",
                "diff to dry dB", "time s", "x realtime");
}

// The column widths here and in printTableHeader have to match. A time of zero marks a row that
// was not rendered, as for the dry signal, and prints dashes instead of dividing by zero.
void printTableRow(const std::string& number, const std::string& name, const StereoAudio& audio,
                   const StereoAudio& dry, double seconds) {
    const double audioSeconds = static_cast<double>(audio.frames()) / audio.sampleRate;
    std::printf("%3s  %-22s %10.2f %10.2f %14.2f", number.c_str(), name.c_str(), peakDbfs(audio),
                rmsDbfs(audio), rmsDifferenceDb(audio, dry));
    if (seconds > 0.0) {
        std::printf(" %8.2f %10.1f\n", seconds, audioSeconds / seconds);
    } else {
        std::printf(" %8s %10s\n", "-", "-");
    }
    // Flushing shows each row as soon as its render ends, even when the output goes into a pipe.
    std::fflush(stdout);
}

// One line for a rendered file: where it went, its rate and length, levels and speed.
void printFileSummary(const std::string& path, const RenderResult& result, const StereoAudio& dry) {
    const StereoAudio& audio = result.audio;
    const double audioSeconds = static_cast<double>(audio.frames()) / audio.sampleRate;
    // Ten seconds of audio rendered in half a second give 20.0x.
    const double speed = result.seconds > 0.0 ? audioSeconds / result.seconds : 0.0;
    std::printf("%s: %.0f Hz, %.2f s, peak %.2f dBFS, RMS %.2f dBFS, %.2f dB diff to dry, "
                "%.2f s, %.1fx real time\n",
                path.c_str(), audio.sampleRate, audioSeconds, peakDbfs(audio), rmsDbfs(audio),
                rmsDifferenceDb(audio, dry), result.seconds, speed);
    std::fflush(stdout);
}

bool writeOrComplain(const std::string& path, const StereoAudio& audio, const Options& options) {
    std::string error;
    return writeAudioFile(path, audio, options.format, error) || fail(error);
}

int runBatch(Session& session, const Options& options, const StereoAudio& dry,
             const std::string& dryName) {
    // A first instance tells how many programs or effects there are and their names.
    std::vector<std::string> names;
    {
        std::unique_ptr<PluginInstance> probe = openInstance(session);
        if (probe == nullptr) {
            return kRunError;
        }
        if (options.batch == Batch::Programs) {
            // The names are copied and the probe is closed at the end of this block, before the
            // first render opens its own instance.
            for (int32_t program = 0; program < probe->numPrograms(); ++program) {
                names.push_back(probe->programName(program));
            }
        } else {
            names = effectNames(*probe);
        }
    }
    const std::string extension = audioFileExtension(options.format);
    // The dry signal is written first and in the same format, for comparison with the renders. It
    // also shows that the folder can be written before time is spent on rendering.
    if (!prepareFolder(options.outDir) ||
        !writeOrComplain(options.outDir + "/dry" + extension, dry, options)) {
        return kRunError;
    }
    const bool programs = options.batch == Batch::Programs;
    printSource(dryName, dry, std::to_string(names.size()) + (programs ? " programs" : " effects"));
    printTableHeader(programs ? "program" : "effect");
    printTableRow("", "dry", dry, dry, 0.0);
    ProgressBar bar(names.size());
    for (int32_t number = 0; number < static_cast<int32_t>(names.size()); ++number) {
        // Each pass starts from a copy of the user's options and replaces just the program, or the
        // effect and mix, so --set and a loaded state still apply to every render. The item is
        // chosen by number, because two programs may share a name.
        Options single = options;
        if (programs) {
            single.program = std::to_string(number);
        } else {
            single.effect = std::to_string(number);
            single.mix = "100";
        }
        RenderResult wet;
        // The first failure stops the batch; the files finished before it stay in the folder.
        if (!renderOne(session, single, dry, bar, number, names[number], wet)) {
            return kRunError;
        }
        const std::string file = options.outDir + "/" + (programs ? "" : "effect-") +
                                 twoDigits(number) + "-" + fileSafe(names[number]) + extension;
        if (!writeOrComplain(file, wet.audio, options)) {
            return kRunError;
        }
        bar.clear();
        printTableRow(std::to_string(number), names[number], wet.audio, dry, wet.seconds);
    }
    return 0;
}

// Where each render goes: the output named on the command line, or <out>/<stem>-render.<ext>.
bool outputPaths(const Options& options, std::vector<std::string>& paths) {
    // Relies on options.format being final; when an output file was named, checkCombinations has
    // already settled it from the extension.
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
        const std::string path = options.outDir + "/" +
                                 std::filesystem::path(input).stem().string() + "-render" +
                                 extension;
        // Only the stem of an input survives, so "a/kick.wav" and "b/kick.flac" both lead to
        // out/kick-render.wav. The set catches this before rendering, where the second would
        // overwrite the first.
        if (!taken.insert(path).second) {
            return fail("two inputs would both render into " + path);
        }
        paths.push_back(path);
    }
    return true;
}

// Every input is opened before the first render, so a typo in the last name costs nothing.
bool checkInputs(const Options& options) {
    for (const std::string& input : options.inputs) {
        std::string error;
        if (!probeAudioFile(input, error)) {
            return fail(error);
        }
    }
    return true;
}

// `outputs` must come from outputPaths for the same options: it holds one path per input in the
// same order, or a single path when the demo signal is rendered. The loop indexes it without a
// check.
int runFiles(Session& session, const Options& options, const std::vector<std::string>& outputs) {
    const std::size_t count = options.inputs.empty() ? 1 : options.inputs.size();
    ProgressBar bar(count);
    for (std::size_t i = 0; i < count; ++i) {
        StereoAudio dry;
        std::string label = "demo signal";
        if (!options.inputs.empty()) {
            label = options.inputs[i];
            // Files are read one at a time inside the loop, so a long list does not have to fit in
            // memory at once.
            AudioReadResult read = readAudioFile(label);
            if (!read.ok) {
                fail(read.error);
                return kRunError;
            }
            dry = std::move(read.audio);
        } else {
            dry = makeDemoSignal(options.rate);
        }
        RenderResult wet;
        if (!renderOne(session, options, dry, bar, i, label, wet) ||
            !prepareParentFolder(outputs[i]) || !writeOrComplain(outputs[i], wet.audio, options)) {
            return kRunError;
        }
        bar.clear();
        printFileSummary(outputs[i], wet, dry);
    }
    return 0;
}

// Supplies the source of a batch. Taking inputs[0] is enough because checkCombinations refuses a
// batch with more than one input.
int runBatchOn(Session& session, const Options& options) {
    if (options.inputs.empty()) {
        return runBatch(session, options, makeDemoSignal(options.rate), "demo signal");
    }
    AudioReadResult read = readAudioFile(options.inputs[0]);
    if (!read.ok) {
        fail(read.error);
        return kRunError;
    }
    return runBatch(session, options, read.audio, options.inputs[0]);
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        return kUsageError;
    }
    Session session;
    std::string path = options.pluginPath.empty() ? defaultPluginPath() : options.pluginPath;
    // A bare file name means the file here, not a library on the loader's search path.
    if (path.find('/') == std::string::npos) {
        path = "./" + path;
    }
    session.library = std::make_unique<PluginLibrary>(path);
    if (!session.library->loaded()) {
        fail(session.library->lacksEntryPoint()
                 ? path + " is not a VST 2 plug-in: " + session.library->error()
                 : "cannot load " + path + ": " + session.library->error());
        return kRunError;
    }
    std::vector<std::string> outputs;
    // A batch builds its own names from the programs or effects, so output paths are worked out
    // only for plain renders.
    if (!checkInputs(options) || (options.batch == Batch::None && !outputPaths(options, outputs))) {
        return kRunError;
    }
    // One instance takes every setting first: a bad name or text fails here, before any file
    // is written. It also answers the lists and saves the settings.
    {
        std::unique_ptr<PluginInstance> probe = openInstance(session);
        // The order matters: the preset must be loaded before it can be applied, and the settings
        // must be applied before they are saved. The chain stops at the first failure, so a
        // refused setting leaves no saved file.
        if (probe == nullptr || !loadPreset(session, *probe, options) ||
            !applySettings(*probe, session.preset, options) || !saveSettings(*probe, options)) {
            return kRunError;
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
    // Saving or listing replaces the render only when no input and no batch was given. With an
    // input file the settings are saved or listed first and the file is rendered as well.
    if (options.batch == Batch::None && options.inputs.empty() && savesOrLists) {
        return 0;
    }
    return options.batch == Batch::None ? runFiles(session, options, outputs)
                                        : runBatchOn(session, options);
}
