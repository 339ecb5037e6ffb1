// The instance's object, its lifecycle, its ports and the table of extensions hosts ask for.
#include "clap/clap_instance.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace plx {

namespace {

constexpr uint32_t kChannels = 2;
constexpr uint32_t kLongestBlock = 0x7fffffff;

ClapInstance& self(const clap::Plugin* plugin) { return ClapInstance::of(plugin); }

// The host's text buffers are filled whole and always end with a zero.
void copyName(char (&to)[clap::kNameSize], const char* from) {
    std::snprintf(to, sizeof(to), "%s", from);
}

namespace calls {

bool init(const clap::Plugin* plugin) { return self(plugin).init(); }
void destroy(const clap::Plugin* plugin) { delete &self(plugin); }
bool activate(const clap::Plugin* plugin, double rate, uint32_t minFrames, uint32_t maxFrames) {
    return self(plugin).activate(rate, minFrames, maxFrames);
}
void deactivate(const clap::Plugin* plugin) { self(plugin).deactivate(); }
bool startProcessing(const clap::Plugin* plugin) { return self(plugin).startProcessing(); }
void stopProcessing(const clap::Plugin* plugin) { self(plugin).stopProcessing(); }
void reset(const clap::Plugin* plugin) { self(plugin).reset(); }
int32_t process(const clap::Plugin* plugin, const clap::Process* process) {
    return process == nullptr ? clap::kProcessError : self(plugin).process(*process);
}
const void* extension(const clap::Plugin* plugin, const char* id) {
    return id == nullptr ? nullptr : self(plugin).extension(id);
}
void onMainThread(const clap::Plugin*) {}

// One stereo main port each way, processing in place allowed.
uint32_t audioPortCount(const clap::Plugin*, bool) { return 1; }
bool audioPortInfo(const clap::Plugin*, uint32_t index, bool isInput, clap::AudioPortInfo* info) {
    if (index != 0 || info == nullptr) {
        return false;
    }
    std::memset(info, 0, sizeof(*info));
    info->id = 0;
    copyName(info->name, isInput ? "Input" : "Output");
    info->flags = clap::kAudioPortIsMain;
    info->channelCount = kChannels;
    info->portType = clap::kPortStereo;
    info->inPlacePair = 0;
    return true;
}

// Kravlon takes no notes and no MIDI, as the VST 2 module takes none.
uint32_t notePortCount(const clap::Plugin*, bool) { return 0; }
bool notePortInfo(const clap::Plugin*, uint32_t, bool, clap::NotePortInfo*) { return false; }

uint32_t paramCount(const clap::Plugin* plugin) { return self(plugin).parameterCount(); }
bool paramInfo(const clap::Plugin* plugin, uint32_t index, clap::ParamInfo* info) {
    return info != nullptr && self(plugin).parameterInfo(index, *info);
}
bool paramValue(const clap::Plugin* plugin, clap::Id id, double* value) {
    return value != nullptr && self(plugin).parameterValue(id, *value);
}
bool valueToText(const clap::Plugin* plugin, clap::Id id, double value, char* text,
                 uint32_t capacity) {
    return text != nullptr && self(plugin).valueToText(id, value, text, capacity);
}
bool textToValue(const clap::Plugin* plugin, clap::Id id, const char* text, double* value) {
    return text != nullptr && value != nullptr && self(plugin).textToValue(id, text, *value);
}
void flush(const clap::Plugin* plugin, const clap::InputEvents* in, const clap::OutputEvents* out) {
    self(plugin).flush(in, out);
}

bool saveState(const clap::Plugin* plugin, const clap::OutputStream* stream) {
    return stream != nullptr && stream->write != nullptr && self(plugin).saveState(*stream);
}
bool loadState(const clap::Plugin* plugin, const clap::InputStream* stream) {
    return stream != nullptr && stream->read != nullptr && self(plugin).loadState(*stream);
}

uint32_t latency(const clap::Plugin* plugin) { return self(plugin).latency(); }
uint32_t tail(const clap::Plugin* plugin) { return self(plugin).tail(); }

// Offline rendering is the same work as realtime: the core never needs more time than a block.
bool hardRealtime(const clap::Plugin*) { return false; }
bool setRender(const clap::Plugin* plugin, int32_t mode) {
    return self(plugin).setRenderMode(mode);
}

bool loadPreset(const clap::Plugin* plugin, uint32_t kind, const char* location,
                const char* loadKey) {
    return self(plugin).loadPreset(kind, location, loadKey);
}

} // namespace calls

constexpr clap::PluginAudioPorts kAudioPorts{calls::audioPortCount, calls::audioPortInfo};
constexpr clap::PluginNotePorts kNotePorts{calls::notePortCount, calls::notePortInfo};
constexpr clap::PluginParams kParams{calls::paramCount,  calls::paramInfo,   calls::paramValue,
                                     calls::valueToText, calls::textToValue, calls::flush};
constexpr clap::PluginState kState{calls::saveState, calls::loadState};
constexpr clap::PluginLatency kLatency{calls::latency};
constexpr clap::PluginTail kTail{calls::tail};
constexpr clap::PluginRender kRender{calls::hardRealtime, calls::setRender};
constexpr clap::PluginPresetLoad kPresetLoad{calls::loadPreset};

bool named(const char* id, const char* name) { return std::strcmp(id, name) == 0; }

} // namespace

ClapInstance::ClapInstance(const clap::PluginDescriptor& descriptor, const clap::Host& owner,
                           std::unique_ptr<Plugin> product)
    : plugin{&descriptor,
             this,
             calls::init,
             calls::destroy,
             calls::activate,
             calls::deactivate,
             calls::startProcessing,
             calls::stopProcessing,
             calls::reset,
             calls::process,
             calls::extension,
             calls::onMainThread},
      host(owner), core(std::move(product)),
      hostChanged(new std::atomic<bool>[static_cast<std::size_t>(core->parameterCount())]) {
    for (int32_t i = 0; i < core->parameterCount(); ++i) {
        hostChanged[static_cast<std::size_t>(i)].store(false, std::memory_order_relaxed);
    }
}

// The editor goes before the host's timers and descriptor, which it unregisters.
ClapInstance::~ClapInstance() { editor.reset(); }

// The host's own extensions, asked for once: it may answer only after the instance exists.
bool ClapInstance::init() {
    if (host.getExtension != nullptr) {
        hostParams =
            static_cast<const clap::HostParams*>(host.getExtension(&host, clap::kExtParams));
        hostPresetLoad = static_cast<const clap::HostPresetLoad*>(
            host.getExtension(&host, clap::kExtPresetLoad));
        if (hostPresetLoad == nullptr) {
            hostPresetLoad = static_cast<const clap::HostPresetLoad*>(
                host.getExtension(&host, clap::kExtPresetLoadDraft));
        }
        editorHost = {
            &host,
            static_cast<const clap::HostTimerSupport*>(
                host.getExtension(&host, clap::kExtTimerSupport)),
            static_cast<const clap::HostPosixFdSupport*>(
                host.getExtension(&host, clap::kExtPosixFdSupport)),
            static_cast<const clap::HostGui*>(host.getExtension(&host, clap::kExtGui)),
        };
    }
    return true;
}

// Prepares the core at the host's rate and longest block and resets it: the one place after
// creation that may allocate (the product's delay lines). The first block resets once more,
// after the values its events set before its first sample, as values a VST 2 host sets before
// switching the plug-in on.
bool ClapInstance::activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames) {
    if (active || !std::isfinite(sampleRate) || sampleRate <= 0.0 || maxFrames < 1 ||
        maxFrames > kLongestBlock || minFrames > maxFrames) {
        return false;
    }
    core->setSampleRate(sampleRate);
    core->setMaxBlockSize(static_cast<int32_t>(maxFrames));
    try {
        core->resume();
    } catch (...) {
        return false;
    }
    core->requestReset();
    active = true;
    return true;
}

void ClapInstance::deactivate() {
    active = false;
    processing.store(false, std::memory_order_relaxed);
}

// Processing needs an active instance; starting and stopping change nothing else: the core is
// ready from activation on, and a block processed without a start is processed all the same.
bool ClapInstance::startProcessing() {
    processing.store(active, std::memory_order_relaxed);
    return active;
}

void ClapInstance::stopProcessing() { processing.store(false, std::memory_order_relaxed); }

// The effects' states and tails are cleared at the start of the next block.
void ClapInstance::reset() { core->requestReset(); }

bool ClapInstance::setRenderMode(int32_t mode) {
    if (mode != clap::kRenderRealtime && mode != clap::kRenderOffline) {
        return false;
    }
    renderMode = mode;
    return true;
}

const void* ClapInstance::extension(const char* id) const {
    if (named(id, clap::kExtAudioPorts)) {
        return &kAudioPorts;
    }
    if (named(id, clap::kExtNotePorts)) {
        return &kNotePorts;
    }
    if (named(id, clap::kExtParams)) {
        return &kParams;
    }
    if (named(id, clap::kExtState)) {
        return &kState;
    }
    if (named(id, clap::kExtLatency)) {
        return &kLatency;
    }
    if (named(id, clap::kExtTail)) {
        return &kTail;
    }
    if (named(id, clap::kExtRender)) {
        return &kRender;
    }
    if (named(id, clap::kExtPresetLoad) || named(id, clap::kExtPresetLoadDraft)) {
        return &kPresetLoad;
    }
    if (named(id, clap::kExtGui)) {
        return &kClapGui;
    }
    if (named(id, clap::kExtTimerSupport)) {
        return &kClapTimerSupport;
    }
    if (named(id, clap::kExtPosixFdSupport)) {
        return &kClapPosixFdSupport;
    }
    return nullptr;
}

} // namespace plx
