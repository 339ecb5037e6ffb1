#include "vst2/dispatcher.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "framework/parameter_text_entry.h"
#include "framework/plugin.h"
#include "vst2/host_events.h"
#include "vst2/vst2_instance.h"

namespace plx {

namespace {

// Longest texts, in characters before the terminator, that each kind of host buffer receives.
constexpr std::size_t kParamTextLimit = 31;
constexpr std::size_t kPluginNameLimit = 32;
constexpr std::size_t kVendorTextLimit = 64;
constexpr std::size_t kPropertyLabelLimit = 63;
constexpr std::size_t kPropertyShortLabelLimit = 7;
constexpr std::size_t kProgramNameLimit = 24;

constexpr std::size_t kPinTextBuffer = 32; // a pin word and any int32 number
constexpr intptr_t kVstVersion = 2400;
constexpr intptr_t kMidiChannels = 16;
constexpr int32_t kStereoPinFlags = vst2::kVstPinIsActive | vst2::kVstPinIsStereo;

// The size field of a stored chunk is a signed 32-bit number in every VST 2 preset and bank
// file; a size beyond it cannot describe real data and is refused before anything is read.
constexpr intptr_t kMaxChunkSize = std::numeric_limits<int32_t>::max();

bool indexBelow(int32_t index, int32_t count) { return index >= 0 && index < count; }

// The distance between two neighbouring entries of a stepped parameter in the normalized
// range, or 0 when it has no steps a host could use: fewer than two entries, or a range that is
// not finite or narrower than one step.
float normalizedEntryStep(const ParamSpec& descriptor) {
    float spans = 0.0f;
    if (descriptor.kind == ParamKind::Choice) {
        spans =
            descriptor.choices.empty() ? 0.0f : static_cast<float>(descriptor.choices.size() - 1);
    } else if (descriptor.kind == ParamKind::Integer) {
        spans = std::fabs(descriptor.maxValue - descriptor.minValue);
    }
    if (!(spans >= 1.0f) || !std::isfinite(spans)) {
        return 0.0f;
    }
    return 1.0f / spans;
}

intptr_t canDo(const PluginInfo& info, const char* capability) {
    if (capability == nullptr) {
        return 0;
    }
    const bool receives = info.isSynth || info.receivesMidi;
    const auto answer = [](bool has) -> intptr_t { return has ? 1 : -1; };
    if (std::strcmp(capability, "receiveVstEvents") == 0 ||
        std::strcmp(capability, "receiveVstMidiEvent") == 0) {
        return answer(receives);
    }
    if (std::strcmp(capability, "sendVstEvents") == 0 ||
        std::strcmp(capability, "sendVstMidiEvent") == 0) {
        return answer(info.sendsMidi);
    }
    if (std::strcmp(capability, "receiveVstTimeInfo") == 0) {
        return 1;
    }
    if (std::strcmp(capability, "bypass") == 0 || std::strcmp(capability, "offline") == 0) {
        return -1;
    }
    return 0;
}

// Pins are labelled from 1; an even pin with a partner after it opens a stereo pair.
intptr_t pinProperties(const char* word, int32_t index, int32_t channels, void* ptr) {
    if (ptr == nullptr || !indexBelow(index, channels)) {
        return 0;
    }
    auto* pin = static_cast<vst2::VstPinProperties*>(ptr);
    std::memset(pin, 0, sizeof(*pin));
    const int number = index + 1;
    std::snprintf(pin->label, sizeof(pin->label), "%s %d", word, number);
    // Formatted in full first, then cut to the field, which holds seven characters.
    char shortLabel[kPinTextBuffer];
    std::snprintf(shortLabel, sizeof(shortLabel), "%s%d", word, number);
    copyText(pin->shortLabel, shortLabel, sizeof(pin->shortLabel) - 1);
    const bool opensPair = index % 2 == 0 && index + 1 < channels;
    pin->flags = opensPair ? kStereoPinFlags : vst2::kVstPinIsActive;
    return 1;
}

intptr_t parameterProperties(const Plugin& plugin, int32_t index, void* ptr) {
    if (ptr == nullptr || !indexBelow(index, plugin.parameterCount())) {
        return 0;
    }
    const ParamSpec& descriptor = plugin.params[static_cast<std::size_t>(index)];
    auto* properties = static_cast<vst2::VstParameterProperties*>(ptr);
    std::memset(properties, 0, sizeof(*properties));
    copyText(properties->label, descriptor.name.c_str(), kPropertyLabelLimit);
    copyText(properties->shortLabel, descriptor.name.c_str(), kPropertyShortLabelLimit);
    // Hosts take the control range from the integer range when one is flagged and then send the
    // control's value straight to setParameter, which takes 0..1; so no range is claimed and
    // every control spans 0..1. A stepped parameter gives one entry's distance in that range as
    // all three float steps: a host steps from entry to entry, and entry k is k steps up. No
    // integer step either: a host may then hold the value to whole numbers, 0 or 1. A toggle
    // stays a switch, which hosts offer as its two states, the ends of 0..1.
    switch (descriptor.kind) {
    case ParamKind::Integer:
    case ParamKind::Choice: {
        const float step = normalizedEntryStep(descriptor);
        if (step > 0.0f) {
            properties->flags = vst2::kVstParameterUsesFloatStep;
            properties->stepFloat = step;
            properties->smallStepFloat = step;
            properties->largeStepFloat = step;
        }
        break;
    }
    case ParamKind::Toggle:
        properties->flags = vst2::kVstParameterIsSwitch;
        break;
    case ParamKind::Continuous:
        break;
    }
    return 1;
}

// A text means what it means to every shell; an index out of range or a text that means
// nothing changes nothing.
intptr_t parameterFromText(Plugin& plugin, int32_t index, const char* text) {
    if (!indexBelow(index, plugin.parameterCount())) {
        return 0;
    }
    float plain = 0.0f;
    if (!plainFromText(plugin.params[static_cast<std::size_t>(index)], text, plain)) {
        return 0;
    }
    plugin.setParameterPlain(index, plain);
    return 1;
}

intptr_t programNameIndexed(const Plugin& plugin, int32_t index, void* ptr) {
    if (index < 0) {
        return 0;
    }
    const char* name = plugin.programName(index);
    if (name == nullptr) {
        return 0;
    }
    copyText(static_cast<char*>(ptr), name, kProgramNameLimit);
    return 1;
}

intptr_t chunkToHost(Plugin& plugin, void* ptr) {
    if (ptr == nullptr) {
        return 0;
    }
    const std::vector<uint8_t>& data = plugin.getChunk();
    *static_cast<const void**>(ptr) = data.data();
    return static_cast<intptr_t>(data.size());
}

intptr_t chunkFromHost(Plugin& plugin, intptr_t size, const void* ptr) {
    if (size < 0 || size > kMaxChunkSize) {
        return 0;
    }
    return plugin.setChunk(static_cast<const uint8_t*>(ptr), static_cast<std::size_t>(size)) ? 1
                                                                                             : 0;
}

// Deletes the object through its virtual destructor, then frees the calloc'd instance.
void closeInstance(vst2::AEffect* record, Plugin* plugin) {
    record->object = nullptr;
    delete plugin;
    std::free(&instanceOf(*record));
}

intptr_t dispatchTo(vst2::AEffect* record, Plugin& plugin, int32_t opcode, int32_t index,
                    intptr_t value, void* ptr, float opt) {
    const PluginInfo& info = plugin.info;
    char* text = static_cast<char*>(ptr);
    const bool validParam = indexBelow(index, plugin.parameterCount());
    const auto param = [&plugin, index]() -> const ParamSpec& {
        return plugin.params[static_cast<std::size_t>(index)];
    };

    switch (opcode) {
    case vst2::effClose:
        closeInstance(record, &plugin);
        return 0;
    case vst2::effSetProgram:
        plugin.setProgram(static_cast<int32_t>(value));
        return 0;
    case vst2::effGetProgram:
        return plugin.currentProgram.load(std::memory_order_relaxed);
    case vst2::effGetProgramName:
        copyText(text, plugin.currentProgramName(), kProgramNameLimit);
        return 0;
    case vst2::effGetParamLabel:
        if (validParam) {
            copyText(text, param().unit.c_str(), kParamTextLimit);
        }
        return 0;
    case vst2::effGetParamDisplay:
        if (validParam && text != nullptr) {
            copyText(text, plugin.parameterText(index).c_str(), kParamTextLimit);
        }
        return 0;
    case vst2::effGetParamName:
        if (validParam) {
            copyText(text, param().name.c_str(), kParamTextLimit);
        }
        return 0;
    case vst2::effSetSampleRate:
        plugin.setSampleRate(static_cast<double>(opt));
        return 0;
    case vst2::effSetBlockSize:
        plugin.setMaxBlockSize(static_cast<int32_t>(value));
        return 0;
    case vst2::effMainsChanged:
        if (value != 0) {
            plugin.resume();
        }
        return 0;
    case vst2::effGetChunk:
        return chunkToHost(plugin, ptr);
    case vst2::effSetChunk:
        return chunkFromHost(plugin, value, ptr);
    case vst2::effProcessEvents:
        queueHostEvents(plugin, static_cast<const vst2::VstEvents*>(ptr));
        return 1;
    case vst2::effCanBeAutomated:
        return validParam && param().automatable ? 1 : 0;
    case vst2::effString2Parameter:
        return parameterFromText(plugin, index, text);
    case vst2::effGetProgramNameIndexed:
        return programNameIndexed(plugin, index, ptr);
    case vst2::effGetInputProperties:
        return pinProperties("In", index, info.numInputs, ptr);
    case vst2::effGetOutputProperties:
        return pinProperties("Out", index, info.numOutputs, ptr);
    case vst2::effGetPlugCategory:
        return info.isSynth ? vst2::kPlugCategSynth : vst2::kPlugCategEffect;
    case vst2::effGetEffectName:
        copyText(text, info.name, kPluginNameLimit);
        return 1;
    case vst2::effGetVendorString:
        copyText(text, info.vendor, kVendorTextLimit);
        return 1;
    case vst2::effGetProductString:
        copyText(text, info.name, kVendorTextLimit);
        return 1;
    case vst2::effGetVendorVersion:
        return info.version;
    case vst2::effCanDo:
        return canDo(info, static_cast<const char*>(ptr));
    case vst2::effGetTailSize:
        return info.tailSamples;
    case vst2::effGetParameterProperties:
        return parameterProperties(plugin, index, ptr);
    case vst2::effGetVstVersion:
        return kVstVersion;
    case vst2::effSetProcessPrecision:
        return value == vst2::kVstProcessPrecision32 ? 1 : 0;
    case vst2::effGetNumMidiInputChannels:
        return info.isSynth || info.receivesMidi ? kMidiChannels : 0;
    case vst2::effGetNumMidiOutputChannels:
        return info.sendsMidi ? kMidiChannels : 0;
    default:
        return 0;
    }
}

} // namespace

// Any thread a host uses for a text opcode; no allocation.
void copyText(char* destination, const char* source, std::size_t limit) {
    if (destination == nullptr) {
        return;
    }
    std::size_t length = 0;
    if (source != nullptr) {
        while (length < limit && source[length] != '\0') {
            destination[length] = source[length];
            ++length;
        }
    }
    destination[length] = '\0';
}

// Main thread for most opcodes; effProcessEvents on the audio thread before a block. Display
// texts and the state chunk allocate; when that fails the opcode answers 0 rather than let
// an exception reach the host.
intptr_t dispatch(vst2::AEffect* record, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                  float opt) {
    if (record == nullptr || record->object == nullptr || opcode < 0 ||
        opcode > vst2::kLastEffectOpcode) {
        return 0;
    }
    Plugin& plugin = *static_cast<Plugin*>(record->object);
    try {
        return dispatchTo(record, plugin, opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;
    }
}

} // namespace plx
