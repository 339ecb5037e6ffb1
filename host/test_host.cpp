#include "host/test_host.h"

namespace vsthost {

namespace {

struct Route {
    std::atomic<vst2::AEffect*> effect{nullptr};
    std::atomic<TestHost*> host{nullptr};
};

std::array<Route, TestHost::kMaxRoutedEffects> routes;
// The host whose createEffect is running; takes the calls made before a record exists.
std::atomic<TestHost*> hostBeingConstructed{nullptr};

TestHost* findHost(vst2::AEffect* effect) {
    if (effect != nullptr) {
        for (Route& route : routes) {
            if (route.effect.load(std::memory_order_acquire) == effect) {
                return route.host.load(std::memory_order_acquire);
            }
        }
    }
    return hostBeingConstructed.load(std::memory_order_acquire);
}

bool addRoute(vst2::AEffect* effect, TestHost* host) {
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

TestHost::TestHost() { clear(); }

TestHost::~TestHost() {
    for (Route& route : routes) {
        if (route.host.load() == this) {
            route.effect.store(nullptr);
            route.host.store(nullptr);
        }
    }
    TestHost* self = this;
    hostBeingConstructed.compare_exchange_strong(self, nullptr);
}

vst2::audioMasterCallback TestHost::callback() { return &TestHost::route; }

intptr_t TestHost::route(vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                         void*, float) {
    TestHost* host = findHost(effect);
    return host != nullptr ? host->answer(effect, opcode, index, value) : 0;
}

intptr_t TestHost::answer(vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value) {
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

vst2::AEffect* TestHost::createEffect(vst2::PluginEntryProc entry) {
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

void TestHost::releaseEffect(vst2::AEffect* effect) {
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

void TestHost::answerTimeInfo(const vst2::VstTimeInfo& info) {
    timeInfo_ = info;
    timeAnswered_.store(true);
}

std::size_t TestHost::loggedCount() const {
    const std::size_t calls = callCount_.load();
    return calls < kLogCapacity ? calls : kLogCapacity;
}

int32_t TestHost::count(int32_t opcode) const {
    const bool counted = opcode >= 0 && opcode < kCountedOpcodes;
    return opcodeCounts_[counted ? opcode : kCountedOpcodes].load();
}

void TestHost::clear() {
    callCount_.store(0);
    for (std::atomic<int32_t>& counter : opcodeCounts_) {
        counter.store(0);
    }
}

} // namespace vsthost
