// Two kinds of dispatcher calls. The calls hosts make, with the arguments they give (queries
// with buffers of the usual sizes, programs selected between effBeginSetProgram and
// effEndSetProgram, the chunk saved and restored, processing started and stopped), must all be
// answered: a crash or a hang there fails. Then robustness probes that no host makes: every
// opcode from -1 to 100, known or not, with the indices a careless host might send (-1, 0, each
// count, INT32_MAX) and with a null pointer and a valid one (a large zeroed buffer). Each
// opcode's probes run on a fresh instance in a child process of their own, so a crash on one
// opcode is a warning for that opcode and every later opcode is still tried.
#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <vector>

#include "host/vst2/validator/check_registry.h"
#include "host/vst2/validator/child_runner.h"
#include "host/vst2/validator/plugin_session.h"
#include "host/vst2/validator/sample_scan.h"

namespace validator {

namespace {

constexpr int32_t kFirstOpcode = -1;
constexpr int32_t kLastOpcode = 100;
constexpr std::size_t kBufferSize = 64 * 1024;
// Hosts hand 256 bytes or less for a name or a text.
constexpr std::size_t kTextBuffer = 256;
constexpr int32_t kBlock = 512;
// Time limit of one child: the host calls, or one opcode's probes.
constexpr double kChildSeconds = 60.0;

// Opcode numbers of the interface that our header does not name.
constexpr int32_t kEffEditOpen = vst2::effEditOpen;
constexpr int32_t kEffBeginSetProgram = 67;
constexpr int32_t kEffEndSetProgram = 68;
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

// -1, 0, each count of the instance and INT32_MAX, in order.
std::vector<int32_t> edgeIndices(vsthost::PluginInstance& instance) {
    std::vector<int32_t> edges{-1, 0, INT32_MAX};
    for (int32_t count : {instance.numParams(), instance.numPrograms(), instance.numInputs(),
                          instance.numOutputs()}) {
        if (std::find(edges.begin(), edges.end(), count) == edges.end()) {
            edges.push_back(count);
        }
    }
    std::sort(edges.begin(), edges.end());
    return edges;
}

// Processes a few blocks of a test signal; a non-finite sample is a warning after probes, a
// failure otherwise.
void processSome(vsthost::PluginInstance& instance, CheckReport& report, uint32_t seed,
                 const char* context, bool probe) {
    AudioBuffers buffers(instance.numInputs(), instance.numOutputs(), kBlock);
    Random random(seed);
    prepare(instance, 44100.0f, kBlock);
    for (int block = 0; block < 4; ++block) {
        buffers.fillSignal(random, 0.5f, kBlock);
        processBlock(instance, buffers, kBlock);
        const SampleFault fault = firstBadSample(buffers.outputs(), buffers.outputCount(), kBlock);
        if (fault.nonFinite()) {
            const std::string line = std::string(context) + " the output has " + fault.describe();
            probe ? report.warn(line) : report.fail(line);
            break;
        }
    }
    unprepare(instance);
}

// The calls hosts make in normal use, in the order they make them.
void hostCalls(PluginSession& session, CheckReport& report, uint32_t seed) {
    Instance instance = session.create();
    if (!instance) {
        return;
    }
    vsthost::PluginInstance& plugin = *instance;
    std::vector<char> text(kTextBuffer);
    auto textCall = [&](int32_t opcode, int32_t index, const char* name) {
        std::fill(text.begin(), text.end(), 0);
        report.doing("%s, index %d, with a zeroed buffer of %zu bytes", name, index, kTextBuffer);
        plugin.dispatch(opcode, index, 0, text.data());
    };
    auto plainCall = [&](int32_t opcode, int32_t index, intptr_t value, float opt,
                         const char* name) {
        report.doing("%s, index %d, value %lld, opt %g", name, index, static_cast<long long>(value),
                     static_cast<double>(opt));
        plugin.dispatch(opcode, index, value, nullptr, opt);
    };
    plainCall(vst2::effGetVstVersion, 0, 0, 0.0f, "effGetVstVersion");
    plainCall(vst2::effGetPlugCategory, 0, 0, 0.0f, "effGetPlugCategory");
    plainCall(vst2::effGetVendorVersion, 0, 0, 0.0f, "effGetVendorVersion");
    textCall(vst2::effGetEffectName, 0, "effGetEffectName");
    textCall(vst2::effGetVendorString, 0, "effGetVendorString");
    textCall(vst2::effGetProductString, 0, "effGetProductString");
    bool events = false;
    for (const char* capability :
         {"receiveVstEvents", "receiveVstMidiEvent", "receiveVstTimeInfo", "sendVstEvents",
          "sendVstMidiEvent", "offline", "bypass", "noRealTime", "midiProgramNames", "1in1out",
          "2in2out", "plugAsChannelInsert", "mixDryWet"}) {
        report.doing("effCanDo \"%s\"", capability);
        const intptr_t answer = plugin.canDo(capability);
        if (answer > 0 && (std::strcmp(capability, "receiveVstEvents") == 0 ||
                           std::strcmp(capability, "receiveVstMidiEvent") == 0)) {
            events = true;
        }
    }
    plainCall(vst2::effSetSampleRate, 0, 0, 48000.0f, "effSetSampleRate");
    plainCall(vst2::effSetBlockSize, 0, 1024, 0.0f, "effSetBlockSize");
    plainCall(vst2::effSetProcessPrecision, 0, vst2::kVstProcessPrecision32, 0.0f,
              "effSetProcessPrecision");
    plainCall(vst2::effGetNumMidiInputChannels, 0, 0, 0.0f, "effGetNumMidiInputChannels");
    plainCall(vst2::effGetNumMidiOutputChannels, 0, 0, 0.0f, "effGetNumMidiOutputChannels");
    for (int32_t index = 0; index < plugin.numInputs(); ++index) {
        vst2::VstPinProperties pin;
        report.doing("effGetInputProperties, index %d", index);
        plugin.inputProperties(index, pin);
    }
    for (int32_t index = 0; index < plugin.numOutputs(); ++index) {
        vst2::VstPinProperties pin;
        report.doing("effGetOutputProperties, index %d", index);
        plugin.outputProperties(index, pin);
    }
    for (int32_t index = 0; index < plugin.numParams(); ++index) {
        textCall(vst2::effGetParamName, index, "effGetParamName");
        textCall(vst2::effGetParamLabel, index, "effGetParamLabel");
        textCall(vst2::effGetParamDisplay, index, "effGetParamDisplay");
        plainCall(vst2::effCanBeAutomated, index, 0, 0.0f, "effCanBeAutomated");
        vst2::VstParameterProperties properties;
        report.doing("effGetParameterProperties, index %d", index);
        plugin.parameterProperties(index, properties);
    }
    plainCall(vst2::effGetProgram, 0, 0, 0.0f, "effGetProgram");
    for (int32_t program = 0; program < plugin.numPrograms(); ++program) {
        textCall(vst2::effGetProgramNameIndexed, program, "effGetProgramNameIndexed");
        plainCall(kEffBeginSetProgram, 0, 0, 0.0f, "effBeginSetProgram");
        plainCall(vst2::effSetProgram, 0, program, 0.0f, "effSetProgram");
        plainCall(kEffEndSetProgram, 0, 0, 0.0f, "effEndSetProgram");
        textCall(vst2::effGetProgramName, 0, "effGetProgramName");
    }
    if ((plugin.effect()->flags & vst2::effFlagsProgramChunks) != 0) {
        for (bool isProgram : {false, true}) {
            report.doing("effGetChunk and effSetChunk of its own %s chunk",
                         isProgram ? "program" : "bank");
            const std::vector<uint8_t> chunk = plugin.getChunk(isProgram);
            if (!chunk.empty()) {
                plugin.setChunk(chunk, isProgram);
            }
        }
    }
    plainCall(vst2::effGetTailSize, 0, 0, 0.0f, "effGetTailSize");
    plainCall(vst2::effMainsChanged, 0, 1, 0.0f, "effMainsChanged");
    plainCall(vst2::effStartProcess, 0, 0, 0.0f, "effStartProcess");
    if (events) {
        report.doing("effProcessEvents with a note on and off");
        plugin.sendMidi({{0, {0x90, 60, 100}}, {16, {0x80, 60, 0}}});
    }
    plainCall(vst2::effStopProcess, 0, 0, 0.0f, "effStopProcess");
    plainCall(vst2::effMainsChanged, 0, 0, 0.0f, "effMainsChanged");
    report.doing("processing after the host calls");
    processSome(plugin, report, seed, "after the host calls", false);
    std::string edgeText;
    for (int32_t edge : edgeIndices(plugin)) {
        edgeText += (edgeText.empty() ? "" : ", ") + std::to_string(edge);
    }
    report.doing("effClose after the host calls");
    instance.reset();
    report.note("probe indices " + edgeText);
}

// Every probe of one opcode on a fresh instance, then a few blocks of processing. The summary
// says how many calls were made, unless a warning replaced it.
void probeOpcode(PluginSession& session, CheckReport& report, int32_t opcode, uint32_t seed) {
    Instance instance = session.create();
    if (!instance) {
        return;
    }
    const std::vector<int32_t> edges = edgeIndices(*instance);
    int64_t calls = 0;
    // Non-zero opt values for the opcodes that read it (sample rate, pan law, ...).
    const float opts[] = {0.0f, -1.0f, 1.0e30f, std::numeric_limits<float>::quiet_NaN()};
    std::vector<unsigned char> buffer(kBufferSize);
    std::vector<unsigned char> valueBuffer(kBufferSize);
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
    report.doing("processing after probing opcode %d", opcode);
    processSome(*instance, report, seed, format("after probing opcode %d", opcode).c_str(), true);
    report.doing("effClose after probing opcode %d", opcode);
    instance.reset();
    report.setSummary(format("%lld", static_cast<long long>(calls)));
}

} // namespace

void checkOpcodes(const CheckOptions& options, CheckReport& report) {
    PluginSession session(options.pluginPath, report);
    if (!session.loaded()) {
        return;
    }
    const uint32_t seed = seedFor(options.seed, "opcodes");
    // No instance lives in this process: each child makes its own, so no thread of the plug-in
    // runs here when the next child is forked.

    // The host calls: a crash or a hang fails the check.
    const ChildOutcome hosted = runInChild(
        [&session, seed](CheckReport& child) { hostCalls(session, child, seed); }, kChildSeconds);
    if (hosted.kind == ChildOutcome::Kind::Failed) {
        report.fail(hosted.summary);
    } else if (hosted.kind != ChildOutcome::Kind::Passed) {
        report.fail("a call hosts make " + describeEnding(hosted, kChildSeconds) + " during " +
                    hosted.doing);
    }
    const std::size_t indices = hosted.details.rfind("info: probe indices ");
    const std::string indexText =
        indices == std::string::npos
            ? std::string("-1, 0, each count and INT32_MAX")
            : hosted.details.substr(indices + 20,
                                    hosted.details.find('\n', indices) - indices - 20);

    // The probes: each opcode in a child; a crash, a hang or bad output after them is a warning.
    long long calls = 0;
    int probed = 0;
    int ended = 0;
    for (int32_t opcode = kFirstOpcode; opcode <= kLastOpcode; ++opcode) {
        if (skipped(opcode)) {
            continue;
        }
        ++probed;
        const ChildOutcome outcome =
            runInChild([&session, opcode,
                        seed](CheckReport& child) { probeOpcode(session, child, opcode, seed); },
                       kChildSeconds);
        if (outcome.kind == ChildOutcome::Kind::Passed && outcome.warnings == 0) {
            calls += std::atoll(outcome.summary.c_str());
        } else if (outcome.kind == ChildOutcome::Kind::Passed ||
                   outcome.kind == ChildOutcome::Kind::Failed) {
            report.warn(format("probing opcode %d: ", opcode) + outcome.summary);
        } else {
            ++ended;
            report.warn(format("probing opcode %d: ", opcode) +
                        describeEnding(outcome, kChildSeconds) + " during " + outcome.doing);
        }
    }

    report.note(format("%d opcodes probed, each on a fresh instance in a child of its own; %d "
                       "of them ended by a crash or a hang; %lld probe calls answered; indices %s",
                       probed, ended, calls, indexText.c_str()));
    for (const Skipped& entry : kSkipped) {
        report.note(format("opcode %d skipped: %s", entry.opcode, entry.why));
    }
    report.note("effSetBlockSize gets 0, 1 and 8192 only: a plug-in may allocate for the "
                "announced block");
    report.setSummary(format("the calls hosts make answered; %d opcodes from %d to %d probed "
                             "without a crash",
                             probed, kFirstOpcode, kLastOpcode));
}

} // namespace validator
