#include "vst2/record.h"

#include <cstdlib>

#include "vst2/dispatcher.h"
#include "vst2/vst2_instance.h"
#include "vst2/vst2_transport.h"

namespace plx {

namespace {

constexpr int32_t kRecordFlags = vst2::effFlagsCanReplacing | vst2::effFlagsProgramChunks;

// Main thread for most opcodes; see plx::dispatch.
intptr_t recordDispatcher(vst2::AEffect* record, int32_t opcode, int32_t index, intptr_t value,
                          void* ptr, float opt) {
    return dispatch(record, opcode, index, value, ptr, opt);
}

// Any thread; no allocation, no lock.
void recordSetParameter(vst2::AEffect* record, int32_t index, float value) {
    if (Plugin* plugin = coreOf(record)) {
        plugin->setParameter(index, value);
    }
}

// Any thread; no allocation, no lock.
float recordGetParameter(vst2::AEffect* record, int32_t index) {
    const Plugin* plugin = coreOf(record);
    return plugin != nullptr ? plugin->getParameter(index) : 0.0f;
}

// Audio thread; no allocation, no lock, no system call. A call without frames or without an
// output array changes nothing and asks the host nothing; any other call asks the host for its
// time once and hands the core the translated transport, or none when the host has none.
void recordProcessReplacing(vst2::AEffect* record, float** inputs, float** outputs,
                            int32_t sampleFrames) {
    if (sampleFrames < 1 || outputs == nullptr) {
        return;
    }
    Plugin* plugin = coreOf(record);
    if (plugin == nullptr) {
        return;
    }
    const vst2::VstTimeInfo* time = askHostTime(instanceOf(*record).hostCallback, record);
    if (time == nullptr) {
        plugin->processBlock(inputs, outputs, sampleFrames, nullptr);
        return;
    }
    const TransportInfo transport = transportFrom(*time);
    plugin->processBlock(inputs, outputs, sampleFrames, &transport);
}

} // namespace

// Main thread, once per instance; allocates the object and the record.
vst2::AEffect* createRecord(vst2::audioMasterCallback callback, PluginFactory factory) {
    if (callback != nullptr &&
        callback(nullptr, vst2::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) {
        return nullptr;
    }
    if (factory == nullptr) {
        return nullptr;
    }
    Plugin* plugin = nullptr;
    try {
        plugin = factory();
    } catch (...) {
        return nullptr;
    }
    if (plugin == nullptr) {
        return nullptr;
    }
    auto* instance = static_cast<Vst2Instance*>(std::calloc(1, sizeof(Vst2Instance)));
    if (instance == nullptr) {
        delete plugin;
        return nullptr;
    }
    instance->hostCallback = callback;
    vst2::AEffect* record = &instance->record;
    const PluginInfo& info = plugin->info;
    record->magic = vst2::kEffectMagic;
    record->dispatcher = &recordDispatcher;
    record->setParameter = &recordSetParameter;
    record->getParameter = &recordGetParameter;
    record->numPrograms = plugin->programCount();
    record->numParams = plugin->parameterCount();
    record->numInputs = info.numInputs;
    record->numOutputs = info.numOutputs;
    record->flags = kRecordFlags | (info.isSynth ? vst2::effFlagsIsSynth : 0);
    record->initialDelay = info.initialDelay;
    record->ioRatio = 1.0f;
    record->object = plugin;
    record->uniqueID = info.uniqueId;
    record->version = info.version;
    record->processReplacing = &recordProcessReplacing;
    return record;
}

} // namespace plx
