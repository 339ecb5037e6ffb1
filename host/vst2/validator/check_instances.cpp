// Opening and closing many instances, and running many at once, must not leave memory behind.
// Heap use is counted exactly by the validator's allocator hooks (live blocks and their usable
// sizes), which allocator caching cannot blur, and is what is judged. Resident memory is only
// reported: the C library keeps freed pages for reuse, so it grows with no leak at all.
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "host/vst2/validator/call_interposer.h"
#include "host/vst2/validator/check_registry.h"
#include "host/vst2/validator/plugin_session.h"
#include "host/vst2/validator/sample_scan.h"

namespace validator {

namespace {

constexpr int32_t kBlock = 512;
constexpr int32_t kBlocksPerInstance = 4;
constexpr int32_t kSideBySide = 16;
// Growth allowed over a whole phase. A real leak of one small block per instance exceeds both;
// our own per-instance work is identical every time, so a non-leaking plug-in shows zero.
constexpr int64_t kBlockTolerance = 8;
constexpr int64_t kByteTolerance = 4096;

int64_t residentBytes() {
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr) {
        return -1;
    }
    long total = 0;
    long resident = 0;
    const int read = std::fscanf(file, "%ld %ld", &total, &resident);
    std::fclose(file);
    return read == 2 ? static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE) : -1;
}

struct Snapshot {
    HeapUse heap;
    int64_t resident;
};

Snapshot snapshot() { return Snapshot{heapUse(), residentBytes()}; }

class InstanceRunner {
public:
    InstanceRunner(PluginSession& session, CheckReport& report, uint32_t seed)
        : session_(session), report_(report), random_(seed) {}

    // One instance through a host's whole life cycle. False when it could not be created.
    bool runOne() {
        Instance instance = session_.create();
        if (!instance) {
            return false;
        }
        run(*instance);
        return true;
    }

    // Instances alive at the same time, each prepared and processing in turn.
    bool runSideBySide(int32_t count) {
        std::vector<Instance> instances;
        for (int32_t i = 0; i < count; ++i) {
            Instance instance = session_.create();
            if (!instance) {
                return false;
            }
            prepare(*instance, 48000.0f, kBlock);
            instances.push_back(std::move(instance));
        }
        for (int32_t block = 0; block < kBlocksPerInstance; ++block) {
            for (Instance& instance : instances) {
                processChecked(*instance);
            }
        }
        for (Instance& instance : instances) {
            unprepare(*instance);
        }
        instances.clear();
        return true;
    }

private:
    void run(vsthost::PluginInstance& instance) {
        prepare(instance, 48000.0f, kBlock);
        for (int32_t block = 0; block < kBlocksPerInstance; ++block) {
            processChecked(instance);
        }
        unprepare(instance);
    }

    void processChecked(vsthost::PluginInstance& instance) {
        AudioBuffers& buffers = buffersFor(instance);
        buffers.fillSignal(random_, 0.5f, kBlock);
        processBlock(instance, buffers, kBlock);
        if (!outputFaultSeen_) {
            const SampleFault fault =
                firstBadSample(buffers.outputs(), buffers.outputCount(), kBlock);
            if (fault) {
                outputFaultSeen_ = true;
                report_.note("output: " + fault.describe() + " (judged by other checks)");
            }
        }
    }

    // One set of buffers for the whole run, made before any measurement starts.
    AudioBuffers& buffersFor(vsthost::PluginInstance& instance) {
        if (!buffers_) {
            buffers_ =
                std::make_unique<AudioBuffers>(instance.numInputs(), instance.numOutputs(), kBlock);
        }
        return *buffers_;
    }

    PluginSession& session_;
    CheckReport& report_;
    Random random_;
    std::unique_ptr<AudioBuffers> buffers_;
    bool outputFaultSeen_ = false;
};

void judgeGrowth(CheckReport& report, const char* phase, const Snapshot& before,
                 const Snapshot& after) {
    const int64_t blocks = after.heap.blocks - before.heap.blocks;
    const int64_t bytes = after.heap.bytes - before.heap.bytes;
    const int64_t resident =
        before.resident >= 0 && after.resident >= 0 ? after.resident - before.resident : 0;
    const std::string figures =
        format("%s: live heap %+lld blocks, %+lld bytes; resident %+lld KiB", phase,
               static_cast<long long>(blocks), static_cast<long long>(bytes),
               static_cast<long long>(resident / 1024));
    if (blocks > kBlockTolerance || bytes > kByteTolerance) {
        report.fail(figures + format(" (heap tolerance %lld blocks, %lld bytes)",
                                     static_cast<long long>(kBlockTolerance),
                                     static_cast<long long>(kByteTolerance)));
    } else {
        report.note(figures);
    }
}

} // namespace

void checkInstances(const CheckOptions& options, CheckReport& report) {
    const int32_t sequential = options.quick ? 50 : 200;
    const int32_t sideBySideRounds = options.quick ? 2 : 4;
    PluginSession session(options.pluginPath, report);
    if (!session.loaded()) {
        return;
    }
    InstanceRunner runner(session, report, seedFor(options.seed, "instances"));

    // Warm-up: whatever a plug-in or the C library sets up once per process.
    report.doing("warming up: 10 instances in a row and 16 side by side");
    for (int32_t i = 0; i < 10; ++i) {
        if (!runner.runOne()) {
            return;
        }
    }
    if (!runner.runSideBySide(kSideBySide)) {
        return;
    }

    startHeapAccounting();
    {
        // What one prepared instance holds, as the hooks see it: proof that they see the
        // plug-in's allocations at all.
        const HeapUse empty = heapUse();
        Instance instance = session.create();
        if (!instance) {
            return;
        }
        prepare(*instance, 48000.0f, kBlock);
        const HeapUse held = heapUse();
        report.note(format("one prepared instance holds %lld heap blocks, %lld bytes",
                           static_cast<long long>(held.blocks - empty.blocks),
                           static_cast<long long>(held.bytes - empty.bytes)));
        unprepare(*instance);
    }
    const Snapshot start = snapshot();
    for (int32_t i = 0; i < sequential; ++i) {
        report.doing("instance %d of %d in a row", i + 1, sequential);
        if (!runner.runOne()) {
            return;
        }
    }
    const Snapshot afterSequential = snapshot();
    for (int32_t round = 0; round < sideBySideRounds; ++round) {
        report.doing("round %d of %d with %d instances side by side", round + 1, sideBySideRounds,
                     kSideBySide);
        if (!runner.runSideBySide(kSideBySide)) {
            return;
        }
    }
    const Snapshot afterSideBySide = snapshot();

    judgeGrowth(report, format("%d in a row", sequential).c_str(), start, afterSequential);
    judgeGrowth(report,
                format("%d rounds of %d side by side", sideBySideRounds, kSideBySide).c_str(),
                afterSequential, afterSideBySide);
    report.setSummary(format("%d instances in a row and %d rounds of %d side by side; no growth "
                             "of the live heap",
                             sequential, sideBySideRounds, kSideBySide));
}

} // namespace validator
