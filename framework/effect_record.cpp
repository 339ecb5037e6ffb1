#include "framework/effect_record.h"

#include <cstdlib>
#include <type_traits>

#include "framework/dispatcher.h"
#include "framework/vst2.h"

namespace plx {

static_assert(std::is_same_v<HostCallback, vst2::audioMasterCallback>,
              "the framework's host callback must be the interface's");

namespace {

constexpr int32_t kRecordFlags = vst2::effFlagsCanReplacing | vst2::effFlagsProgramChunks;

Plugin* objectOf(vst2::AEffect* effect) {
    return effect != nullptr ? static_cast<Plugin*>(effect->object) : nullptr;
}

// Main thread for most opcodes; see plx::dispatch.
intptr_t recordDispatcher(vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                          void* ptr, float opt) {
    return dispatch(effect, opcode, index, value, ptr, opt);
}

// Any thread; no allocation, no lock.
void recordSetParameter(vst2::AEffect* effect, int32_t index, float value) {
    if (Plugin* plugin = objectOf(effect)) {
        plugin->setParameter(index, value);
    }
}

// Any thread; no allocation, no lock.
float recordGetParameter(vst2::AEffect* effect, int32_t index) {
    const Plugin* plugin = objectOf(effect);
    return plugin != nullptr ? plugin->getParameter(index) : 0.0f;
}

// Audio thread; no allocation, no lock, no system call. A call without frames changes nothing.
void recordProcessReplacing(vst2::AEffect* effect, float** inputs, float** outputs,
                            int32_t sampleFrames) {
    if (sampleFrames < 1) {
        return;
    }
    if (Plugin* plugin = objectOf(effect)) {
        plugin->processBlock(inputs, outputs, sampleFrames);
    }
}

} // namespace

// Main thread, once per instance; allocates the object and the record.
vst2::AEffect* createEffect(HostCallback callback, PluginFactory factory) {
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
    auto* effect = static_cast<vst2::AEffect*>(std::calloc(1, sizeof(vst2::AEffect)));
    if (effect == nullptr) {
        delete plugin;
        return nullptr;
    }
    const PluginInfo& info = plugin->info;
    effect->magic = vst2::kEffectMagic;
    effect->dispatcher = &recordDispatcher;
    effect->setParameter = &recordSetParameter;
    effect->getParameter = &recordGetParameter;
    effect->numPrograms = plugin->programCount();
    effect->numParams = plugin->parameterCount();
    effect->numInputs = info.numInputs;
    effect->numOutputs = info.numOutputs;
    effect->flags = kRecordFlags | (info.isSynth ? vst2::effFlagsIsSynth : 0);
    effect->initialDelay = info.initialDelay;
    effect->ioRatio = 1.0f;
    effect->object = plugin;
    effect->uniqueID = info.uniqueId;
    effect->version = info.version;
    effect->processReplacing = &recordProcessReplacing;
    plugin->effect = effect;
    plugin->hostCallback = callback;
    return effect;
}

} // namespace plx
