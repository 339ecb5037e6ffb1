// One plug-in instance as CLAP hosts see it: the plug-in object over one core, with the
// extensions it offers (audio and note ports, parameters, state, latency, tail, render mode,
// preset loading, the editor and the timers and descriptor it needs). Parameters keep their
// registry index as id and speak in plain values; the shell adds the bypass. A block is cut
// at each event's time, so an event at sample k of a block acts from sample k exactly as at
// the start of a block of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "clap/clap_edit_queue.h"
#include "clap/clap_editor.h"
#include "clap/clap_extensions.h"
#include "clap/clap_gui.h"
#include "clap/clap_interface.h"
#include "framework/falling_peak.h"
#include "framework/plugin.h"
#include "framework/process_context.h"

namespace plx {

// The parameter id of the shell's bypass, after every id the core could use; fixed forever.
constexpr clap::Id kClapBypassId = 1001;

class ClapInstance {
public:
    // Main thread; takes the core over. `host` must outlive the instance.
    ClapInstance(const clap::PluginDescriptor& descriptor, const clap::Host& host,
                 std::unique_ptr<Plugin> core);
    ~ClapInstance();
    ClapInstance(const ClapInstance&) = delete;
    ClapInstance& operator=(const ClapInstance&) = delete;

    // The object handed to the host; its pluginData points back here.
    const clap::Plugin* object() const { return &plugin; }
    static ClapInstance& of(const clap::Plugin* object) {
        return *static_cast<ClapInstance*>(object->pluginData);
    }

    // The plug-in calls (clap_instance.cpp): main thread, except startProcessing,
    // stopProcessing, reset and process (audio thread).
    bool init();
    bool activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset();
    const void* extension(const char* id) const;

    // The audio thread; no allocation, no lock, no system call (clap_processing.cpp).
    int32_t process(const clap::Process& process);

    // Parameters (clap_parameters.cpp): main thread, but flush, which runs on the audio thread
    // while the instance is processing and on the main thread otherwise. Values are plain.
    uint32_t parameterCount() const;
    bool parameterInfo(uint32_t index, clap::ParamInfo& info) const;
    bool parameterValue(clap::Id id, double& value) const;
    bool valueToText(clap::Id id, double value, char* text, uint32_t capacity) const;
    bool textToValue(clap::Id id, const char* text, double& value) const;
    // The editor's edits go to `out` (may be null) first.
    void flush(const clap::InputEvents* events, const clap::OutputEvents* out);

    // State and presets (clap_state.cpp): main thread; they allocate.
    bool saveState(const clap::OutputStream& stream) const;
    bool loadState(const clap::InputStream& stream);
    bool loadPreset(uint32_t locationKind, const char* location, const char* loadKey);

    uint32_t latency() const { return static_cast<uint32_t>(core->info.initialDelay); }
    uint32_t tail() const { return static_cast<uint32_t>(core->info.tailSamples); }
    bool setRenderMode(int32_t mode);

    // The editor (clap_editor_extensions.cpp): main thread. It is offered for an embedded
    // X11 window when the host has timers and the editor library lies beside the module; the
    // library is loaded only by createEditor.
    bool editorSupported(const char* api, bool isFloating) const;
    bool createEditor(const char* api, bool isFloating);
    void destroyEditor();
    ClapEditor* editorObject() const { return editor.get(); }

    // What the editor asks of the instance, on the main thread, lock-free towards the audio
    // thread. An edit goes to the queue the next process or flush sends to the host, never
    // straight to the core; the host is asked for a flush when it is not processing.
    void queueEdit(const ClapEdit& edit);
    int32_t editorParameterCount() const { return core->parameterCount(); }
    float storedValue(int32_t index) const { return core->storedPlainValue(index); }
    // True, with the value now held, when the host set the parameter since the last call.
    bool takeHostChange(int32_t index, float& plain);
    // The input's and the output's levels, linear, measured while an editor is open.
    void levels(float& input, float& output) const;
    void setEditorOpen(bool open) { editorOpen.store(open, std::memory_order_relaxed); }

private:
    // An event of the host's list applied now: a value, a modulation or a new transport.
    // Audio thread (or flush); no allocation. Anything malformed or unknown is ignored.
    void applyEvent(const clap::EventHeader& event, uint32_t offset);
    void setValue(clap::Id id, double value);
    void setModulation(clap::Id id, double amount);
    // The block's frames [from, to) through the core, with the transport at `from`.
    void runSegment(uint32_t from, uint32_t to);
    bool isCoreParameter(clap::Id id) const;
    // The editor's queued edits applied and sent to the host through `out`; nothing is taken
    // without a list to send to. Audio thread (or flush).
    void takeEdits(const clap::OutputEvents* out);
    void markAllChanged();

    clap::Plugin plugin;
    const clap::Host& host;
    std::unique_ptr<Plugin> core;
    const clap::HostParams* hostParams = nullptr;
    const clap::HostPresetLoad* hostPresetLoad = nullptr;
    ClapEditorHost editorHost{};
    bool active = false;
    std::atomic<bool> processing{false};
    int32_t renderMode = clap::kRenderRealtime;

    // The block being processed, valid during process only.
    float* blockInputs[2] = {};
    float* blockOutputs[2] = {};
    bool hasInputs = false;
    // The transport the host told for this block and the offset it holds from.
    TransportInfo transport;
    bool transportTold = false;
    uint32_t transportOffset = 0;

    std::unique_ptr<ClapEditor> editor;
    ClapEditQueue edits;
    // Set by the audio thread when a host's event set the parameter, cleared by the editor.
    std::unique_ptr<std::atomic<bool>[]> hostChanged;
    std::atomic<bool> editorOpen{false};
    FallingPeak inputPeak;
    FallingPeak outputPeak;
    std::atomic<float> inputLevel{0.0f};
    std::atomic<float> outputLevel{0.0f};
};

// The editor's extensions the instance offers (clap_editor_extensions.cpp).
extern const clap::PluginGui kClapGui;
extern const clap::PluginTimerSupport kClapTimerSupport;
extern const clap::PluginPosixFdSupport kClapPosixFdSupport;

} // namespace plx
