// Parameters set from one thread while another processes audio, as a host's automation or GUI
// thread does: random values, values outside 0..1, infinities, NaN and subnormals. A value set
// within 0..1 must read back within 0..1 (a failure otherwise); one the host sent outside that
// range is the host's error, so reading it back as it came is only a warning. Every text must
// end within its limit. The first half of the changes stays within 0..1, and the audio must
// stay finite throughout it; the second half mixes in the odd values, after which non-finite
// audio is the host's doing as much as the plug-in's, and a warning.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "host/validator/check_registry.h"
#include "host/validator/plugin_session.h"
#include "host/validator/sample_scan.h"

namespace validator {

namespace {

constexpr int32_t kBlock = 256;
// With --single-thread: parameter changes between two blocks.
constexpr int32_t kChangesPerBlock = 16;
constexpr int64_t kMinBlocks = 200;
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

} // namespace

void checkParameters(const CheckOptions& options, CheckReport& report) {
    PluginSession session(options.pluginPath, report);
    Instance instance = session.create();
    if (!instance) {
        return;
    }
    const int32_t parameters = instance->numParams();
    if (parameters <= 0) {
        report.setSummary("the plug-in has no parameters");
        return;
    }
    const int64_t iterations = options.quick ? 1000 : 4000;
    Random random(seedFor(options.seed, "parameters"));
    AudioBuffers buffers(instance->numInputs(), instance->numOutputs(), kBlock);
    prepare(*instance, 44100.0f, kBlock);

    std::atomic<bool> started{false};
    std::atomic<bool> stop{false};
    // Set before the first odd value is sent; the audio thread reads it after each block.
    std::atomic<bool> oddSent{false};
    AudioResult audio;
    vsthost::PluginInstance& plugin = *instance;
    Random signal(seedFor(options.seed, "parameters audio"));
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
    // At least kMinBlocks blocks are processed while the changes go on.
    int64_t changes = 0;
    for (; changes < iterations || audio.blocks.load() < kMinBlocks; ++changes) {
        if (options.singleThread && changes % kChangesPerBlock == 0) {
            report.doing("processReplacing after %lld changes", static_cast<long long>(changes));
            processOne();
        }
        const int32_t index = static_cast<int32_t>(random.below(static_cast<uint32_t>(parameters)));
        const bool odd = changes >= iterations / 2 && random.below(2) != 0;
        if (odd) {
            oddSent.store(true, std::memory_order_release);
        }
        const float value = odd ? kOddValues[random.below(std::size(kOddValues))] : random.unit();
        // Past the planned changes only the audio thread's progress is awaited; a plug-in hung
        // in processReplacing is then named as such.
        const bool waiting = changes >= iterations;
        if (waiting) {
            report.doing("processReplacing on the audio thread, still at block %lld (changes go on "
                         "until %lld blocks are done)",
                         static_cast<long long>(audio.blocks.load()),
                         static_cast<long long>(kMinBlocks));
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
        judgeReadBack(index, plugin.getParameter(index), format("parameter %d", index));
        for (const TextOpcode& text : kTextOpcodes) {
            texts.check(plugin, text, index);
        }
    }
    stop.store(true, std::memory_order_release);
    if (audioThread.joinable()) {
        audioThread.join();
    }
    unprepare(plugin);

    reportFault(report, "output while parameters changed within 0..1", audio.fault);
    if (audio.oddFault) {
        report.warn("output after values outside 0..1, infinities or NaN were sent: " +
                    audio.oddFault.describe());
    }
    if (valueFaults + valueWarnings > 3) {
        report.note(format("%d values read back outside 0..1 in all, %d of them after a value "
                           "outside 0..1 was sent",
                           valueFaults + valueWarnings, valueWarnings));
    }
    texts.summarise();
    if (options.singleThread) {
        report.note(format("one thread (--single-thread): %d changes between blocks, not "
                           "concurrent with processing",
                           kChangesPerBlock));
    }
    report.note(
        format("%lld changes of %d parameters while %lld blocks of %d frames were processed",
               static_cast<long long>(changes), parameters,
               static_cast<long long>(audio.blocks.load()), kBlock));
    report.setSummary(format("%lld changes during processing; values read back within 0..1, "
                             "texts terminated within %zu bytes",
                             static_cast<long long>(changes), kTextLimit));
}

} // namespace validator
