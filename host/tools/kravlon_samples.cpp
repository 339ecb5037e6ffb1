// kravlon-samples: the two helpers that checking another host's render needs.
//
//   kravlon-samples demo output.wav [--rate HZ]   the demo signal, unprocessed, as float WAV
//   kravlon-samples compare a.wav b.wav           exit 0 when the samples are identical (over
//                                                 the frames both files have)
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/core/audio_file.h"
#include "host/core/demo_signal.h"
#include "host/core/parameter_lookup.h"

namespace {

const char* const kUsage = "usage: kravlon-samples demo output.wav [--rate HZ]\n"
                           "       kravlon-samples compare a.wav b.wav\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "kravlon-samples: %s\n", message.c_str());
    return 1;
}

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

int compareFiles(const std::string& first, const std::string& second) {
    const hostcore::AudioReadResult a = hostcore::readAudioFile(first);
    const hostcore::AudioReadResult b = hostcore::readAudioFile(second);
    if (!a.ok || !b.ok) {
        // The reader's message names the file.
        return fail(!a.ok ? a.error : b.error);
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

int writeDemo(const std::vector<std::string>& args) {
    int32_t rate = 44100;
    if (args.size() == 4 && args[2] == "--rate") {
        if (!hostcore::parseInteger(args[3], rate) || rate < hostcore::kMinDemoRate ||
            rate > hostcore::kMaxFileRate) {
            return fail("--rate takes a whole number of Hz from " +
                        std::to_string(hostcore::kMinDemoRate) + " to " +
                        std::to_string(hostcore::kMaxFileRate));
        }
    } else if (args.size() != 2) {
        return usage();
    }
    std::string error;
    return hostcore::writeAudioFile(args[1], hostcore::makeDemoSignal(rate),
                                    hostcore::AudioFileFormat::FloatWav, error)
               ? 0
               : fail(error);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "-h" || args[0] == "--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!args.empty() && args[0] == "demo") {
        return writeDemo(args);
    }
    if (args.size() == 3 && args[0] == "compare") {
        return compareFiles(args[1], args[2]);
    }
    return usage();
}
