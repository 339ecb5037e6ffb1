// The CLAP extensions Kravlon offers, and the host extensions it calls: audio ports, note
// ports, parameters, state, latency, tail, render mode and preset loading. Our own definitions,
// with the ids, layouts and constants hosts use.
#pragma once

#include <cstdint>

#include "clap/clap_interface.h"
#include "clap/clap_preset_discovery.h"

namespace clap {

constexpr const char* kExtAudioPorts = "clap.audio-ports";
constexpr const char* kExtNotePorts = "clap.note-ports";
constexpr const char* kExtParams = "clap.params";
constexpr const char* kExtState = "clap.state";
constexpr const char* kExtLatency = "clap.latency";
constexpr const char* kExtTail = "clap.tail";
constexpr const char* kExtRender = "clap.render";
constexpr const char* kExtPresetLoad = "clap.preset-load/2";
// The name of the same extension while it was a draft, still asked for by older hosts.
constexpr const char* kExtPresetLoadDraft = "clap.preset-load.draft/2";

constexpr const char* kPortStereo = "stereo";

enum AudioPortFlags : uint32_t {
    kAudioPortIsMain = 1u << 0,
    kAudioPortSupports64Bits = 1u << 1,
    kAudioPortPrefers64Bits = 1u << 2,
    kAudioPortRequiresCommonSampleSize = 1u << 3,
};

struct AudioPortInfo {
    Id id;
    char name[kNameSize];
    uint32_t flags;
    uint32_t channelCount;
    const char* portType;
    Id inPlacePair;
};

struct PluginAudioPorts {
    uint32_t (*count)(const Plugin* plugin, bool isInput);
    bool (*get)(const Plugin* plugin, uint32_t index, bool isInput, AudioPortInfo* info);
};

enum NoteDialect : uint32_t {
    kNoteDialectClap = 1u << 0,
    kNoteDialectMidi = 1u << 1,
    kNoteDialectMidiMpe = 1u << 2,
    kNoteDialectMidi2 = 1u << 3,
};

struct NotePortInfo {
    Id id;
    uint32_t supportedDialects;
    uint32_t preferredDialect;
    char name[kNameSize];
};

struct PluginNotePorts {
    uint32_t (*count)(const Plugin* plugin, bool isInput);
    bool (*get)(const Plugin* plugin, uint32_t index, bool isInput, NotePortInfo* info);
};

enum ParamFlags : uint32_t {
    kParamIsStepped = 1u << 0, // integer values only; a host's value is truncated
    kParamIsPeriodic = 1u << 1,
    kParamIsHidden = 1u << 2,
    kParamIsReadOnly = 1u << 3,
    kParamIsBypass = 1u << 4,
    kParamIsAutomatable = 1u << 5,
    kParamIsModulatable = 1u << 10,
    kParamRequiresProcess = 1u << 15,
    kParamIsEnum = 1u << 16,
};

struct ParamInfo {
    Id id;
    uint32_t flags;
    void* cookie;
    char name[kNameSize];
    char module[kPathSize];
    double minValue; // plain values
    double maxValue;
    double defaultValue;
};

struct PluginParams {
    uint32_t (*count)(const Plugin* plugin);
    bool (*getInfo)(const Plugin* plugin, uint32_t index, ParamInfo* info);
    bool (*getValue)(const Plugin* plugin, Id id, double* value);
    bool (*valueToText)(const Plugin* plugin, Id id, double value, char* text, uint32_t capacity);
    bool (*textToValue)(const Plugin* plugin, Id id, const char* text, double* value);
    void (*flush)(const Plugin* plugin, const InputEvents* in, const OutputEvents* out);
};

enum ParamRescanFlags : uint32_t {
    kParamRescanValues = 1u << 0,
    kParamRescanText = 1u << 1,
    kParamRescanInfo = 1u << 2,
    kParamRescanAll = 1u << 3,
};

struct HostParams {
    void (*rescan)(const Host* host, uint32_t flags);
    void (*clear)(const Host* host, Id id, uint32_t flags);
    void (*requestFlush)(const Host* host);
};

struct PluginState {
    bool (*save)(const Plugin* plugin, const OutputStream* stream);
    bool (*load)(const Plugin* plugin, const InputStream* stream);
};

struct PluginLatency {
    uint32_t (*get)(const Plugin* plugin);
};

struct PluginTail {
    uint32_t (*get)(const Plugin* plugin); // samples
};

enum RenderMode : int32_t {
    kRenderRealtime = 0,
    kRenderOffline = 1,
};

struct PluginRender {
    bool (*hasHardRealtimeRequirement)(const Plugin* plugin);
    bool (*set)(const Plugin* plugin, int32_t mode);
};

// Loads a preset a provider listed (clap/clap_preset_discovery.h), by its location and key.
struct PluginPresetLoad {
    bool (*fromLocation)(const Plugin* plugin, uint32_t locationKind, const char* location,
                         const char* loadKey);
};

struct HostPresetLoad {
    void (*onError)(const Host* host, uint32_t locationKind, const char* location,
                    const char* loadKey, int32_t osError, const char* message);
    void (*loaded)(const Host* host, uint32_t locationKind, const char* location,
                   const char* loadKey);
};

} // namespace clap
