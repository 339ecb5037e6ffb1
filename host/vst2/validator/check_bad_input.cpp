// Input no host should send but some do (a broken upstream plug-in, an uninitialised buffer):
// NaN, infinities, 1e30 and subnormals, as a whole block and as a single sample. What a plug-in
// does with such input is largely its own choice: a linear one passes 1e30 or NaN straight
// through, one with a long release takes a while to sound normal again. So only two things
// fail: non-finite output from finite input (1e30, a subnormal), and no recovery at all, still
// more than 6 dB away from an undisturbed instance 5 s later. Non-finite output from non-finite
// input, output above full scale, and a recovery slower than 0.1 s are warnings. A plug-in that
// recovers by clearing its state starts afresh, and its level controls need a moment to settle
// again, as they do after it is first switched on.
#include <cmath>
#include <limits>
#include <vector>

#include "host/vst2/validator/check_registry.h"
#include "host/vst2/validator/plugin_session.h"
#include "host/vst2/validator/program_list.h"
#include "host/vst2/validator/sample_scan.h"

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
// Only a plug-in that has not recovered after 0.1 s is rendered this long (5 s after the bad
// block), to tell a slow recovery from none.
constexpr int32_t kLongBlocks = kBadBlock + 1 + static_cast<int32_t>(5.0f * kRate / kBlock) + 1;
// "Sounds normal": within this many dB of the undisturbed instance, judged where that one is
// above the floor.
constexpr double kRecoveryToleranceDb = 6.0;
constexpr double kLevelFloor = 1.0e-4;

double secondsAfterBadBlock(int32_t block) {
    return static_cast<double>((block - kBadBlock - 1) * kBlock) / kRate;
}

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
    // The worst output from the bad block on.
    SampleFault fault;
    int32_t faultBlock = -1;
};

// Renders `blocks` blocks of a fixed signal; with `bad`, block kBadBlock carries the bad value
// in every sample of every channel (whole) or in one sample of the first channel.
Rendered render(PluginSession& session, const ProgramChoice& program, uint32_t seed,
                const BadValue* bad, bool whole, int32_t blocks) {
    Rendered rendered;
    Instance instance = session.create();
    if (!instance) {
        return rendered;
    }
    select(*instance, program);
    prepare(*instance, kRate, kBlock);
    AudioBuffers buffers(instance->numInputs(), instance->numOutputs(), kBlock);
    Random signal(seed);
    for (int32_t block = 0; block < blocks; ++block) {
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
        if (block >= kBadBlock) {
            const SampleFault fault =
                worseFault(rendered.fault, firstBadSample(outputs, buffers.outputCount(), kBlock));
            if (fault.kind != rendered.fault.kind) {
                rendered.fault = fault;
                rendered.faultBlock = block;
            }
        }
        rendered.blockRms.push_back(rmsLevel(outputs, buffers.outputCount(), kBlock));
    }
    unprepare(*instance);
    return rendered;
}

// Whether block `block` of `disturbed` sounds as the undisturbed reference does.
bool soundsNormal(const Rendered& reference, const Rendered& disturbed, int32_t block) {
    const double expected = reference.blockRms[static_cast<std::size_t>(block)];
    const double got = disturbed.blockRms[static_cast<std::size_t>(block)];
    if (expected > kLevelFloor) {
        return std::fabs(toDecibels(got) - toDecibels(expected)) <= kRecoveryToleranceDb;
    }
    return got <= kLevelFloor * 2.0;
}

// The first block from which the disturbed render sounds normal to its end, or -1.
int32_t recoveredFrom(const Rendered& reference, const Rendered& disturbed) {
    int32_t from = -1;
    for (int32_t block = kBadBlock + 1; block < static_cast<int32_t>(disturbed.blockRms.size());
         ++block) {
        if (!soundsNormal(reference, disturbed, block)) {
            from = -1;
        } else if (from < 0) {
            from = block;
        }
    }
    return from;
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
    int warnings = 0;
    int slow = 0;
    auto fail = [&](const std::string& reason) {
        if (failures++ < CheckReport::kKeptFailures) {
            report.fail(reason);
        }
    };
    auto warn = [&](const std::string& reason) {
        if (warnings++ < CheckReport::kKeptFailures) {
            report.warn(reason);
        }
    };
    for (const ProgramChoice& program : programs) {
        const std::string name = describe(program);
        report.doing("%s: the undisturbed reference", name.c_str());
        const Rendered reference = render(session, program, seed, nullptr, false, kBlocks);
        if (static_cast<int32_t>(reference.blockRms.size()) != kBlocks) {
            return;
        }
        Rendered longReference;
        for (const BadValue& bad : kBadValues) {
            for (bool whole : {true, false}) {
                const char* pattern = whole ? "a whole block of" : "one sample of";
                const std::string what = format("%s, %s %s", name.c_str(), pattern, bad.name);
                report.doing("%s", what.c_str());
                const Rendered disturbed = render(session, program, seed, &bad, whole, kBlocks);
                ++cases;
                if (static_cast<int32_t>(disturbed.blockRms.size()) != kBlocks) {
                    return;
                }
                if (disturbed.fault) {
                    const std::string line = format("%s in block %d: block %d has ", what.c_str(),
                                                    kBadBlock, disturbed.faultBlock) +
                                             disturbed.fault.describe();
                    if (disturbed.fault.nonFinite() && std::isfinite(bad.value)) {
                        fail(line + " (from finite input)");
                    } else {
                        warn(line);
                    }
                }
                if (soundsNormal(reference, disturbed, kJudgedBlock)) {
                    continue;
                }
                // Not normal after 0.1 s: slow, or never?
                report.doing("%s, rendered for %.0f s", what.c_str(),
                             secondsAfterBadBlock(kLongBlocks));
                if (longReference.blockRms.empty()) {
                    longReference = render(session, program, seed, nullptr, false, kLongBlocks);
                }
                const Rendered longer = render(session, program, seed, &bad, whole, kLongBlocks);
                if (longReference.blockRms.size() != longer.blockRms.size() ||
                    static_cast<int32_t>(longer.blockRms.size()) != kLongBlocks) {
                    return;
                }
                const int32_t from = recoveredFrom(longReference, longer);
                const double got = disturbed.blockRms[kJudgedBlock];
                const double expected = reference.blockRms[kJudgedBlock];
                if (from < 0) {
                    fail(format("%s: not recovered within %.1f s (%.1f dBFS RMS against %.1f "
                                "undisturbed at the end)",
                                what.c_str(), secondsAfterBadBlock(kLongBlocks),
                                toDecibels(longer.blockRms.back()),
                                toDecibels(longReference.blockRms.back())));
                } else {
                    ++slow;
                    warn(format("%s: recovered only %.2f s later (after 0.1 s: %.1f dBFS RMS "
                                "against %.1f undisturbed)",
                                what.c_str(), secondsAfterBadBlock(from), toDecibels(got),
                                toDecibels(expected)));
                }
            }
        }
    }
    if (failures + warnings > CheckReport::kKeptFailures) {
        report.note(format("%d failures and %d warnings in all", failures, warnings));
    }
    report.setSummary(format("%d cases over %zu settings: output finite, recovered within "
                             "%.1f s",
                             cases, programs.size(), secondsAfterBadBlock(kJudgedBlock)));
    if (slow > 0) {
        report.note(format("%d cases recovered more slowly than %.1f s", slow,
                           secondsAfterBadBlock(kJudgedBlock)));
    }
}

} // namespace validator
