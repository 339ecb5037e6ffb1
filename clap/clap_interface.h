// The CLAP interface as this module uses it: the entry, the plug-in factory, the plug-in and
// host objects, the process call, events and streams. Our own definitions, with the layouts,
// id strings and constants hosts use; only what Kravlon needs. Every function pointer is called
// with the platform's C calling convention, which on Linux is that of a C++ function.
#pragma once

#include <cstdint>

namespace clap {

struct Version {
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
};

// The interface version this module is written against; hosts accept any 1.x.
constexpr Version kVersion{1, 2, 0};
constexpr bool isCompatible(const Version& version) { return version.major >= 1; }

using Id = uint32_t;
constexpr Id kInvalidId = UINT32_MAX;

constexpr uint32_t kNameSize = 256;
constexpr uint32_t kPathSize = 1024;

// Musical and clock time in fixed point: value * 2^31.
using BeatTime = int64_t;
using SecondTime = int64_t;
constexpr int64_t kFixedPointFactor = int64_t{1} << 31;

struct Host;
struct Plugin;
struct Process;

struct PluginDescriptor {
    Version clapVersion;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manualUrl;
    const char* supportUrl;
    const char* version;
    const char* description;
    const char* const* features; // null-terminated
};

struct Plugin {
    const PluginDescriptor* descriptor;
    void* pluginData;
    bool (*init)(const Plugin* plugin);
    void (*destroy)(const Plugin* plugin);
    bool (*activate)(const Plugin* plugin, double sampleRate, uint32_t minFrames,
                     uint32_t maxFrames);
    void (*deactivate)(const Plugin* plugin);
    bool (*startProcessing)(const Plugin* plugin);
    void (*stopProcessing)(const Plugin* plugin);
    void (*reset)(const Plugin* plugin);
    int32_t (*process)(const Plugin* plugin, const Process* process);
    const void* (*getExtension)(const Plugin* plugin, const char* id);
    void (*onMainThread)(const Plugin* plugin);
};

struct Host {
    Version clapVersion;
    void* hostData;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void* (*getExtension)(const Host* host, const char* id);
    void (*requestRestart)(const Host* host);
    void (*requestProcess)(const Host* host);
    void (*requestCallback)(const Host* host);
};

constexpr const char* kPluginFactoryId = "clap.plugin-factory";

struct PluginFactory {
    uint32_t (*getPluginCount)(const PluginFactory* factory);
    const PluginDescriptor* (*getPluginDescriptor)(const PluginFactory* factory, uint32_t index);
    const Plugin* (*createPlugin)(const PluginFactory* factory, const Host* host,
                                  const char* pluginId);
};

// The one symbol a module exports, named clap_entry.
struct PluginEntry {
    Version clapVersion;
    bool (*init)(const char* pluginPath);
    void (*deinit)();
    const void* (*getFactory)(const char* factoryId);
};

// Events. Every event starts with this header; `size` counts the whole event.
struct EventHeader {
    uint32_t size;
    uint32_t time; // sample offset within the block
    uint16_t spaceId;
    uint16_t type;
    uint32_t flags;
};

constexpr uint16_t kCoreEventSpace = 0;

enum EventType : uint16_t {
    kEventNoteOn = 0,
    kEventNoteOff = 1,
    kEventNoteChoke = 2,
    kEventNoteEnd = 3,
    kEventNoteExpression = 4,
    kEventParamValue = 5,
    kEventParamMod = 6,
    kEventParamGestureBegin = 7,
    kEventParamGestureEnd = 8,
    kEventTransport = 9,
    kEventMidi = 10,
    kEventMidiSysex = 11,
    kEventMidi2 = 12,
};

struct ParamValueEvent {
    EventHeader header;
    Id paramId;
    void* cookie;
    int32_t noteId;
    int16_t portIndex;
    int16_t channel;
    int16_t key;
    double value;
};

// Same layout as ParamValueEvent; `amount` is an offset in the parameter's plain units.
struct ParamModEvent {
    EventHeader header;
    Id paramId;
    void* cookie;
    int32_t noteId;
    int16_t portIndex;
    int16_t channel;
    int16_t key;
    double amount;
};

struct ParamGestureEvent {
    EventHeader header;
    Id paramId;
};

enum TransportFlags : uint32_t {
    kTransportHasTempo = 1u << 0,
    kTransportHasBeatsTimeline = 1u << 1,
    kTransportHasSecondsTimeline = 1u << 2,
    kTransportHasTimeSignature = 1u << 3,
    kTransportIsPlaying = 1u << 4,
    kTransportIsRecording = 1u << 5,
    kTransportIsLoopActive = 1u << 6,
    kTransportIsWithinPreRoll = 1u << 7,
};

struct TransportEvent {
    EventHeader header;
    uint32_t flags;
    BeatTime songPositionBeats;
    SecondTime songPositionSeconds;
    double tempo; // beats per minute
    double tempoIncrement;
    BeatTime loopStartBeats;
    BeatTime loopEndBeats;
    SecondTime loopStartSeconds;
    SecondTime loopEndSeconds;
    BeatTime barStart;
    int32_t barNumber;
    uint16_t timeSignatureNumerator;
    uint16_t timeSignatureDenominator;
};

struct InputEvents {
    void* context;
    uint32_t (*size)(const InputEvents* list);
    const EventHeader* (*get)(const InputEvents* list, uint32_t index);
};

struct OutputEvents {
    void* context;
    bool (*tryPush)(const OutputEvents* list, const EventHeader* event);
};

struct AudioBuffer {
    float** data32;
    double** data64;
    uint32_t channelCount;
    uint32_t latency;
    uint64_t constantMask;
};

enum ProcessStatus : int32_t {
    kProcessError = 0,
    kProcessContinue = 1,
    kProcessContinueIfNotQuiet = 2,
    kProcessTail = 3,
    kProcessSleep = 4,
};

struct Process {
    int64_t steadyTime;
    uint32_t framesCount;
    const TransportEvent* transport; // null when the host runs free of a timeline
    const AudioBuffer* audioInputs;
    AudioBuffer* audioOutputs;
    uint32_t audioInputsCount;
    uint32_t audioOutputsCount;
    const InputEvents* inEvents;
    const OutputEvents* outEvents;
};

// Streams of the state extension: each call moves up to `size` bytes and returns how many,
// 0 at the end of an input stream, or a negative number on an error.
struct InputStream {
    void* context;
    int64_t (*read)(const InputStream* stream, void* buffer, uint64_t size);
};

struct OutputStream {
    void* context;
    int64_t (*write)(const OutputStream* stream, const void* buffer, uint64_t size);
};

} // namespace clap
