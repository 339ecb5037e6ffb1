#include "host/clap/clap_plugin.h"

#include <cstring>

namespace claphost {

namespace {

HostRecord& recordOf(const clap::Host* host) { return *static_cast<HostRecord*>(host->hostData); }

void paramsRescan(const clap::Host* host, uint32_t flags) {
    ++recordOf(host).parameterRescans;
    recordOf(host).lastRescanFlags = flags;
}
void paramsClear(const clap::Host*, clap::Id, uint32_t) {}
void paramsRequestFlush(const clap::Host* host) { ++recordOf(host).flushRequests; }
const clap::HostParams kHostParams{paramsRescan, paramsClear, paramsRequestFlush};

void presetError(const clap::Host* host, uint32_t, const char*, const char* key, int32_t,
                 const char* message) {
    recordOf(host).presetErrors.push_back(std::string(key != nullptr ? key : "") + ": " +
                                          (message != nullptr ? message : ""));
}
void presetLoaded(const clap::Host* host, uint32_t, const char*, const char* key) {
    recordOf(host).presetsLoaded.push_back(key != nullptr ? key : "");
}
const clap::HostPresetLoad kHostPresetLoad{presetError, presetLoaded};

struct HostState {
    void (*markDirty)(const clap::Host* host);
};
void markDirty(const clap::Host* host) { ++recordOf(host).stateDirty; }
const HostState kHostState{markDirty};

bool registerTimer(const clap::Host* host, uint32_t milliseconds, clap::Id* id) {
    HostRecord& record = recordOf(host);
    *id = record.nextTimer++;
    record.timers.push_back({*id, milliseconds});
    return true;
}
bool unregisterTimer(const clap::Host* host, clap::Id id) {
    auto& timers = recordOf(host).timers;
    for (auto timer = timers.begin(); timer != timers.end(); ++timer) {
        if (timer->id == id) {
            timers.erase(timer);
            return true;
        }
    }
    return false;
}
const clap::HostTimerSupport kHostTimers{registerTimer, unregisterTimer};

bool registerFd(const clap::Host* host, int fd, uint32_t) {
    recordOf(host).fds.push_back(fd);
    return true;
}
bool modifyFd(const clap::Host*, int, uint32_t) { return true; }
bool unregisterFd(const clap::Host* host, int fd) {
    auto& fds = recordOf(host).fds;
    for (auto registered = fds.begin(); registered != fds.end(); ++registered) {
        if (*registered == fd) {
            fds.erase(registered);
            return true;
        }
    }
    return false;
}
const clap::HostPosixFdSupport kHostFds{registerFd, modifyFd, unregisterFd};

void resizeHintsChanged(const clap::Host*) {}
bool requestResize(const clap::Host* host, uint32_t width, uint32_t height) {
    recordOf(host).resizeRequests.emplace_back(width, height);
    return recordOf(host).acceptsResize;
}
bool requestShow(const clap::Host*) { return false; }
bool requestHide(const clap::Host*) { return false; }
void guiClosed(const clap::Host*, bool) {}
const clap::HostGui kHostGui{resizeHintsChanged, requestResize, requestShow, requestHide,
                             guiClosed};

const void* hostExtension(const clap::Host* host, const char* id) {
    if (id == nullptr) {
        return nullptr;
    }
    const HostOffers& offers = recordOf(host).offers;
    if (offers.timers && std::strcmp(id, clap::kExtTimerSupport) == 0) {
        return &kHostTimers;
    }
    if (offers.fds && std::strcmp(id, clap::kExtPosixFdSupport) == 0) {
        return &kHostFds;
    }
    if (offers.gui && std::strcmp(id, clap::kExtGui) == 0) {
        return &kHostGui;
    }
    if (std::strcmp(id, clap::kExtParams) == 0) {
        return &kHostParams;
    }
    if (std::strcmp(id, clap::kExtPresetLoad) == 0) {
        return &kHostPresetLoad;
    }
    if (std::strcmp(id, clap::kExtState) == 0) {
        return &kHostState;
    }
    return nullptr;
}
void requestRestart(const clap::Host* host) { ++recordOf(host).restartRequests; }
void requestProcess(const clap::Host* host) { ++recordOf(host).processRequests; }
void requestCallback(const clap::Host* host) { ++recordOf(host).callbackRequests; }

int64_t writeBytes(const clap::OutputStream* stream, const void* buffer, uint64_t size) {
    auto& bytes = *static_cast<std::vector<uint8_t>*>(stream->context);
    const auto* from = static_cast<const uint8_t*>(buffer);
    bytes.insert(bytes.end(), from, from + size);
    return static_cast<int64_t>(size);
}

// Hands the bytes over in pieces of at most 1000, as a host reading a file might.
struct Reading {
    const std::vector<uint8_t>* bytes;
    std::size_t position;
};
int64_t readBytes(const clap::InputStream* stream, void* buffer, uint64_t size) {
    auto& reading = *static_cast<Reading*>(stream->context);
    const std::size_t left = reading.bytes->size() - reading.position;
    std::size_t piece = left < size ? left : static_cast<std::size_t>(size);
    piece = piece < 1000 ? piece : 1000;
    if (piece == 0) {
        return 0;
    }
    std::memcpy(buffer, reading.bytes->data() + reading.position, piece);
    reading.position += piece;
    return static_cast<int64_t>(piece);
}

} // namespace

ClapPlugin::ClapPlugin(const ClapLibrary& module, const std::string& pluginId, HostOffers offers)
    : library(module), host{clap::kVersion, &record,        "Kravlon host", "MORVANTIK",    "", "1",
                            hostExtension,  requestRestart, requestProcess, requestCallback} {
    record.offers = offers;
    const clap::PluginFactory* factory = library.plugins();
    if (factory == nullptr) {
        error_ = "no plug-in factory: " + library.error();
        return;
    }
    std::string id = pluginId;
    if (id.empty()) {
        const clap::PluginDescriptor* first = factory->getPluginCount(factory) > 0
                                                  ? factory->getPluginDescriptor(factory, 0)
                                                  : nullptr;
        if (first == nullptr || first->id == nullptr) {
            error_ = "the factory describes no plug-in";
            return;
        }
        id = first->id;
    }
    const clap::Plugin* made = factory->createPlugin(factory, &host, id.c_str());
    if (made == nullptr) {
        error_ = "the factory made no plug-in " + id;
        return;
    }
    if (!made->init(made)) {
        made->destroy(made);
        error_ = "the plug-in's init failed";
        return;
    }
    plugin = made;
    const auto find = [this](const char* name) { return plugin->getExtension(plugin, name); };
    audioPorts = static_cast<const clap::PluginAudioPorts*>(find(clap::kExtAudioPorts));
    notePorts = static_cast<const clap::PluginNotePorts*>(find(clap::kExtNotePorts));
    params = static_cast<const clap::PluginParams*>(find(clap::kExtParams));
    state = static_cast<const clap::PluginState*>(find(clap::kExtState));
    latency = static_cast<const clap::PluginLatency*>(find(clap::kExtLatency));
    tail = static_cast<const clap::PluginTail*>(find(clap::kExtTail));
    render = static_cast<const clap::PluginRender*>(find(clap::kExtRender));
    presetLoad = static_cast<const clap::PluginPresetLoad*>(find(clap::kExtPresetLoad));
    gui = static_cast<const clap::PluginGui*>(find(clap::kExtGui));
    timerSupport = static_cast<const clap::PluginTimerSupport*>(find(clap::kExtTimerSupport));
    fdSupport = static_cast<const clap::PluginPosixFdSupport*>(find(clap::kExtPosixFdSupport));
}

void ClapPlugin::fireTimers() {
    const std::vector<HostRecord::Timer> now = record.timers;
    for (const HostRecord::Timer& timer : now) {
        timerSupport->onTimer(plugin, timer.id);
    }
}

void ClapPlugin::serveFds() {
    const std::vector<int> now = record.fds;
    for (int fd : now) {
        fdSupport->onFd(plugin, fd, clap::kPosixFdRead);
    }
}

ClapPlugin::~ClapPlugin() {
    if (plugin != nullptr) {
        stop();
        plugin->destroy(plugin);
    }
}

const clap::PluginDescriptor* ClapPlugin::descriptor() const {
    return plugin != nullptr ? plugin->descriptor : nullptr;
}

bool ClapPlugin::activate(double sampleRate, uint32_t maxFrames, uint32_t minFrames) {
    if (plugin == nullptr || active) {
        return false;
    }
    active = plugin->activate(plugin, sampleRate, minFrames, maxFrames);
    if (active) {
        rate = sampleRate;
        steadyTime = 0;
    }
    return active;
}

void ClapPlugin::deactivate() {
    if (active) {
        stopProcessing();
        plugin->deactivate(plugin);
        active = false;
    }
}

bool ClapPlugin::startProcessing() {
    if (!active || processing) {
        return false;
    }
    processing = plugin->startProcessing(plugin);
    return processing;
}

void ClapPlugin::stopProcessing() {
    if (processing) {
        plugin->stopProcessing(plugin);
        processing = false;
    }
}

bool ClapPlugin::start(double sampleRate, uint32_t maxFrames) {
    return activate(sampleRate, maxFrames) && startProcessing();
}

void ClapPlugin::stop() {
    stopProcessing();
    deactivate();
}

void ClapPlugin::reset() { plugin->reset(plugin); }

uint32_t ClapPlugin::parameterCount() const {
    return params != nullptr ? params->count(plugin) : 0;
}

bool ClapPlugin::parameterInfo(uint32_t index, clap::ParamInfo& info) const {
    return params != nullptr && params->getInfo(plugin, index, &info);
}

int64_t ClapPlugin::idOf(const std::string& name) const {
    const uint32_t count = parameterCount();
    for (uint32_t i = 0; i < count; ++i) {
        clap::ParamInfo info{};
        if (parameterInfo(i, info) && name == info.name) {
            return info.id;
        }
    }
    return -1;
}

bool ClapPlugin::value(clap::Id id, double& plain) const {
    return params != nullptr && params->getValue(plugin, id, &plain);
}

std::string ClapPlugin::text(clap::Id id, double plain) const {
    char buffer[clap::kNameSize] = {};
    if (params == nullptr || !params->valueToText(plugin, id, plain, buffer, sizeof(buffer))) {
        return "";
    }
    return buffer;
}

bool ClapPlugin::valueOfText(clap::Id id, const std::string& text, double& plain) const {
    return params != nullptr && params->textToValue(plugin, id, text.c_str(), &plain);
}

void ClapPlugin::queueValue(clap::Id id, double plain, uint32_t time) {
    input.addValue(id, plain, time);
}

void ClapPlugin::queueModulation(clap::Id id, double amount, uint32_t time) {
    input.addModulation(id, amount, time);
}

void ClapPlugin::flush() {
    if (params != nullptr) {
        params->flush(plugin, input.list(), output.list());
    }
    input.clear();
}

const std::vector<IndexedPreset>& ClapPlugin::programs() const {
    if (!programsIndexed) {
        const std::string ownId = std::string("clap:") + (descriptor() ? descriptor()->id : "");
        for (const IndexedPreset& preset : indexPresets(library).presets) {
            for (const std::string& id : preset.pluginIds) {
                if (id == ownId) {
                    programList.push_back(preset);
                    break;
                }
            }
        }
        programsIndexed = true;
    }
    return programList;
}

int32_t ClapPlugin::programCount() const { return static_cast<int32_t>(programs().size()); }

std::vector<std::string> ClapPlugin::programNames() const {
    std::vector<std::string> names;
    for (const IndexedPreset& preset : programs()) {
        names.push_back(preset.name);
    }
    return names;
}

bool ClapPlugin::loadProgram(int32_t number) {
    if (presetLoad == nullptr || number < 0 || number >= programCount()) {
        return false;
    }
    const IndexedPreset& preset = programs()[static_cast<std::size_t>(number)];
    return presetLoad->fromLocation(plugin, preset.locationKind, nullptr, preset.loadKey.c_str());
}

std::vector<uint8_t> ClapPlugin::saveState() const {
    std::vector<uint8_t> bytes;
    const clap::OutputStream stream{&bytes, writeBytes};
    if (state == nullptr || !state->save(plugin, &stream)) {
        return {};
    }
    return bytes;
}

bool ClapPlugin::loadState(const std::vector<uint8_t>& bytes) {
    Reading reading{&bytes, 0};
    const clap::InputStream stream{&reading, readBytes};
    return state != nullptr && state->load(plugin, &stream);
}

int32_t ClapPlugin::process(const float* left, const float* right, float* outLeft, float* outRight,
                            uint32_t frames, const clap::TransportEvent* transport) {
    float* inputs[2] = {const_cast<float*>(left), const_cast<float*>(right)};
    float* outputs[2] = {outLeft, outRight};
    const clap::AudioBuffer inputPort{inputs, nullptr, 2, 0, 0};
    clap::AudioBuffer outputPort{outputs, nullptr, 2, 0, 0};
    const bool withInputs = left != nullptr && right != nullptr;
    const clap::Process block{steadyTime,   frames,
                              transport,    withInputs ? &inputPort : nullptr,
                              &outputPort,  withInputs ? 1u : 0u,
                              1u,           input.list(),
                              output.list()};
    const int32_t status = plugin->process(plugin, &block);
    steadyTime += frames;
    input.clear();
    return status;
}

} // namespace claphost
