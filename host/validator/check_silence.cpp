// After a loud passage, silence in must become silence out: 20 s of silent input settle below
// -120 dBFS, for every program. Programs that make sound from silence on their own (noise by
// design) are found first, on an instance that never heard a signal, and reported as skipped
// with their level rather than passed. Every output sample on the way is checked as well.
#include <vector>

#include "host/validator/check_registry.h"
#include "host/validator/plugin_session.h"
#include "host/validator/program_list.h"
#include "host/validator/sample_scan.h"

namespace validator {

namespace {

constexpr int32_t kBlock = 512;
constexpr double kSilenceThreshold = 1.0e-6; // -120 dBFS
constexpr double kLoudSeconds = 1.0;
constexpr double kSelfNoiseSeconds = 1.0;
// The level of the final stretch is what must lie below the threshold.
constexpr double kFinalSeconds = 0.5;

struct RunResult {
    float finalPeak = 0.0f;
    double lastAboveSeconds = 0.0; // when the output was last above the threshold
    SampleFault fault;
    double faultSeconds = 0.0;
};

// Runs `loudSeconds` of a full-scale signal, then `silentSeconds` of silence.
RunResult run(vsthost::PluginInstance& instance, float rate, double loudSeconds,
              double silentSeconds, Random& random) {
    RunResult result;
    AudioBuffers buffers(instance.numInputs(), instance.numOutputs(), kBlock);
    const int64_t loudFrames = static_cast<int64_t>(loudSeconds * rate);
    const int64_t totalFrames = loudFrames + static_cast<int64_t>(silentSeconds * rate);
    const int64_t finalStart = totalFrames - static_cast<int64_t>(kFinalSeconds * rate);
    for (int64_t done = 0; done < totalFrames;) {
        const int32_t frames =
            static_cast<int32_t>(totalFrames - done < kBlock ? totalFrames - done : kBlock);
        if (done < loudFrames) {
            buffers.fillSignal(random, 1.0f, frames);
        } else {
            buffers.fillConstant(0.0f, frames);
        }
        processBlock(instance, buffers, frames);
        float** outputs = buffers.outputs();
        if (!result.fault) {
            result.fault = firstBadSample(outputs, buffers.outputCount(), frames);
            result.faultSeconds = static_cast<double>(done) / rate;
        }
        const float peak = peakLevel(outputs, buffers.outputCount(), frames);
        if (peak > kSilenceThreshold) {
            result.lastAboveSeconds = static_cast<double>(done + frames) / rate;
        }
        if (done + frames > finalStart && peak > result.finalPeak) {
            result.finalPeak = peak;
        }
        done += frames;
    }
    return result;
}

} // namespace

void checkSilence(const CheckOptions& options, CheckReport& report) {
    PluginSession session(options.pluginPath, report);
    Instance probe = session.create();
    if (!probe) {
        return;
    }
    const std::vector<ProgramChoice> programs = programsOf(*probe);
    probe.reset();
    const float rate = options.quick ? 22050.0f : 44100.0f;
    const double silentSeconds = options.quick ? 5.0 : 20.0;
    Random random(seedFor(options.seed, "silence"));
    int passed = 0;
    int skipped = 0;
    int failed = 0;

    for (const ProgramChoice& program : programs) {
        const std::string name = describe(program);
        // Sound made from silence alone, by an instance that never heard a signal.
        report.doing("%s: silence into a new instance", name.c_str());
        Instance quiet = session.create();
        if (!quiet) {
            return;
        }
        select(*quiet, program);
        prepare(*quiet, rate, kBlock);
        const RunResult selfNoise = run(*quiet, rate, 0.0, kSelfNoiseSeconds, random);
        unprepare(*quiet);
        quiet.reset();
        if (selfNoise.fault) {
            report.fail(format("%s, silent input: ", name.c_str()) + selfNoise.fault.describe());
            ++failed;
            continue;
        }
        if (selfNoise.finalPeak > kSilenceThreshold) {
            report.note(format("skipped %s: it makes sound of its own from silence "
                               "(%.1f dBFS on a new instance), noise by design",
                               name.c_str(), toDecibels(selfNoise.finalPeak)));
            ++skipped;
            continue;
        }

        report.doing("%s: a loud passage, then %.0f s of silence", name.c_str(), silentSeconds);
        Instance instance = session.create();
        if (!instance) {
            return;
        }
        select(*instance, program);
        prepare(*instance, rate, kBlock);
        const RunResult tail = run(*instance, rate, kLoudSeconds, silentSeconds, random);
        unprepare(*instance);
        if (tail.fault) {
            report.fail(format("%s, %s: ", name.c_str(),
                               tail.faultSeconds < kLoudSeconds ? "loud passage" : "silence") +
                        tail.fault.describe());
            ++failed;
        } else if (tail.finalPeak > kSilenceThreshold) {
            report.fail(format("%s: still %.1f dBFS after %.0f s of silence", name.c_str(),
                               toDecibels(tail.finalPeak), silentSeconds));
            ++failed;
        } else {
            ++passed;
            const double settle =
                tail.lastAboveSeconds > kLoudSeconds ? tail.lastAboveSeconds - kLoudSeconds : 0.0;
            if (settle > 1.0) {
                report.note(
                    format("%s settles below -120 dBFS after %.1f s", name.c_str(), settle));
            }
        }
    }
    report.note(format("%d settled, %d skipped as noise by design, %d failed, at %.0f Hz", passed,
                       skipped, failed, static_cast<double>(rate)));
    report.setSummary(
        format("%d of %zu settings settle below -120 dBFS within %.0f s of "
               "silence%s",
               passed, programs.size(), silentSeconds,
               skipped > 0 ? format(", %d skipped (noise by design)", skipped).c_str() : ""));
}

} // namespace validator
