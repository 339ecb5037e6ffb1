// A tiny VST 2 plug-in (a stereo gain) built once per fault, with that one fault put in on
// purpose, so that the validator's tests can show each check failing for the right reason.
// Built without a fault it is a correct plug-in that passes every check.
#include <pthread.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vst2/vst2.h"

namespace {

enum class Fault {
    None,
    AllocatesInProcess,
    LocksInProcess,
    OutputsNaN,
    CrashesOnOpcode,
    LeaksPerInstance,
    UnterminatedText,
    ValueOutOfRange,
    IgnoresChunk,
    HangsInProcess,
    RingsForever,
    OffsetOnSilence,
    SpoiledByBadInput,
};

constexpr Fault kFault = Fault::KRAVLON_FAULTY_PLUGIN_FAULT;

constexpr int32_t kParameters = 2;
constexpr uint32_t kChunkMagic = 0x46544C59; // 'FTLY'

struct Chunk {
    uint32_t magic;
    float values[kParameters];
};

struct Faulty {
    vst2::AEffect effect;
    float values[kParameters];
    Chunk chunk;
    float ring;
    bool spoiled;
};

void* volatile kept = nullptr;
volatile bool hanging = true;
pthread_mutex_t processLock = PTHREAD_MUTEX_INITIALIZER;

Faulty* faultyOf(vst2::AEffect* effect) { return reinterpret_cast<Faulty*>(effect); }

float clampUnit(float value) {
    if (!(value >= 0.0f)) {
        return 0.0f;
    }
    return value > 1.0f ? 1.0f : value;
}

intptr_t dispatcher(vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                    float) {
    Faulty* faulty = faultyOf(effect);
    const bool parameter = index >= 0 && index < kParameters;
    switch (opcode) {
    case vst2::effClose:
        std::free(faulty);
        return 0;
    case vst2::effGetParamName:
    case vst2::effGetParamLabel:
    case vst2::effGetParamDisplay:
        if (ptr == nullptr || !parameter) {
            return 0;
        }
        if (kFault == Fault::UnterminatedText && opcode == vst2::effGetParamDisplay) {
            std::memset(ptr, 'x', 100);
            return 0;
        }
        if (opcode == vst2::effGetParamName) {
            std::snprintf(static_cast<char*>(ptr), 8, "%s", index == 0 ? "Gain" : "Spare");
        } else if (opcode == vst2::effGetParamLabel) {
            std::snprintf(static_cast<char*>(ptr), 8, "%s", "x");
        } else {
            std::snprintf(static_cast<char*>(ptr), 8, "%.3f",
                          static_cast<double>(faulty->values[index]));
        }
        return 0;
    case vst2::effGetChunk:
        if (ptr == nullptr) {
            return 0;
        }
        faulty->chunk.magic = kChunkMagic;
        std::memcpy(faulty->chunk.values, faulty->values, sizeof(faulty->values));
        *static_cast<void**>(ptr) = &faulty->chunk;
        return sizeof(Chunk);
    case vst2::effSetChunk: {
        Chunk chunk;
        if (ptr == nullptr || value != static_cast<intptr_t>(sizeof(Chunk))) {
            return 0;
        }
        std::memcpy(&chunk, ptr, sizeof(Chunk));
        if (chunk.magic != kChunkMagic) {
            return 0;
        }
        if (kFault != Fault::IgnoresChunk) {
            for (int32_t i = 0; i < kParameters; ++i) {
                faulty->values[i] = clampUnit(chunk.values[i]);
            }
        }
        return 1;
    }
    case vst2::effSetSpeakerArrangement:
        if (kFault == Fault::CrashesOnOpcode && index < 0) {
            // A null pointer taken for granted.
            return *static_cast<volatile int*>(ptr);
        }
        return 0;
    case vst2::effGetVstVersion:
        return 2400;
    default:
        return 0;
    }
}

void setParameter(vst2::AEffect* effect, int32_t index, float value) {
    if (index >= 0 && index < kParameters) {
        faultyOf(effect)->values[index] =
            kFault == Fault::ValueOutOfRange ? value : clampUnit(value);
    }
}

float getParameter(vst2::AEffect* effect, int32_t index) {
    return index >= 0 && index < kParameters ? faultyOf(effect)->values[index] : 0.0f;
}

void processReplacing(vst2::AEffect* effect, float** inputs, float** outputs, int32_t frames) {
    Faulty* faulty = faultyOf(effect);
    if (kFault == Fault::AllocatesInProcess) {
        kept = std::malloc(64);
        std::free(kept);
    }
    if (kFault == Fault::LocksInProcess) {
        pthread_mutex_lock(&processLock);
        pthread_mutex_unlock(&processLock);
    }
    while (kFault == Fault::HangsInProcess && hanging) {
    }
    const float gain = clampUnit(faulty->values[0]);
    for (int32_t channel = 0; channel < 2; ++channel) {
        for (int32_t frame = 0; frame < frames; ++frame) {
            // 12 dB quieter for good once anything beyond +120 dBFS, or NaN, came in.
            if (kFault == Fault::SpoiledByBadInput && !(std::fabs(inputs[channel][frame]) < 1e6f)) {
                faulty->spoiled = true;
            }
            float sample = inputs[channel][frame] * (faulty->spoiled ? gain * 0.25f : gain);
            // No NaN, no subnormal, nothing above full scale.
            if (!(std::fabs(sample) >= 1.0e-30f)) {
                sample = 0.0f;
            }
            sample = sample > 1.0f ? 1.0f : (sample < -1.0f ? -1.0f : sample);
            // A tone at half the sample rate that never ends, once a sound came in.
            if (kFault == Fault::RingsForever) {
                faulty->ring = sample != 0.0f ? 0.001f : faulty->ring;
                sample += frame % 2 == 0 ? faulty->ring : -faulty->ring;
            }
            if (kFault == Fault::OffsetOnSilence) {
                sample += 0.001f;
            }
            if (kFault == Fault::OutputsNaN) {
                sample = std::nanf("");
            }
            outputs[channel][frame] = sample;
        }
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) vst2::AEffect*
VSTPluginMain(vst2::audioMasterCallback) {
    auto* faulty = static_cast<Faulty*>(std::calloc(1, sizeof(Faulty)));
    if (faulty == nullptr) {
        return nullptr;
    }
    if (kFault == Fault::LeaksPerInstance) {
        kept = std::malloc(1000);
    }
    vst2::AEffect& effect = faulty->effect;
    effect.magic = vst2::kEffectMagic;
    effect.dispatcher = &dispatcher;
    effect.setParameter = &setParameter;
    effect.getParameter = &getParameter;
    effect.numPrograms = 1;
    effect.numParams = kParameters;
    effect.numInputs = 2;
    effect.numOutputs = 2;
    effect.flags = vst2::effFlagsCanReplacing | vst2::effFlagsProgramChunks;
    effect.uniqueID = 0x46746C79;
    effect.version = 1;
    effect.processReplacing = &processReplacing;
    faulty->values[0] = 0.5f;
    return &effect;
}
