// kravlon-validate: checks a VST 2 plug-in module the way the strictest hosts and validators
// do: many instances, every opcode, parameters changed during processing, state round trips,
// odd block sizes and sample rates, silence and bad input, and real-time safety of the audio
// path. Each check runs in a child process of its own with a time limit, so a crash or a hang
// is one failed check with its signal named. Each finding is a failure (a broken contract), a
// warning (a matter of taste, or a probe no host makes; --strict fails it) or an info line.
// Works for any VST 2 module, ours by default.
//
// Usage: kravlon-validate [options] [path/to/plugin.so]
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/vst2/plugin_instance.h"
#include "host/vst2/plugin_library.h"
#include "host/vst2/plugin_path.h"
#include "host/vst2/tool_host.h"
#include "host/vst2/validator/check_registry.h"
#include "host/vst2/validator/child_runner.h"

using namespace validator;

namespace {

constexpr double kDefaultTimeoutSeconds = 300.0;
// Loading a module and opening one instance; not tied to --timeout, which is for the checks.
constexpr double kProbeTimeoutSeconds = 120.0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// Lines of the plug-in's own output shown for a failed check.
constexpr int kPrintedLines = 8;

void printUsage(std::FILE* stream) {
    std::fprintf(stream,
                 "usage: kravlon-validate [options] [path/to/plugin.so]\n"
                 "Checks a VST 2 plug-in module; without a path, the kravlon.so of this build.\n"
                 "\n"
                 "options:\n"
                 "  --check NAME     run only this check (may be given more than once)\n"
                 "  --list           list the checks and exit\n"
                 "  --seed N         seed of the random choices (default 1)\n"
                 "  --quick          less work per check, for a first look\n"
                 "  --strict         count warnings as failures\n"
                 "  --single-thread  change parameters between blocks, not from a second\n"
                 "                   thread (for emulators that cannot run threads)\n"
                 "  --timeout S      time limit of each check in seconds (default %.0f)\n"
                 "  -h, --help       this text\n",
                 kDefaultTimeoutSeconds);
}

struct Arguments {
    CheckOptions options;
    std::vector<const CheckInfo*> checks;
    bool list = false;
    bool help = false;
    bool strict = false;
};

bool parseNumber(const char* text, double minimum, double maximum, double& result) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0 || !(value >= minimum && value <= maximum)) {
        return false;
    }
    result = value;
    return true;
}

// False (with a message on stderr) on a bad command line.
bool parseArguments(int argc, char** argv, Arguments& arguments) {
    bool pathGiven = false;
    arguments.options.timeoutSeconds = kDefaultTimeoutSeconds;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "-h" || argument == "--help") {
            arguments.help = true;
        } else if (argument == "--list") {
            arguments.list = true;
        } else if (argument == "--quick") {
            arguments.options.quick = true;
        } else if (argument == "--strict") {
            arguments.strict = true;
        } else if (argument == "--single-thread") {
            arguments.options.singleThread = true;
        } else if (argument == "--check") {
            if (!hasValue) {
                std::fprintf(stderr, "kravlon-validate: --check needs a check name\n");
                return false;
            }
            const CheckInfo* check = findCheck(argv[++i]);
            if (check == nullptr) {
                std::fprintf(stderr,
                             "kravlon-validate: no check named \"%s\" (--list shows them)\n",
                             argv[i]);
                return false;
            }
            arguments.checks.push_back(check);
        } else if (argument == "--seed") {
            double seed = 0.0;
            if (!hasValue || !parseNumber(argv[++i], 0.0, 4294967295.0, seed) ||
                seed != static_cast<double>(static_cast<uint32_t>(seed))) {
                std::fprintf(stderr, "kravlon-validate: --seed needs a whole number from 0 to "
                                     "4294967295\n");
                return false;
            }
            arguments.options.seed = static_cast<uint32_t>(seed);
        } else if (argument == "--timeout") {
            if (!hasValue ||
                !parseNumber(argv[++i], 1.0, 86400.0, arguments.options.timeoutSeconds)) {
                std::fprintf(stderr, "kravlon-validate: --timeout needs seconds from 1 to 86400\n");
                return false;
            }
        } else if (!argument.empty() && argument[0] == '-') {
            std::fprintf(stderr, "kravlon-validate: unknown option %s\n", argument.c_str());
            return false;
        } else if (pathGiven) {
            std::fprintf(stderr, "kravlon-validate: only one plug-in path may be given\n");
            return false;
        } else {
            // A name without a slash would send dlopen searching the library path.
            arguments.options.pluginPath =
                argument.find('/') == std::string::npos ? "./" + argument : argument;
            pathGiven = true;
        }
    }
    if (!pathGiven) {
        arguments.options.pluginPath = vsthost::defaultPluginPath();
    }
    if (arguments.checks.empty()) {
        for (const CheckInfo& check : allChecks()) {
            arguments.checks.push_back(&check);
        }
    }
    return true;
}

// A clear message for a path that cannot be a module at all; empty when it may be one.
std::string fileProblem(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return std::string("cannot open ") + path + ": " + std::strerror(errno);
    }
    if (S_ISDIR(status.st_mode)) {
        return path + " is a directory, not a plug-in module";
    }
    if (!S_ISREG(status.st_mode)) {
        return path + " is not a regular file";
    }
    if (access(path.c_str(), R_OK) != 0) {
        return std::string("cannot read ") + path + ": " + std::strerror(errno);
    }
    return {};
}

// Loads the module in a child and describes it; the summary holds the reason when it is no
// usable VST 2 module.
void probe(const std::string& path, CheckReport& report) {
    report.doing("dlopen");
    vsthost::PluginLibrary library(path);
    if (!library.loaded()) {
        report.fail(library.error());
        return;
    }
    vsthost::ToolHost host;
    report.doing("VSTPluginMain");
    vsthost::PluginInstance instance(library.entry(), &host);
    vst2::AEffect* effect = instance.effect();
    if (effect == nullptr) {
        report.fail("VSTPluginMain returned no effect record");
        return;
    }
    if (effect->magic != vst2::kEffectMagic) {
        report.fail(format("the effect record's magic is 0x%08X, not 'VstP'",
                           static_cast<unsigned>(effect->magic)));
        return;
    }
    if (effect->dispatcher == nullptr || effect->processReplacing == nullptr) {
        report.fail("the effect record has no dispatcher or no processReplacing");
        return;
    }
    report.doing("effOpen");
    instance.open();
    std::string name = instance.effectName();
    if (name.empty()) {
        name = instance.productString();
    }
    std::string vendor = instance.vendorString();
    name = name.empty() ? "(no name)" : "\"" + name + "\"";
    vendor = vendor.empty() ? "(no vendor)" : "\"" + vendor + "\"";
    std::string id;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((static_cast<uint32_t>(effect->uniqueID) >> shift) & 0xFF);
        id += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    report.setSummary(
        format("%s by %s, ID '%s', %d in, %d out, %d parameters, %d "
               "programs, %s",
               name.c_str(), vendor.c_str(), id.c_str(), effect->numInputs, effect->numOutputs,
               effect->numParams, effect->numPrograms,
               (effect->flags & vst2::effFlagsProgramChunks) != 0 ? "chunks" : "no chunks"));
}

// The last `lines` lines of `text`.
std::string lastLines(const std::string& text, int lines) {
    std::size_t start = text.size();
    while (start > 0 && lines > 0) {
        start = text.rfind('\n', start - 1);
        if (start == std::string::npos) {
            return text;
        }
        --lines;
    }
    return text.substr(start);
}

void printIndented(const std::string& text, const char* prefix) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            std::printf("%s%s\n", prefix, text.substr(start, end - start).c_str());
        }
        start = end + 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    if (!parseArguments(argc, argv, arguments)) {
        printUsage(stderr);
        return kExitUsage;
    }
    if (arguments.help) {
        printUsage(stdout);
        return 0;
    }
    if (arguments.list) {
        for (const CheckInfo& check : allChecks()) {
            std::printf("%-11s %s\n", check.name, check.description);
        }
        return 0;
    }
    const std::string& path = arguments.options.pluginPath;
    const std::string problem = fileProblem(path);
    if (!problem.empty()) {
        std::fprintf(stderr, "kravlon-validate: %s\n", problem.c_str());
        return kExitUsage;
    }
    const ChildOutcome probed =
        runInChild([&path](CheckReport& report) { probe(path, report); }, kProbeTimeoutSeconds);
    if (probed.kind != ChildOutcome::Kind::Passed) {
        const std::string reason =
            probed.kind == ChildOutcome::Kind::Failed
                ? probed.summary
                : describeEnding(probed, kProbeTimeoutSeconds) + " during " + probed.doing;
        std::fprintf(stderr, "kravlon-validate: %s is not a usable VST 2 module: %s\n",
                     path.c_str(), reason.c_str());
        return kExitUsage;
    }
    std::printf("kravlon-validate: %s\n", path.c_str());
    std::printf("plug-in: %s\n", probed.summary.c_str());
    std::printf("seed %u%s%s%s\n\n", arguments.options.seed,
                arguments.options.quick ? ", quick" : "",
                arguments.options.singleThread ? ", single thread" : "",
                arguments.strict ? ", strict: warnings fail" : "");
    std::fflush(stdout);

    int passed = 0;
    int failed = 0;
    int warned = 0;
    for (const CheckInfo* check : arguments.checks) {
        const CheckOptions& options = arguments.options;
        const ChildOutcome outcome =
            runInChild([check, &options](CheckReport& report) { check->run(options, report); },
                       options.timeoutSeconds);
        const bool finished = outcome.kind == ChildOutcome::Kind::Passed ||
                              outcome.kind == ChildOutcome::Kind::Failed;
        const bool warnings = outcome.kind == ChildOutcome::Kind::Passed && outcome.warnings > 0;
        const bool ok =
            outcome.kind == ChildOutcome::Kind::Passed && !(warnings && arguments.strict);
        std::string line = outcome.summary;
        if (!finished) {
            line = describeEnding(outcome, options.timeoutSeconds) +
                   (outcome.doing.empty() ? "" : " during " + outcome.doing);
        }
        const char* verdict = !ok ? "FAIL" : (warnings ? "WARN" : "PASS");
        std::printf("%s %-11s %s (%.1f s)\n", verdict, check->name, line.c_str(), outcome.seconds);
        printIndented(outcome.details, "       ");
        if (outcome.kind != ChildOutcome::Kind::Passed && !outcome.output.empty()) {
            std::printf("       the plug-in printed (the end of it):\n");
            printIndented(lastLines(outcome.output, kPrintedLines), "       | ");
        }
        std::fflush(stdout);
        (ok ? passed : failed) += 1;
        warned += ok && warnings ? 1 : 0;
    }
    std::printf("\n%d passed, %d failed", passed, failed);
    if (warned > 0) {
        std::printf(" (%d of the passed with warnings, which --strict fails)", warned);
    }
    std::printf("\n");
    return failed > 0 ? kExitFailed : 0;
}
