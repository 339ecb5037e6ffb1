// Loads the built plug-in module as a host does (dlopen, VSTPluginMain) and wraps one
// instance's effect record, for the dialogue tests at host level. The module stays loaded for
// the whole test process; each instance is closed through effClose.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/vst2.h"

namespace dialogue_test {

inline intptr_t hostCallback(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

inline vst2::PluginEntryProc moduleEntry() {
    static void* const library = dlopen(KRAVLON_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<vst2::PluginEntryProc>(dlsym(library, "VSTPluginMain"));
}

class Instance {
public:
    Instance() {
        if (vst2::PluginEntryProc entry = moduleEntry()) {
            effect = entry(&hostCallback);
        }
    }
    ~Instance() {
        if (effect != nullptr) {
            effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0.0f);
        }
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f) {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    float get(int32_t index) { return effect->getParameter(effect, index); }
    void set(int32_t index, float value) { effect->setParameter(effect, index, value); }

    std::vector<float> parameters() {
        std::vector<float> all;
        for (int32_t i = 0; i < effect->numParams; ++i) {
            all.push_back(get(i));
        }
        return all;
    }

    std::string text(int32_t opcode, int32_t index = 0) {
        char buffer[256] = {};
        dispatch(opcode, index, 0, buffer);
        return buffer;
    }

    std::vector<uint8_t> chunk() {
        void* data = nullptr;
        const intptr_t size = dispatch(vst2::effGetChunk, 0, 0, &data);
        const auto* bytes = static_cast<const uint8_t*>(data);
        return size > 0 && bytes != nullptr ? std::vector<uint8_t>(bytes, bytes + size)
                                            : std::vector<uint8_t>();
    }

    intptr_t loadChunk(const std::vector<uint8_t>& bytes) {
        return dispatch(vst2::effSetChunk, 0, static_cast<intptr_t>(bytes.size()),
                        const_cast<uint8_t*>(bytes.data()));
    }

    vst2::AEffect* effect = nullptr;
};

// Parameter indices of the product, as hosts see them.
enum Param : int32_t { kOutput = 0, kEffect = 1, kMode = 2, kMix = 3, kFirstAmount = 4 };
constexpr int32_t kParamCount = 20;

} // namespace dialogue_test
