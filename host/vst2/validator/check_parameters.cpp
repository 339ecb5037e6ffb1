// Parameters set from one thread while another processes audio, as a host's automation or GUI
// thread does: random values, values outside 0..1, infinities, NaN and subnormals. A value set
// within 0..1 must read back within 0..1 (a failure otherwise); one the host sent outside that
// range is the host's error, so reading it back as it came is only a warning. Every text must
// end within its limit. The check has two parts, each on a fresh instance in a child process of
// its own. In the first, every value stays within 0..1, as hosts send them: the audio must stay
// finite, and a crash or a hang fails. The second mixes in the odd values; once one was sent,
// non-finite audio, a crash or a hang is the host's doing as much as the plug-in's, and a
// warning.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "host/vst2/validator/check_registry.h"
#include "host/vst2/validator/child_runner.h"
#include "host/vst2/validator/plugin_session.h"
#include "host/vst2/validator/sample_scan.h"

namespace validator {

namespace {

constexpr int32_t kBlock = 256;
// With --single-thread: parameter changes between two blocks.
constexpr int32_t kChangesPerBlock = 16;
// Blocks processed at least while the changes with the odd values go on.
constexpr int64_t kMinBlocks = 200;
// Of the check's time limit, what its two children may take; the rest is left for judging them.
constexpr double kChildrenShare = 0.95;
// The info line a part writes just before it sends its first value outside 0..1, so that a crash
// or a hang can be told to come before it or after it.
constexpr char kOddMark[] = "first value outside 0..1 sent at change ";
// A part's summary when the plug-in has no parameters to change.
constexpr char kNoParameters[] = "the plug-in has no parameters";
// Hosts commonly hand 64 bytes or more for a parameter's name, label and display text, though
// the interface's nominal limit is 8 characters; a plug-in must terminate within 64.
constexpr std::size_t kTextLimit = 64;
constexpr std::size_t kGuardBytes = 192;
constexpr std::size_t kNominalTextLength = 8;
constexpr unsigned char kGuard = 0xA5;

const float kOddValues[] = {
    -1.0f,
    2.0f,
    -0.001f,
    1.001f,
    -1.0e30f,
    1.0e30f,
    -0.0f,
    1.0e-40f,
    std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::quiet_NaN(),
    std::numeric_limits<float>::max(),
    std::numeric_limits<float>::denorm_min(),
};

struct TextOpcode {
    int32_t opcode;
    const char* name;
};

const TextOpcode kTextOpcodes[] = {
    {vst2::effGetParamName, "effGetParamName"},
    {vst2::effGetParamLabel, "effGetParamLabel"},
    {vst2::effGetParamDisplay, "effGetParamDisplay"},
};

// What the audio thread saw; written by it only, read after it has been joined.
struct AudioResult {
    std::atomic<int64_t> blocks{0};
    SampleFault fault;    // while every value sent lay within 0..1
    SampleFault oddFault; // once odd values were sent
};

class TextChecker {
public:
    explicit TextChecker(CheckReport& report)
        : report_(report), buffer_(kTextLimit + kGuardBytes) {}

    void check(vsthost::PluginInstance& instance, const TextOpcode& text, int32_t index) {
        std::fill(buffer_.begin(), buffer_.end(), kGuard);
        instance.dispatch(text.opcode, index, 0, buffer_.data());
        const auto terminator = std::find(buffer_.begin(), buffer_.begin() + kTextLimit, 0);
        const bool guardsIntact = std::all_of(buffer_.begin() + kTextLimit, buffer_.end(),
                                              [](unsigned char c) { return c == kGuard; });
        if (buffer_[0] == kGuard) {
            // Nothing written at all: a refusal, not a fault.
            return;
        }
        if (terminator == buffer_.begin() + kTextLimit || !guardsIntact) {
            if (faults_ < 3) {
                report_.fail(format("%s of parameter %d is not terminated within %zu bytes%s",
                                    text.name, index, kTextLimit,
                                    guardsIntact ? "" : " (bytes past the limit were written)"));
            }
            ++faults_;
            return;
        }
        const std::size_t length = static_cast<std::size_t>(terminator - buffer_.begin());
        if (length > longest_) {
            longest_ = length;
            longestText_ = std::string(reinterpret_cast<const char*>(buffer_.data()), length);
            longestName_ = text.name;
        }
    }

    void summarise() const {
        if (longest_ > kNominalTextLength) {
            report_.note(format("longest text %zu characters (%s \"%s\"); the interface's "
                                "nominal limit is %zu, which hosts commonly exceed",
                                longest_, longestName_, longestText_.c_str(), kNominalTextLength));
        }
    }

private:
    CheckReport& report_;
    std::vector<unsigned char> buffer_;
    int faults_ = 0;
    std::size_t longest_ = 0;
    std::string longestText_;
    const char* longestName_ = "";
};

// One part of the check on a fresh instance: the changes within 0..1 only, or with the odd
// values mixed in. The summary is the number of changes, unless a finding replaced it.
void runPart(PluginSession& session, const CheckOptions& options, CheckReport& report,
             bool outOfRange) {
    Instance instance = session.create();
    if (!instance) {
        return;
    }
    const int32_t parameters = instance->numParams();
    if (parameters <= 0) {
        report.setSummary(kNoParameters);
        return;
    }
    const int64_t iterations = (options.quick ? 1000 : 4000) / 2;
    const char* part = outOfRange ? "values outside 0..1 mixed in" : "values within 0..1";
    Random random(seedFor(options.seed, outOfRange ? "parameters out of range" : "parameters"));
    AudioBuffers buffers(instance->numInputs(), instance->numOutputs(), kBlock);
    prepare(*instance, 44100.0f, kBlock);

    std::atomic<bool> started{false};
    std::atomic<bool> stop{false};
    // Set before the first odd value is sent; the audio thread reads it after each block.
    std::atomic<bool> oddSent{false};
    AudioResult audio;
    vsthost::PluginInstance& plugin = *instance;
    Random signal(
        seedFor(options.seed, outOfRange ? "parameters out of range audio" : "parameters audio"));
    auto processOne = [&] {
        buffers.fillSignal(signal, 0.5f, kBlock);
        processBlock(plugin, buffers, kBlock);
        const SampleFault found = firstBadSample(buffers.outputs(), buffers.outputCount(), kBlock);
        SampleFault& kept = oddSent.load(std::memory_order_acquire) ? audio.oddFault : audio.fault;
        kept = worseFault(kept, found);
        ++audio.blocks;
    };
    std::thread audioThread;
    if (!options.singleThread) {
        report.doing("the first processReplacing on the audio thread");
        audioThread = std::thread([&] {
            while (!stop.load(std::memory_order_acquire)) {
                processOne();
                started.store(true, std::memory_order_release);
            }
        });
        while (!started.load(std::memory_order_acquire)) {
            std::this_thread::yield();
        }
    }

    TextChecker texts(report);
    int valueFaults = 0;
    int valueWarnings = 0;
    // Whether the last value set for each parameter lay outside 0..1.
    std::vector<bool> setOutside(static_cast<std::size_t>(parameters), false);
    auto judgeReadBack = [&](int32_t index, float readBack, const std::string& what) {
        if (readBack >= 0.0f && readBack <= 1.0f) {
            return;
        }
        const std::string line =
            format("%s reads back %g, outside 0..1", what.c_str(), static_cast<double>(readBack));
        if (!setOutside[static_cast<std::size_t>(index)]) {
            if (valueFaults++ < 3) {
                report.fail(line);
            }
        } else if (valueWarnings++ < 3) {
            report.warn(line + " (the value sent was outside 0..1 too)");
        }
    };
    // Before the first odd value the audio thread shows that it still gets through blocks, so
    // that a hang after the mark cannot have begun before it.
    auto markFirstOdd = [&](int64_t change) {
        const int64_t blocks = audio.blocks.load();
        while (!options.singleThread && audio.blocks.load() < blocks + 2) {
            report.doing("processReplacing on the audio thread, still at block %lld, before the "
                         "first value outside 0..1 is sent",
                         static_cast<long long>(audio.blocks.load()));
            std::this_thread::yield();
        }
        report.note(format("%s%lld, with the audio at block %lld", kOddMark,
                           static_cast<long long>(change),
                           static_cast<long long>(audio.blocks.load())));
        oddSent.store(true, std::memory_order_release);
    };
    // The first part makes its changes, however many blocks the audio thread got through in
    // the meantime; the second goes on until at least kMinBlocks blocks were processed.
    const int64_t minBlocks = outOfRange ? kMinBlocks : 0;
    int64_t changes = 0;
    for (; changes < iterations || audio.blocks.load() < minBlocks; ++changes) {
        if (options.singleThread && changes % kChangesPerBlock == 0) {
            report.doing("processReplacing after %lld changes", static_cast<long long>(changes));
            processOne();
        }
        const int32_t index = static_cast<int32_t>(random.below(static_cast<uint32_t>(parameters)));
        const bool odd = outOfRange && random.below(2) != 0;
        if (odd && !oddSent.load()) {
            markFirstOdd(changes);
        }
        const float value = odd ? kOddValues[random.below(std::size(kOddValues))] : random.unit();
        // Past the planned changes only the audio thread's progress is awaited; a plug-in hung
        // in processReplacing is then named as such.
        const bool waiting = changes >= iterations;
        if (waiting) {
            report.doing("processReplacing on the audio thread, still at block %lld (changes go on "
                         "until %lld blocks are done)",
                         static_cast<long long>(audio.blocks.load()),
                         static_cast<long long>(minBlocks));
        } else {
            report.doing("setParameter(%d, %g) while processing", index,
                         static_cast<double>(value));
        }
        plugin.setParameter(index, value);
        setOutside[static_cast<std::size_t>(index)] = !(value >= 0.0f && value <= 1.0f);
        judgeReadBack(index, plugin.getParameter(index),
                      format("parameter %d set to %g", index, static_cast<double>(value)));
        const TextOpcode& text = kTextOpcodes[random.below(std::size(kTextOpcodes))];
        if (!waiting) {
            report.doing("%s of parameter %d while processing", text.name, index);
        }
        texts.check(plugin, text, index);
    }
    // Every parameter once more, with every text.
    for (int32_t index = 0; index < parameters; ++index) {
        report.doing("getParameter and the texts of parameter %d after the changes", index);
        judgeReadBack(index, plugin.getParameter(index), format("parameter %d", index));
        for (const TextOpcode& text : kTextOpcodes) {
            texts.check(plugin, text, index);
        }
    }
    // A block that never returns now shows as a hang in joining the audio thread.
    report.doing("processReplacing on the audio thread after the changes, at block %lld",
                 static_cast<long long>(audio.blocks.load()));
    stop.store(true, std::memory_order_release);
    if (audioThread.joinable()) {
        audioThread.join();
    }
    report.doing("suspending after the changes");
    unprepare(plugin);

    reportFault(report, "output while parameters changed within 0..1", audio.fault);
    if (audio.oddFault) {
        report.warn("output after values outside 0..1, infinities or NaN were sent: " +
                    audio.oddFault.describe());
    }
    if (valueFaults + valueWarnings > 3) {
        report.note(format("%s: %d values read back outside 0..1 in all, %d of them after a "
                           "value outside 0..1 was sent",
                           part, valueFaults + valueWarnings, valueWarnings));
    }
    texts.summarise();
    report.note(
        format("%s: %lld changes of %d parameters while %lld blocks of %d frames were processed",
               part, static_cast<long long>(changes), parameters,
               static_cast<long long>(audio.blocks.load()), kBlock));
    report.doing("effClose after the changes");
    instance.reset();
    report.setSummary(format("%lld", static_cast<long long>(changes)));
}

// The lines a part's child found, at their levels.
void relayLines(const ChildOutcome& outcome, CheckReport& report) {
    std::size_t start = 0;
    while (start < outcome.details.size()) {
        std::size_t end = outcome.details.find('\n', start);
        end = end == std::string::npos ? outcome.details.size() : end;
        const std::string line = outcome.details.substr(start, end - start);
        if (line.rfind("fail: ", 0) == 0) {
            report.fail(line.substr(6));
        } else if (line.rfind("warn: ", 0) == 0) {
            report.warn(line.substr(6));
        } else if (line.rfind("info: ", 0) == 0) {
            report.note(line.substr(6));
        }
        start = end + 1;
    }
}

// Judges a part's child: its findings as they are; a crash or a hang fails, unless it came
// after the part had sent a value outside 0..1. The number of changes, or 0.
long long judgePart(const ChildOutcome& outcome, double seconds, CheckReport& report) {
    // What the plug-in printed, for the validator to show with a failed check.
    std::fwrite(outcome.output.data(), 1, outcome.output.size(), stdout);
    std::fflush(stdout);
    const bool finished =
        outcome.kind == ChildOutcome::Kind::Passed || outcome.kind == ChildOutcome::Kind::Failed;
    if (!finished) {
        const std::string ending = describeEnding(outcome, seconds) +
                                   (outcome.doing.empty() ? "" : " during " + outcome.doing);
        if (outcome.details.find(std::string("info: ") + kOddMark) != std::string::npos) {
            report.warn("after values outside 0..1 were sent, the plug-in " + ending);
        } else {
            report.fail("with values within 0..1, the plug-in " + ending);
        }
    }
    relayLines(outcome, report);
    return finished ? std::atoll(outcome.summary.c_str()) : 0;
}

} // namespace

void checkParameters(const CheckOptions& options, CheckReport& report) {
    const auto start = std::chrono::steady_clock::now();
    PluginSession session(options.pluginPath, report);
    if (!session.loaded()) {
        return;
    }
    // No instance lives in this process: each part's child makes its own, so no thread of the
    // plug-in runs here when the next child is forked. Each child's time limit lies within the
    // check's, the first taking at most half of it.
    const double budget = options.timeoutSeconds * kChildrenShare;
    const double withinSeconds = budget / 2.0;
    const ChildOutcome within = runInChild(
        [&](CheckReport& child) { runPart(session, options, child, false); }, withinSeconds);
    if (within.kind == ChildOutcome::Kind::Passed && within.summary == kNoParameters) {
        report.setSummary(kNoParameters);
        return;
    }
    const long long withinChanges = judgePart(within, withinSeconds, report);

    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // What the first part left of the children's share, and a moment at least.
    const double outsideSeconds = std::max(budget - elapsed, 0.1);
    const ChildOutcome outside = runInChild(
        [&](CheckReport& child) { runPart(session, options, child, true); }, outsideSeconds);
    const long long outsideChanges = judgePart(outside, outsideSeconds, report);

    if (options.singleThread) {
        report.note(format("one thread (--single-thread): %d changes between blocks, not "
                           "concurrent with processing",
                           kChangesPerBlock));
    }
    report.note("each part on a fresh instance in a child of its own");
    report.setSummary(format("%lld changes during processing, %lld of them with values outside "
                             "0..1 mixed in; values read back within 0..1, texts terminated "
                             "within %zu bytes",
                             withinChanges + outsideChanges, outsideChanges, kTextLimit));
}

} // namespace validator
