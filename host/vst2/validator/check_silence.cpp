// After a loud passage, silence in must become silence out within 20 s, for every program:
// over the last second, what varies (each channel less its mean) stays below -120 dBFS, and a
// constant offset is allowed only while it is tiny, below -100 dBFS, a residual of arithmetic
// rather than sound. Programs that make sound from silence on their own (noise by design) are
// found first, on an instance that never heard a signal, and reported as skipped with their
// level rather than passed. Every output sample on the way is checked as well: NaN or
// infinite fails, above full scale or subnormal is a warning.
#include <cmath>
#include <vector>

#include "host/vst2/validator/check_registry.h"
#include "host/vst2/validator/plugin_session.h"
#include "host/vst2/validator/program_list.h"
#include "host/vst2/validator/sample_scan.h"

namespace validator {

namespace {

constexpr int32_t kBlock = 512;
constexpr double kSilenceThreshold = 1.0e-6; // -120 dBFS
constexpr double kOffsetLimit = 1.0e-5;      // -100 dBFS
constexpr double kLoudSeconds = 1.0;
constexpr double kSelfNoiseSeconds = 1.0;
// The final stretch of a run is judged: its varying part and its constant offset. A new
// instance is judged on its second half-second, after its own start-up.
constexpr double kTailFinalSeconds = 1.0;
constexpr double kSelfNoiseFinalSeconds = 0.5;

struct RunResult {
    double varyingPeak = 0.0;      // largest distance from its channel's mean, final stretch
    double offset = 0.0;           // largest magnitude of a channel's mean, final stretch
    double lastAboveSeconds = 0.0; // when the output was last above the threshold
    SampleFault fault;
    double faultSeconds = 0.0;
};

// Splits the final stretch of each channel into its mean and what varies around it.
void judgeFinal(const std::vector<std::vector<float>>& finals, RunResult& result) {
    for (const std::vector<float>& channel : finals) {
        if (channel.empty()) {
            continue;
        }
        double sum = 0.0;
        for (float sample : channel) {
            sum += sample;
        }
        const double mean = sum / static_cast<double>(channel.size());
        for (float sample : channel) {
            const double distance = std::fabs(static_cast<double>(sample) - mean);
            if (distance > result.varyingPeak) {
                result.varyingPeak = distance;
            }
        }
        if (std::fabs(mean) > result.offset) {
            result.offset = std::fabs(mean);
        }
    }
}

// Runs `loudSeconds` of a full-scale signal, then `silentSeconds` of silence, and judges the
// last `finalSeconds`.
RunResult run(vsthost::PluginInstance& instance, float rate, double loudSeconds,
              double silentSeconds, double finalSeconds, Random& random) {
    RunResult result;
    AudioBuffers buffers(instance.numInputs(), instance.numOutputs(), kBlock);
    const int64_t loudFrames = static_cast<int64_t>(loudSeconds * rate);
    const int64_t totalFrames = loudFrames + static_cast<int64_t>(silentSeconds * rate);
    const int64_t finalStart = totalFrames - static_cast<int64_t>(finalSeconds * rate);
    std::vector<std::vector<float>> finals(static_cast<size_t>(buffers.outputCount()));
    for (std::vector<float>& channel : finals) {
        channel.reserve(static_cast<size_t>(totalFrames - finalStart));
    }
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
        const SampleFault fault =
            worseFault(result.fault, firstBadSample(outputs, buffers.outputCount(), frames));
        if (fault.kind != result.fault.kind) {
            result.fault = fault;
            result.faultSeconds = static_cast<double>(done) / rate;
        }
        const float peak = peakLevel(outputs, buffers.outputCount(), frames);
        if (peak > kSilenceThreshold) {
            result.lastAboveSeconds = static_cast<double>(done + frames) / rate;
        }
        for (int32_t frame = 0; frame < frames; ++frame) {
            if (done + frame >= finalStart) {
                for (size_t channel = 0; channel < finals.size(); ++channel) {
                    finals[channel].push_back(outputs[channel][frame]);
                }
            }
        }
        done += frames;
    }
    judgeFinal(finals, result);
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
    int offsets = 0;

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
        const RunResult selfNoise =
            run(*quiet, rate, 0.0, kSelfNoiseSeconds, kSelfNoiseFinalSeconds, random);
        unprepare(*quiet);
        quiet.reset();
        reportFault(report, format("%s, silent input", name.c_str()), selfNoise.fault);
        if (selfNoise.fault.nonFinite()) {
            ++failed;
            continue;
        }
        // A constant offset is no sound: the run below judges it.
        if (selfNoise.varyingPeak > kSilenceThreshold) {
            report.note(format("skipped %s: it makes sound of its own from silence "
                               "(%.1f dBFS on a new instance), noise by design",
                               name.c_str(), toDecibels(selfNoise.varyingPeak)));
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
        const RunResult tail =
            run(*instance, rate, kLoudSeconds, silentSeconds, kTailFinalSeconds, random);
        unprepare(*instance);
        reportFault(report,
                    format("%s, %s", name.c_str(),
                           tail.faultSeconds < kLoudSeconds ? "loud passage" : "silence"),
                    tail.fault);
        if (tail.fault.nonFinite()) {
            ++failed;
        } else if (tail.varyingPeak > kSilenceThreshold) {
            report.fail(format("%s: still %.1f dBFS after %.0f s of silence", name.c_str(),
                               toDecibels(tail.varyingPeak), silentSeconds));
            ++failed;
        } else if (tail.offset >= kOffsetLimit) {
            report.fail(format("%s: a constant offset of %.1f dBFS after %.0f s of silence "
                               "(-100 dBFS at most)",
                               name.c_str(), toDecibels(tail.offset), silentSeconds));
            ++failed;
        } else if (tail.offset > kSilenceThreshold) {
            ++passed;
            ++offsets;
            report.note(format("%s settles; constant offset of %.1f dBFS", name.c_str(),
                               toDecibels(tail.offset)));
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
    report.note(format("%d settled (%d of them with a constant offset below -100 dBFS), %d "
                       "skipped as noise by design, %d failed, at %.0f Hz",
                       passed, offsets, skipped, failed, static_cast<double>(rate)));
    report.setSummary(format(
        "%d of %zu settings settle below -120 dBFS within %.0f s of "
        "silence%s%s",
        passed, programs.size(), silentSeconds,
        offsets > 0 ? format(", %d of them with a constant offset below -100 dBFS", offsets).c_str()
                    : "",
        skipped > 0 ? format(", %d skipped (noise by design)", skipped).c_str() : ""));
}

} // namespace validator
