#include "host/vst2/tool_host.h"

namespace vsthost {

namespace {

struct Route {
    std::atomic<vst2::AEffect*> effect{nullptr};
    std::atomic<ToolHost*> host{nullptr};
};

std::array<Route, ToolHost::kMaxRoutedEffects> routes;
// The host whose createEffect is running; takes the calls made before a record exists.
std::atomic<ToolHost*> hostBeingConstructed{nullptr};

ToolHost* findHost(vst2::AEffect* effect) {
    if (effect != nullptr) {
        for (Route& route : routes) {
            if (route.effect.load(std::memory_order_acquire) == effect) {
                return route.host.load(std::memory_order_acquire);
            }
        }
    }
    return hostBeingConstructed.load(std::memory_order_acquire);
}

bool addRoute(vst2::AEffect* effect, ToolHost* host) {
    for (Route& route : routes) {
        if (route.effect.load() == nullptr) {
            route.host.store(host, std::memory_order_release);
            route.effect.store(effect, std::memory_order_release);
            return true;
        }
    }
    return false;
}

} // namespace

vst2::VstTimeInfo timeInfoAt(const hostcore::TimelinePosition& position, double sampleRate) {
    vst2::VstTimeInfo info{};
    info.sampleRate = sampleRate;
    info.samplePos = position.samplePosition;
    info.tempo = position.tempo;
    info.ppqPos = position.quarterNotes;
    info.barStartPos = position.barStart;
    info.timeSigNumerator = position.beatsPerBar;
    info.timeSigDenominator = position.beatUnit;
    info.flags = vst2::kVstTransportPlaying | vst2::kVstPpqPosValid | vst2::kVstTempoValid |
                 vst2::kVstBarsValid | vst2::kVstTimeSigValid;
    return info;
}

vst2::VstTimeInfo stoppedTimeInfo(double sampleRate) {
    vst2::VstTimeInfo info{};
    info.sampleRate = sampleRate;
    return info;
}

ToolHost::ToolHost() { clear(); }

ToolHost::~ToolHost() {
    for (Route& route : routes) {
        if (route.host.load() == this) {
            route.effect.store(nullptr);
            route.host.store(nullptr);
        }
    }
    ToolHost* self = this;
    hostBeingConstructed.compare_exchange_strong(self, nullptr);
}

vst2::audioMasterCallback ToolHost::callback() { return &ToolHost::route; }

intptr_t ToolHost::route(vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                         void*, float) {
    ToolHost* host = findHost(effect);
    return host != nullptr ? host->answer(effect, opcode, index, value) : 0;
}

intptr_t ToolHost::answer(vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value) {
    const std::size_t position = callCount_.fetch_add(1);
    if (position < kLogCapacity) {
        log_[position] = HostCall{opcode, index, value, effect == nullptr};
    }
    const bool counted = opcode >= 0 && opcode < kCountedOpcodes;
    opcodeCounts_[counted ? opcode : kCountedOpcodes].fetch_add(1);

    switch (opcode) {
    case vst2::audioMasterVersion:
        return versionAnswer_.load();
    case vst2::audioMasterGetTime:
        return timeAnswered_.load() ? reinterpret_cast<intptr_t>(&timeInfo_) : 0;
    default:
        return 0;
    }
}

vst2::AEffect* ToolHost::createEffect(vst2::PluginEntryProc entry) {
    if (entry == nullptr) {
        return nullptr;
    }
    hostBeingConstructed.store(this, std::memory_order_release);
    vst2::AEffect* effect = entry(callback());
    hostBeingConstructed.store(nullptr, std::memory_order_release);
    if (effect == nullptr) {
        return nullptr;
    }
    if (!addRoute(effect, this)) {
        if (effect->dispatcher != nullptr) {
            effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0.0f);
        }
        return nullptr;
    }
    return effect;
}

void ToolHost::releaseEffect(vst2::AEffect* effect) {
    if (effect == nullptr) {
        return;
    }
    for (Route& route : routes) {
        if (route.effect.load() == effect && route.host.load() == this) {
            route.effect.store(nullptr, std::memory_order_release);
            route.host.store(nullptr, std::memory_order_release);
        }
    }
}

void ToolHost::answerTimeInfo(const vst2::VstTimeInfo& info) {
    timeInfo_ = info;
    timeAnswered_.store(true);
}

std::size_t ToolHost::loggedCount() const {
    const std::size_t calls = callCount_.load();
    return calls < kLogCapacity ? calls : kLogCapacity;
}

int32_t ToolHost::count(int32_t opcode) const {
    const bool counted = opcode >= 0 && opcode < kCountedOpcodes;
    return opcodeCounts_[counted ? opcode : kCountedOpcodes].load();
}

void ToolHost::clear() {
    callCount_.store(0);
    for (std::atomic<int32_t>& counter : opcodeCounts_) {
        counter.store(0);
    }
}

} // namespace vsthost
