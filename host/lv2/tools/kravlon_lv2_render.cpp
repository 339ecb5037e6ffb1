// kravlon-lv2-render: renders a file through the LV2 bundle with our lilv host, and the two
// helpers that checking a real LV2 host's render needs.
//
//   kravlon-lv2-render [options] input.wav output.wav    one render
//   kravlon-lv2-render --write-demo output.wav [--rate HZ]  the demo signal, unprocessed
//   kravlon-lv2-render --compare a.wav b.wav             exit 0 when the samples are identical
//                                                        (over the frames both files have)
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/audio_file.h"
#include "host/demo_signal.h"
#include "host/lv2/lv2_plugin.h"
#include "host/lv2/lv2_render.h"
#include "host/render_stream.h"
#include "host/stop_signals.h"

namespace {

constexpr const char* kPluginUri = "urn:morvantik:kravlon";
constexpr int32_t kDefaultBlock = 512;
constexpr int32_t kMaxBlock = 65536;

const char* const kUsage =
    "usage: kravlon-lv2-render [options] input.wav output.wav\n"
    "       kravlon-lv2-render --write-demo output.wav [--rate HZ]\n"
    "       kravlon-lv2-render --compare a.wav b.wav\n"
    "  --bundle DIR      the kravlon.lv2 folder (default: $KRAVLON_LV2_BUNDLE or the build's)\n"
    "  --block N         block size (default 512)\n"
    "  --set SYMBOL=VALUE  a control port value, e.g. --set effect=2 --set mix=100\n"
    "  --tempo BPM       send a playing transport at this tempo (default: none)\n"
    "  input and output may be - for standard input and output (WAV or FLAC streams)\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "kravlon-lv2-render: %s\n", message.c_str());
    return 1;
}

bool parseNumber(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end != nullptr && *end == '\0' && std::isfinite(value);
}

// Every value given with --set lies within its control port's range; refused with the range
// in the message otherwise, as kravlon-render refuses a parameter's.
bool checkRanges(const lv2host::Lv2Bundle& bundle,
                 const std::vector<std::pair<std::string, float>>& sets) {
    const std::vector<lv2host::PortInfo> ports = bundle.ports();
    for (const auto& [symbol, value] : sets) {
        const auto port = std::find_if(ports.begin(), ports.end(), [&](const auto& candidate) {
            return candidate.isControl && candidate.isInput && candidate.symbol == symbol;
        });
        if (port == ports.end()) {
            fail("no control port '" + symbol + "'");
            return false;
        }
        if (value < port->minimum || value > port->maximum) {
            char message[160];
            std::snprintf(message, sizeof(message), "control port '%s' takes %g to %g, not '%g'",
                          symbol.c_str(), port->minimum, port->maximum, value);
            fail(message);
            return false;
        }
    }
    return true;
}

int compareFiles(const std::string& first, const std::string& second) {
    const vsthost::AudioReadResult a = vsthost::readAudioFile(first);
    const vsthost::AudioReadResult b = vsthost::readAudioFile(second);
    if (!a.ok || !b.ok) {
        return fail(!a.ok ? first + ": " + a.error : second + ": " + b.error);
    }
    // A render with a tail is longer; the frames both files have are compared.
    const std::size_t frames =
        a.audio.frames() < b.audio.frames() ? a.audio.frames() : b.audio.frames();
    if (a.audio.frames() != b.audio.frames()) {
        std::printf("lengths %zu and %zu frames, comparing the first %zu: ", a.audio.frames(),
                    b.audio.frames(), frames);
    }
    std::size_t differing = 0;
    double largest = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double left = std::fabs(double{a.audio.left[i]} - b.audio.left[i]);
        const double right = std::fabs(double{a.audio.right[i]} - b.audio.right[i]);
        if (std::memcmp(&a.audio.left[i], &b.audio.left[i], sizeof(float)) != 0 ||
            std::memcmp(&a.audio.right[i], &b.audio.right[i], sizeof(float)) != 0) {
            ++differing;
        }
        largest = std::fmax(largest, std::fmax(left, right));
    }
    std::printf("%zu frames, %zu differing, largest difference %.9g\n", frames, differing, largest);
    return differing == 0 && frames > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string bundlePath;
    if (const char* fromEnvironment = std::getenv("KRAVLON_LV2_BUNDLE")) {
        bundlePath = fromEnvironment;
    } else {
        bundlePath = KRAVLON_LV2_BUNDLE_DEFAULT;
    }
    int32_t block = kDefaultBlock;
    double rate = 44100.0;
    double tempo = 0.0;
    bool writeDemo = false;
    bool compare = false;
    std::vector<std::pair<std::string, float>> sets;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        double number = 0.0;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--write-demo") {
            writeDemo = true;
        } else if (arg == "--compare") {
            compare = true;
        } else if (arg == "--bundle" && hasValue) {
            bundlePath = args[++i];
        } else if (arg == "--block" && hasValue) {
            if (!parseNumber(args[++i], number) || number < 1 || number > kMaxBlock ||
                number != std::floor(number)) {
                return fail("--block takes a whole number from 1 to 65536");
            }
            block = static_cast<int32_t>(number);
        } else if (arg == "--rate" && hasValue) {
            if (!parseNumber(args[++i], number) || number < 8000 || number > 768000) {
                return fail("--rate takes a rate from 8000 to 768000 Hz");
            }
            rate = number;
        } else if (arg == "--tempo" && hasValue) {
            if (!parseNumber(args[++i], number) || number < 1.0 || number > 999.0) {
                return fail("--tempo takes beats per minute from 1 to 999");
            }
            tempo = number;
        } else if (arg == "--set" && hasValue) {
            const std::string assignment = args[++i];
            const std::size_t equals = assignment.find('=');
            if (equals == std::string::npos || equals == 0 ||
                !parseNumber(assignment.substr(equals + 1), number)) {
                return fail("--set takes SYMBOL=VALUE, got '" + assignment + "'");
            }
            sets.emplace_back(assignment.substr(0, equals), static_cast<float>(number));
        } else if (arg.size() > 1 && arg[0] == '-') {
            return fail("unknown or incomplete option '" + arg + "'\n" + kUsage);
        } else {
            files.push_back(arg);
        }
    }

    if (compare) {
        return files.size() == 2 ? compareFiles(files[0], files[1]) : fail(kUsage);
    }
    if (writeDemo) {
        std::string error;
        if (files.size() != 1) {
            return fail(kUsage);
        }
        return vsthost::writeAudioFile(files[0], vsthost::makeDemoSignal(rate),
                                       vsthost::AudioFileFormat::FloatWav, error)
                   ? 0
                   : fail(error);
    }
    if (files.size() != 2) {
        return fail(kUsage);
    }
    vsthost::installStopHandlers();
    std::signal(SIGPIPE, SIG_IGN);
    vsthost::AudioReader input;
    std::string error;
    if (!input.open(files[0], error)) {
        return fail(error);
    }
    lv2host::Lv2Bundle bundle(bundlePath, kPluginUri);
    if (!bundle.loaded()) {
        return fail(bundle.error());
    }
    if (!checkRanges(bundle, sets)) {
        return 1;
    }
    lv2host::Lv2Instance instance(bundle, input.sampleRate(), static_cast<uint32_t>(block));
    if (!instance.valid()) {
        return fail("the plug-in refused to instantiate");
    }
    for (const auto& [symbol, value] : sets) {
        instance.setControl(symbol, value);
    }
    vsthost::AudioWriter output;
    if (!output.open(files[1], input.sampleRate(), vsthost::AudioFileFormat::FloatWav, error)) {
        return fail(error);
    }
    vsthost::RenderStream stream;
    stream.read = [&](float* left, float* right, std::size_t frames) {
        return input.read(left, right, frames);
    };
    stream.write = [&](const float* left, const float* right, const float*, const float*,
                       std::size_t frames) { return output.write(left, right, frames, error); };
    const vsthost::SteadyTimeline timeline{input.sampleRate(), tempo, 0.0, 4};
    const vsthost::RenderEnd end =
        lv2host::renderThrough(instance, stream, block, 0, tempo > 0.0 ? &timeline : nullptr);
    if (end == vsthost::RenderEnd::Stopped || vsthost::stopSignal() != 0) {
        std::fprintf(stderr, "kravlon-lv2-render: stopped by signal %d; %s was left as it was\n",
                     vsthost::stopSignal(), files[1].c_str());
        vsthost::endBySignal(vsthost::stopSignal());
    }
    if (end == vsthost::RenderEnd::WriteFailed) {
        return fail(error);
    }
    if (!input.error().empty()) {
        return fail(input.error());
    }
    if (!output.finish(error)) {
        if (vsthost::stopSignal() != 0) {
            vsthost::endBySignal(vsthost::stopSignal());
        }
        return fail(error);
    }
    return 0;
}
