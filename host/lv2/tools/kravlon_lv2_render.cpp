// kravlon-lv2-render: renders a file through the LV2 bundle with our lilv host, and the two
// helpers that checking a real LV2 host's render needs.
//
//   kravlon-lv2-render [options] input.wav output.wav    one render
//   kravlon-lv2-render --write-demo output.wav [--rate HZ]  the demo signal, unprocessed
//   kravlon-lv2-render --compare a.wav b.wav             exit 0 when the samples are identical
//                                                        (over the frames both files have)
#include <cmath>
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
    "  --tempo BPM       send a playing transport at this tempo (default: none)\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "kravlon-lv2-render: %s\n", message.c_str());
    return 1;
}

bool parseNumber(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end != nullptr && *end == '\0' && std::isfinite(value);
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
            if (!parseNumber(args[++i], number) || number <= 1.0 || number > 999.0) {
                return fail("--tempo takes beats per minute above 1 and up to 999");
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
        } else if (!arg.empty() && arg[0] == '-') {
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
    const vsthost::AudioReadResult input = vsthost::readAudioFile(files[0]);
    if (!input.ok) {
        return fail(files[0] + ": " + input.error);
    }
    lv2host::Lv2Bundle bundle(bundlePath, kPluginUri);
    if (!bundle.loaded()) {
        return fail(bundle.error());
    }
    lv2host::Lv2Instance instance(bundle, input.audio.sampleRate, static_cast<uint32_t>(block));
    if (!instance.valid()) {
        return fail("the plug-in refused to instantiate");
    }
    for (const auto& [symbol, value] : sets) {
        if (!instance.setControl(symbol, value)) {
            return fail("no control port '" + symbol + "'");
        }
    }
    const vsthost::SteadyTimeline timeline{input.audio.sampleRate, tempo, 0.0, 4};
    const vsthost::StereoAudio output =
        lv2host::renderThrough(instance, input.audio, block, 0, tempo > 0.0 ? &timeline : nullptr);
    std::string error;
    return vsthost::writeAudioFile(files[1], output, vsthost::AudioFileFormat::FloatWav, error)
               ? 0
               : fail(error);
}
