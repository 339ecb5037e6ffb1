// Processing as hosts really call it: block sizes from 1 to 8192 in random order, calls with no
// frames, sample rates from 8 kHz to 384 kHz and two odd ones, suspend and resume between runs,
// and blocks split into sub-blocks of 32 frames with a parameter change before each, as hosts
// that split blocks at automation points do. NaN or infinite output fails; output above full
// scale or subnormal is a warning. Two sample rates no host runs at (1234.5678 Hz and
// 1234567.8 Hz) are robustness probes: they run on an instance of their own in a child process,
// and a crash, a hang or bad output there is a warning.
#include <vector>

#include "host/vst2/validator/check_registry.h"
#include "host/vst2/validator/child_runner.h"
#include "host/vst2/validator/plugin_session.h"
#include "host/vst2/validator/sample_scan.h"

namespace validator {

namespace {

constexpr int32_t kMaxBlock = 8192;
constexpr int32_t kSubBlock = 32;
constexpr float kPoison = 12345.0f;

const float kHostRates[] = {8000.0f,  22050.0f, 44100.0f,  48000.0f,
                            88200.0f, 96000.0f, 192000.0f, 384000.0f};
const float kOddRates[] = {1234.5678f, 1234567.8f};
// Time limit of the child that runs the odd rates.
constexpr double kOddRateSeconds = 120.0;

struct RateResult {
    int64_t frames = 0;
    int32_t blocks = 0;
    int32_t emptyCalls = 0;
    int32_t splitBlocks = 0;
};

// Processing at the given rates as the file's head describes, on an instance of its own.
void processAt(const CheckOptions& options, CheckReport& report, const float* rates,
               std::size_t rateCount, const char* seedName) {
    PluginSession session(options.pluginPath, report);
    Instance instance = session.create();
    if (!instance) {
        return;
    }
    const int64_t framesPerRate = options.quick ? 12000 : 40000;
    Random random(seedFor(options.seed, seedName));
    AudioBuffers buffers(instance->numInputs(), instance->numOutputs(), kMaxBlock);
    const int32_t parameters = instance->numParams();
    int faults = 0;

    for (const float* at = rates; at != rates + rateCount; ++at) {
        const float rate = *at;
        report.doing("preparing at %g Hz", static_cast<double>(rate));
        prepare(*instance, rate, kMaxBlock);
        RateResult result;
        bool suspendedOnce = false;
        while (result.frames < framesPerRate) {
            const uint32_t kind = random.below(10);
            if (kind == 0) {
                // An empty call must leave the outputs alone.
                buffers.fillOutputs(kPoison);
                report.doing("processReplacing with 0 frames at %g Hz", static_cast<double>(rate));
                processBlock(*instance, buffers, 0);
                if (buffers.outputs()[0][0] != kPoison && faults++ < 3) {
                    report.fail(
                        format("processReplacing with 0 frames wrote to the output at %g Hz",
                               static_cast<double>(rate)));
                }
                ++result.emptyCalls;
                continue;
            }
            if (kind == 1 && !suspendedOnce && result.frames > framesPerRate / 2) {
                report.doing("suspend and resume at %g Hz", static_cast<double>(rate));
                unprepare(*instance);
                prepare(*instance, rate, kMaxBlock);
                suspendedOnce = true;
            }
            const int32_t frames = random.blockSize(kMaxBlock);
            buffers.fillSignal(random, 0.7f, frames);
            const bool split = kind <= 3 && parameters > 0 && frames > kSubBlock;
            if (split) {
                ++result.splitBlocks;
                for (int32_t offset = 0; offset < frames; offset += kSubBlock) {
                    const int32_t index =
                        static_cast<int32_t>(random.below(static_cast<uint32_t>(parameters)));
                    instance->setParameter(index, random.unit());
                    const int32_t length =
                        frames - offset < kSubBlock ? frames - offset : kSubBlock;
                    report.doing("sub-block of %d frames at offset %d of a block of %d at %g Hz",
                                 length, offset, frames, static_cast<double>(rate));
                    processBlock(*instance, buffers, length, offset);
                }
            } else {
                report.doing("block of %d frames at %g Hz", frames, static_cast<double>(rate));
                processBlock(*instance, buffers, frames);
            }
            const SampleFault fault =
                firstBadSample(buffers.outputs(), buffers.outputCount(), frames);
            if (fault && faults++ < 3) {
                reportFault(report,
                            format("at %g Hz, block of %d frames%s", static_cast<double>(rate),
                                   frames, split ? " split into sub-blocks" : ""),
                            fault);
            }
            result.frames += frames;
            ++result.blocks;
        }
        unprepare(*instance);
        report.note(format("%11.4f Hz: %lld frames in %d blocks (%d split into sub-blocks of "
                           "%d), %d empty calls",
                           static_cast<double>(rate), static_cast<long long>(result.frames),
                           result.blocks, result.splitBlocks, kSubBlock, result.emptyCalls));
    }
    if (faults > 3) {
        report.note(format("%d faults in all", faults));
    }
}

} // namespace

void checkProcessing(const CheckOptions& options, CheckReport& report) {
    processAt(options, report, kHostRates, std::size(kHostRates), "processing");
    // The odd rates in a child, now that this process holds no instance (and so no thread of
    // the plug-in that the fork could catch holding a lock).
    report.doing("the sample rates no host runs at, in a child process");
    const ChildOutcome odd = runInChild(
        [&options](CheckReport& child) {
            processAt(options, child, kOddRates, std::size(kOddRates), "processing odd rates");
        },
        kOddRateSeconds);
    if (odd.kind != ChildOutcome::Kind::Passed && odd.kind != ChildOutcome::Kind::Failed) {
        report.warn("at a sample rate no host runs at, " + describeEnding(odd, kOddRateSeconds) +
                    " during " + odd.doing);
    } else {
        if (odd.kind == ChildOutcome::Kind::Failed || odd.warnings > 0) {
            report.warn("at a sample rate no host runs at: " + odd.summary);
        }
        std::size_t start = 0;
        while (start < odd.details.size()) {
            std::size_t end = odd.details.find('\n', start);
            end = end == std::string::npos ? odd.details.size() : end;
            const std::string line = odd.details.substr(start, end - start);
            if (line.rfind("info: ", 0) == 0) {
                report.note(line.substr(6) + " (a rate no host runs at)");
            }
            start = end + 1;
        }
    }
    report.setSummary(format("%zu sample rates, random blocks of 1..%d frames, empty calls, "
                             "sub-blocks of %d with parameter changes; %zu odd rates probed",
                             std::size(kHostRates), kMaxBlock, kSubBlock, std::size(kOddRates)));
}

} // namespace validator
