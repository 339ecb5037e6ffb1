// copy-only.so: the smallest VST 2 module that passes audio through. It copies each input to
// the output of the same number and answers every dispatcher call with 0. The instruction
// counts measure the benchmark host with this module and subtract it from Kravlon's, so that
// what remains is the plug-in's own cost per frame.
#include <cstdint>
#include <cstring>
#include <new>

#include "vst2/vst2.h"

namespace {

constexpr int32_t kChannels = 2;

intptr_t dispatch(vst2::AEffect* effect, int32_t opcode, int32_t, intptr_t, void*, float) {
    if (opcode == vst2::effClose) {
        delete effect;
    }
    return 0;
}

// Audio thread; no allocation.
void copyChannels(vst2::AEffect*, float** inputs, float** outputs, int32_t frames) {
    if (inputs == nullptr || outputs == nullptr || frames < 1) {
        return;
    }
    for (int32_t channel = 0; channel < kChannels; ++channel) {
        if (inputs[channel] != nullptr && outputs[channel] != nullptr &&
            inputs[channel] != outputs[channel]) {
            std::memcpy(outputs[channel], inputs[channel],
                        sizeof(float) * static_cast<std::size_t>(frames));
        }
    }
}

void ignoreParameter(vst2::AEffect*, int32_t, float) {}
float noParameter(vst2::AEffect*, int32_t) { return 0.0f; }

} // namespace

extern "C" __attribute__((visibility("default"))) vst2::AEffect*
VSTPluginMain(vst2::audioMasterCallback) {
    auto* effect = new (std::nothrow) vst2::AEffect{};
    if (effect == nullptr) {
        return nullptr;
    }
    effect->magic = vst2::kEffectMagic;
    effect->dispatcher = dispatch;
    effect->setParameter = ignoreParameter;
    effect->getParameter = noParameter;
    effect->numInputs = kChannels;
    effect->numOutputs = kChannels;
    effect->flags = vst2::effFlagsCanReplacing;
    effect->uniqueID = 0x43707930; // 'Cpy0'
    effect->version = 1;
    effect->processReplacing = copyChannels;
    return effect;
}
