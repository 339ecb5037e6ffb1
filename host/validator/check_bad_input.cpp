// Input no host should send but some do (a broken upstream plug-in, an uninitialised buffer):
// NaN, infinities, 1e30 and subnormals, as a whole block and as a single sample. The output
// must stay finite, normal and within full scale, and 0.1 s later the plug-in must sound as it
// would have without them: a block that far on is compared with an instance that never got
// the bad input. A plug-in that recovers by clearing its state starts afresh, and its level
// controls need a moment to settle again, as they do after it is first switched on.
#include <cmath>
#include <limits>
#include <vector>

#include "host/validator/check_registry.h"
#include "host/validator/plugin_session.h"
#include "host/validator/program_list.h"
#include "host/validator/sample_scan.h"

namespace validator {

namespace {

constexpr int32_t kBlock = 512;
constexpr float kRate = 44100.0f;
constexpr int32_t kBadBlock = 4;
// The blocks after the bad one are allowed for recovery: 9 blocks of 512 frames at 44.1 kHz,
// 0.104 s. The block after them must sound normal again.
constexpr int32_t kRecoveryBlocks = 9;
constexpr int32_t kJudgedBlock = kBadBlock + 1 + kRecoveryBlocks;
constexpr int32_t kBlocks = kJudgedBlock + 1;
// "Sounds normal": within this many dB of the undisturbed instance, judged where that one is
// above the floor.
constexpr double kRecoveryToleranceDb = 6.0;
constexpr double kLevelFloor = 1.0e-4;

double recoverySeconds() { return static_cast<double>(kRecoveryBlocks * kBlock) / kRate; }

struct BadValue {
    float value;
    const char* name;
};

const BadValue kBadValues[] = {
    {std::numeric_limits<float>::quiet_NaN(), "NaN"},
    {std::numeric_limits<float>::infinity(), "+infinity"},
    {-std::numeric_limits<float>::infinity(), "-infinity"},
    {1.0e30f, "1e30"},
    {-1.0e30f, "-1e30"},
    {1.0e-40f, "subnormal 1e-40"},
};

struct Rendered {
    std::vector<double> blockRms;
    SampleFault fault;
    int32_t faultBlock = -1;
};

// Renders kBlocks blocks of a fixed signal; with `bad`, block kBadBlock carries the bad value
// in every sample of every channel (whole) or in one sample of the first channel.
Rendered render(PluginSession& session, const ProgramChoice& program, uint32_t seed,
                const BadValue* bad, bool whole) {
    Rendered rendered;
    Instance instance = session.create();
    if (!instance) {
        return rendered;
    }
    select(*instance, program);
    prepare(*instance, kRate, kBlock);
    AudioBuffers buffers(instance->numInputs(), instance->numOutputs(), kBlock);
    Random signal(seed);
    for (int32_t block = 0; block < kBlocks; ++block) {
        buffers.fillSignal(signal, 0.5f, kBlock);
        if (bad != nullptr && block == kBadBlock) {
            float** inputs = buffers.inputs();
            if (whole) {
                for (int32_t channel = 0; channel < buffers.inputCount(); ++channel) {
                    std::fill(inputs[channel], inputs[channel] + kBlock, bad->value);
                }
            } else if (buffers.inputCount() > 0) {
                inputs[0][kBlock / 2] = bad->value;
            }
        }
        processBlock(*instance, buffers, kBlock);
        float** outputs = buffers.outputs();
        if (!rendered.fault) {
            rendered.fault = firstBadSample(outputs, buffers.outputCount(), kBlock);
            rendered.faultBlock = block;
        }
        rendered.blockRms.push_back(rmsLevel(outputs, buffers.outputCount(), kBlock));
    }
    unprepare(*instance);
    return rendered;
}

} // namespace

void checkBadInput(const CheckOptions& options, CheckReport& report) {
    PluginSession session(options.pluginPath, report);
    Instance probe = session.create();
    if (!probe) {
        return;
    }
    if (probe->numInputs() <= 0) {
        report.setSummary("the plug-in has no inputs");
        return;
    }
    std::vector<ProgramChoice> programs = programsOf(*probe);
    probe.reset();
    if (options.quick && programs.size() > 4) {
        programs.resize(4);
    }
    const uint32_t seed = seedFor(options.seed, "bad-input");
    int cases = 0;
    int failures = 0;
    for (const ProgramChoice& program : programs) {
        const std::string name = describe(program);
        report.doing("%s: the undisturbed reference", name.c_str());
        const Rendered reference = render(session, program, seed, nullptr, false);
        if (static_cast<int32_t>(reference.blockRms.size()) != kBlocks) {
            return;
        }
        for (const BadValue& bad : kBadValues) {
            for (bool whole : {true, false}) {
                const char* pattern = whole ? "a whole block of" : "one sample of";
                report.doing("%s: %s %s", name.c_str(), pattern, bad.name);
                const Rendered disturbed = render(session, program, seed, &bad, whole);
                ++cases;
                if (static_cast<int32_t>(disturbed.blockRms.size()) != kBlocks) {
                    return;
                }
                if (disturbed.fault) {
                    if (failures++ < CheckReport::kKeptFailures) {
                        report.fail(format("%s, %s %s in block %d: block %d has ", name.c_str(),
                                           pattern, bad.name, kBadBlock, disturbed.faultBlock) +
                                    disturbed.fault.describe());
                    }
                    continue;
                }
                const double expected = reference.blockRms[kJudgedBlock];
                const double got = disturbed.blockRms[kJudgedBlock];
                const bool judged = expected > kLevelFloor;
                const double difference = toDecibels(got) - toDecibels(expected);
                const bool recovered = judged ? std::fabs(difference) <= kRecoveryToleranceDb
                                              : got <= kLevelFloor * 2.0;
                if (!recovered && failures++ < CheckReport::kKeptFailures) {
                    report.fail(format("%s, %s %s: not recovered %.1f s later (%.1f dBFS "
                                       "RMS against %.1f undisturbed)",
                                       name.c_str(), pattern, bad.name, recoverySeconds(),
                                       toDecibels(got), toDecibels(expected)));
                }
            }
        }
    }
    report.setSummary(format("%d cases over %zu settings: output sane, recovered within "
                             "%.1f s",
                             cases, programs.size(), recoverySeconds()));
}

} // namespace validator
