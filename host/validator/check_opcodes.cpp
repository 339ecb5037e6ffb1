// Every dispatcher opcode from -1 to 100, known or not, with the indices a careless host sends
// (-1, 0, each count, INT32_MAX) and with a null pointer and a valid one (a large zeroed
// buffer). The plug-in may refuse anything; it must answer and stay usable.
#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <vector>

#include "host/validator/check_registry.h"
#include "host/validator/plugin_session.h"
#include "host/validator/sample_scan.h"

namespace validator {

namespace {

constexpr int32_t kFirstOpcode = -1;
constexpr int32_t kLastOpcode = 100;
constexpr std::size_t kBufferSize = 64 * 1024;
constexpr int32_t kBlock = 512;

// Opcode numbers of the interface that our header does not name.
constexpr int32_t kEffEditOpen = vst2::effEditOpen;
constexpr int32_t kEffOfflineNotify = 38;
constexpr int32_t kEffOfflinePrepare = 39;
constexpr int32_t kEffOfflineRun = 40;
constexpr int32_t kEffGetSpeakerArrangement = 69;

struct Skipped {
    int32_t opcode;
    const char* why;
};

// Opcodes that cannot be sent blindly by their definition.
const Skipped kSkipped[] = {
    {vst2::effClose, "effClose ends the instance and frees its record"},
    {kEffEditOpen, "effEditOpen needs a native window handle"},
};

bool skipped(int32_t opcode) {
    return std::any_of(std::begin(kSkipped), std::end(kSkipped),
                       [opcode](const Skipped& entry) { return entry.opcode == opcode; });
}

// How the `value` argument of an opcode is read, which decides what may be put in it.
enum class ValueUse {
    Edge,       // a number: gets the edge values like the index
    Pointer,    // a pointer to a structure: null or the second zeroed buffer
    ByteCount,  // the size of the data at ptr: 0 or the buffer's size
    EntryCount, // the number of entries at ptr: 0 or 1
    FrameCount, // the largest block the host will send: sane sizes only (see below)
};

ValueUse valueUse(int32_t opcode) {
    switch (opcode) {
    case vst2::effSetSpeakerArrangement:
    case kEffGetSpeakerArrangement:
        return ValueUse::Pointer;
    case vst2::effSetChunk:
        return ValueUse::ByteCount;
    case kEffOfflineNotify:
    case kEffOfflinePrepare:
    case kEffOfflineRun:
        return ValueUse::EntryCount;
    case vst2::effSetBlockSize:
        // A plug-in may size its buffers by the announced block; INT32_MAX frames would make it
        // allocate gigabytes by design, which says nothing about its robustness.
        return ValueUse::FrameCount;
    default:
        return ValueUse::Edge;
    }
}

std::vector<intptr_t> valuesFor(int32_t opcode, const std::vector<int32_t>& edges,
                                void* valueBuffer) {
    switch (valueUse(opcode)) {
    case ValueUse::Pointer:
        return {0, reinterpret_cast<intptr_t>(valueBuffer)};
    case ValueUse::ByteCount:
        return {0, static_cast<intptr_t>(kBufferSize)};
    case ValueUse::EntryCount:
        return {0, 1};
    case ValueUse::FrameCount:
        return {0, 1, 8192};
    case ValueUse::Edge:
        break;
    }
    std::vector<intptr_t> values{0};
    for (int32_t edge : edges) {
        if (edge != 0) {
            values.push_back(edge);
        }
    }
    return values;
}

std::string valueText(intptr_t value, const void* valueBuffer) {
    if (value != 0 && reinterpret_cast<const void*>(value) == valueBuffer) {
        return "a zeroed buffer";
    }
    return format("%lld", static_cast<long long>(value));
}

} // namespace

void checkOpcodes(const CheckOptions& options, CheckReport& report) {
    PluginSession session(options.pluginPath, report);
    Instance instance = session.create();
    if (!instance) {
        return;
    }
    std::vector<int32_t> edges{-1, 0, INT32_MAX};
    for (int32_t count : {instance->numParams(), instance->numPrograms(), instance->numInputs(),
                          instance->numOutputs()}) {
        if (std::find(edges.begin(), edges.end(), count) == edges.end()) {
            edges.push_back(count);
        }
    }
    std::sort(edges.begin(), edges.end());
    // Non-zero opt values for the opcodes that read it (sample rate, pan law, ...).
    const float opts[] = {0.0f, -1.0f, 1.0e30f, std::numeric_limits<float>::quiet_NaN()};

    std::vector<unsigned char> buffer(kBufferSize);
    std::vector<unsigned char> valueBuffer(kBufferSize);
    int64_t calls = 0;
    for (int32_t opcode = kFirstOpcode; opcode <= kLastOpcode; ++opcode) {
        if (skipped(opcode)) {
            continue;
        }
        for (int32_t index : edges) {
            for (intptr_t value : valuesFor(opcode, edges, valueBuffer.data())) {
                for (bool withPointer : {false, true}) {
                    for (float opt : opts) {
                        // The extra opt values only with the plainest other arguments.
                        if (opt != 0.0f && !(index == 0 && value == 0 && withPointer)) {
                            continue;
                        }
                        std::fill(buffer.begin(), buffer.end(), 0);
                        std::fill(valueBuffer.begin(), valueBuffer.end(), 0);
                        void* pointer = withPointer ? buffer.data() : nullptr;
                        report.doing("opcode %d, index %d, value %s, ptr %s, opt %g", opcode, index,
                                     valueText(value, valueBuffer.data()).c_str(),
                                     withPointer ? "a zeroed buffer" : "null",
                                     static_cast<double>(opt));
                        instance->dispatch(opcode, index, value, pointer, opt);
                        ++calls;
                    }
                }
            }
        }
    }

    // Still usable afterwards.
    report.doing("processing after the opcode sweep");
    AudioBuffers buffers(instance->numInputs(), instance->numOutputs(), kBlock);
    Random random(seedFor(options.seed, "opcodes"));
    prepare(*instance, 44100.0f, kBlock);
    for (int block = 0; block < 8; ++block) {
        buffers.fillSignal(random, 0.5f, kBlock);
        processBlock(*instance, buffers, kBlock);
        const SampleFault fault = firstBadSample(buffers.outputs(), buffers.outputCount(), kBlock);
        if (fault) {
            report.fail("after the opcode sweep the output has " + fault.describe());
            break;
        }
    }
    unprepare(*instance);
    report.doing("effClose after the opcode sweep");
    instance.reset();

    std::string edgeText;
    for (int32_t edge : edges) {
        edgeText += (edgeText.empty() ? "" : ", ") + std::to_string(edge);
    }
    report.note(format("%lld calls, indices %s", static_cast<long long>(calls), edgeText.c_str()));
    for (const Skipped& entry : kSkipped) {
        report.note(format("opcode %d skipped: %s", entry.opcode, entry.why));
    }
    report.note("effSetBlockSize gets 0, 1 and 8192 only: a plug-in may allocate for the "
                "announced block");
    report.setSummary(format("%lld calls to opcodes %d..%d answered without a crash",
                             static_cast<long long>(calls), kFirstOpcode, kLastOpcode));
}

} // namespace validator
