// One CLAP plug-in instance driven as a host drives it, in one self-contained object: made by
// the module's factory and initialized, its extensions found, activated at a rate and a longest
// block, started, and given blocks with events (values, modulations, a transport). Parameters by
// index, id or name; the factory programs the module's preset provider lists, loaded by number;
// the state saved and loaded through streams. The host object it hands the plug-in records what
// the plug-in tells it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "clap/clap_extensions.h"
#include "clap/clap_gui.h"
#include "clap/clap_interface.h"
#include "host/clap/clap_event_list.h"
#include "host/clap/clap_library.h"
#include "host/clap/clap_preset_index.h"

namespace claphost {

// The host extensions of an editor the host offers: its timers, its watching of descriptors
// (both served by the caller through fireTimers and serveFds) and its gui extension.
struct HostOffers {
    bool timers = true;
    bool fds = true;
    bool gui = true;
};

// What the plug-in called on the host.
struct HostRecord {
    HostOffers offers;
    struct Timer {
        clap::Id id;
        uint32_t milliseconds;
    };
    std::vector<Timer> timers; // registered now
    std::vector<int> fds;      // registered now
    clap::Id nextTimer = 7;
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;
    bool acceptsResize = true;

    uint32_t parameterRescans = 0;
    uint32_t lastRescanFlags = 0;
    uint32_t flushRequests = 0;
    uint32_t stateDirty = 0;
    uint32_t restartRequests = 0;
    uint32_t processRequests = 0;
    uint32_t callbackRequests = 0;
    std::vector<std::string> presetsLoaded; // load keys
    std::vector<std::string> presetErrors;
};

class ClapPlugin {
public:
    // Main thread; allocates. The first plug-in of the factory, or the one of `pluginId`.
    // valid() is false when any step of making it fails; error() says which.
    explicit ClapPlugin(const ClapLibrary& library, const std::string& pluginId = "",
                        HostOffers offers = {});
    ~ClapPlugin(); // stopped, deactivated and destroyed
    ClapPlugin(const ClapPlugin&) = delete;
    ClapPlugin& operator=(const ClapPlugin&) = delete;

    bool valid() const { return plugin != nullptr; }
    const std::string& error() const { return error_; }
    const clap::PluginDescriptor* descriptor() const;

    // Lifecycle, each step on its own as a host may order them; start does activate and
    // startProcessing, stop the reverse.
    bool activate(double sampleRate, uint32_t maxFrames, uint32_t minFrames = 1);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    bool start(double sampleRate, uint32_t maxFrames);
    void stop();
    void reset();
    bool isActive() const { return active; }
    bool isProcessing() const { return processing; }
    double sampleRate() const { return rate; }

    // Parameters. Values are plain, in the parameter's own range.
    uint32_t parameterCount() const;
    bool parameterInfo(uint32_t index, clap::ParamInfo& info) const;
    // The id of the parameter of that name, or -1.
    int64_t idOf(const std::string& name) const;
    bool value(clap::Id id, double& plain) const;
    // The plug-in's text for a value, or "" when it has none.
    std::string text(clap::Id id, double plain) const;
    bool valueOfText(clap::Id id, const std::string& text, double& plain) const;

    // Events for the next block (or flush), at sample `time` of it.
    void queueValue(clap::Id id, double plain, uint32_t time = 0);
    void queueModulation(clap::Id id, double amount, uint32_t time = 0);
    InputEventList& events() { return input; }
    // The queued events through the parameters' flush, outside processing.
    void flush();

    // The factory programs: this plug-in's presets in the module's preset index (read once),
    // and one of them loaded by its number in that list.
    int32_t programCount() const;
    std::vector<std::string> programNames() const;
    bool loadProgram(int32_t number);

    std::vector<uint8_t> saveState() const;
    bool loadState(const std::vector<uint8_t>& bytes);

    // One block in place of the host's audio thread: the queued events, then the audio, then
    // the queue is empty. Null inputs give the plug-in no input buffers; a null transport tells
    // it of none. Returns the plug-in's status. No allocation.
    int32_t process(const float* left, const float* right, float* outLeft, float* outRight,
                    uint32_t frames, const clap::TransportEvent* transport = nullptr);
    // What the plug-in sent with the blocks and flushes since the last clear().
    OutputEventList& sent() { return output; }

    // The host's main loop for an editor: every registered timer once, and every registered
    // descriptor as readable.
    void fireTimers();
    void serveFds();

    HostRecord record;
    const clap::Plugin* plugin = nullptr;
    const clap::PluginAudioPorts* audioPorts = nullptr;
    const clap::PluginNotePorts* notePorts = nullptr;
    const clap::PluginParams* params = nullptr;
    const clap::PluginState* state = nullptr;
    const clap::PluginLatency* latency = nullptr;
    const clap::PluginTail* tail = nullptr;
    const clap::PluginRender* render = nullptr;
    const clap::PluginPresetLoad* presetLoad = nullptr;
    const clap::PluginGui* gui = nullptr;
    const clap::PluginTimerSupport* timerSupport = nullptr;
    const clap::PluginPosixFdSupport* fdSupport = nullptr;

private:
    const std::vector<IndexedPreset>& programs() const;

    const ClapLibrary& library;
    clap::Host host;
    std::string error_;
    bool active = false;
    bool processing = false;
    double rate = 0.0;
    int64_t steadyTime = 0;
    InputEventList input;
    OutputEventList output;
    mutable std::vector<IndexedPreset> programList;
    mutable bool programsIndexed = false;
};

} // namespace claphost
