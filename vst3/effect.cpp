// The instance's lifetime, its interfaces, its buses and activation, and its state.
#include "vst3/effect.h"

#include <cstring>
#include <new>
#include <vector>

#include "vst3/text_utf16.h"

namespace plx {

namespace {

constexpr int32_t kChannels = 2;
// Far beyond any chunk the core writes; a stream that claims more is refused unread.
constexpr std::size_t kMaxStateSize = 16u << 20;
constexpr int32_t kReadPiece = 4096;

bool isMainAudioBus(vst3::MediaType type, int32_t index) {
    return type == vst3::kAudio && index == 0;
}

// The whole rest of the stream, or false when it fails, claims more than it was asked for or
// runs past kMaxStateSize. A read counts by the bytes it says it delivered, whatever its answer:
// some hosts' streams answer the last, short read with kResultFalse. The first read that
// delivers nothing ends the stream, as its end if it answers kResultOk or kResultFalse, as a
// failure if it answers an error. Whether what came is a whole chunk is the core's to judge.
// The piece starts zeroed, so that a stream that delivers less than it claims leaves no stack
// bytes in the chunk.
bool readAll(vst3::IBStream& stream, std::vector<uint8_t>& bytes) {
    uint8_t piece[kReadPiece];
    for (;;) {
        std::memset(piece, 0, sizeof(piece));
        int32_t got = 0;
        const vst3::tresult answer = stream.read(piece, kReadPiece, &got);
        if (got > kReadPiece) {
            return false;
        }
        if (got <= 0) {
            return answer == vst3::kResultOk || answer == vst3::kResultFalse;
        }
        if (bytes.size() + static_cast<std::size_t>(got) > kMaxStateSize) {
            return false;
        }
        bytes.insert(bytes.end(), piece, piece + got);
    }
}

} // namespace

Vst3Effect::Vst3Effect(std::unique_ptr<Plugin> core) : plugin(std::move(core)) {}

// Main thread, at the last release.
Vst3Effect::~Vst3Effect() {
    if (handler != nullptr) {
        handler->release();
    }
}

vst3::tresult Vst3Effect::queryInterface(const vst3::TUID iid, void** object) {
    if (object == nullptr) {
        return vst3::kInvalidArgument;
    }
    void* found = nullptr;
    if (vst3::kFUnknownIid.matches(iid) || vst3::kIPluginBaseIid.matches(iid) ||
        vst3::kIComponentIid.matches(iid)) {
        found = static_cast<vst3::IComponent*>(this);
    } else if (vst3::kIAudioProcessorIid.matches(iid)) {
        found = static_cast<vst3::IAudioProcessor*>(this);
    } else if (vst3::kIEditControllerIid.matches(iid)) {
        found = static_cast<vst3::IEditController*>(this);
    } else if (vst3::kIUnitInfoIid.matches(iid)) {
        found = static_cast<vst3::IUnitInfo*>(this);
    }
    *object = found;
    if (found == nullptr) {
        return vst3::kNoInterface;
    }
    addRef();
    return vst3::kResultOk;
}

uint32_t Vst3Effect::addRef() { return references.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t Vst3Effect::release() {
    const uint32_t left = references.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        delete this;
    }
    return left;
}

// Hosts initialize the component and then the controller; here both are this object, and the
// host's context is not needed.
vst3::tresult Vst3Effect::initialize(vst3::FUnknown*) { return vst3::kResultOk; }

vst3::tresult Vst3Effect::terminate() {
    setComponentHandler(nullptr);
    return vst3::kResultOk;
}

// The controller is this object: there is no class of its own to make.
vst3::tresult Vst3Effect::getControllerClassId(vst3::TUID) { return vst3::kResultFalse; }

vst3::tresult Vst3Effect::setIoMode(int32_t) { return vst3::kResultOk; }

int32_t Vst3Effect::getBusCount(vst3::MediaType type, vst3::BusDirection direction) {
    const bool knownDirection = direction == vst3::kInput || direction == vst3::kOutput;
    return type == vst3::kAudio && knownDirection ? 1 : 0;
}

vst3::tresult Vst3Effect::getBusInfo(vst3::MediaType type, vst3::BusDirection direction,
                                     int32_t index, vst3::BusInfo& bus) {
    if (!isMainAudioBus(type, index) || getBusCount(type, direction) == 0) {
        return vst3::kInvalidArgument;
    }
    std::memset(&bus, 0, sizeof(bus));
    bus.mediaType = vst3::kAudio;
    bus.direction = direction;
    bus.channelCount = kChannels;
    vst3text::toUtf16(bus.name, 128, direction == vst3::kInput ? "Input" : "Output");
    bus.busType = vst3::kMain;
    bus.flags = vst3::BusInfo::kDefaultActive;
    return vst3::kResultOk;
}

vst3::tresult Vst3Effect::getRoutingInfo(vst3::RoutingInfo&, vst3::RoutingInfo&) {
    return vst3::kNotImplemented;
}

// The two main buses are always on: the host may switch them, the processing stays the same.
vst3::tresult Vst3Effect::activateBus(vst3::MediaType type, vst3::BusDirection direction,
                                      int32_t index, vst3::TBool) {
    if (!isMainAudioBus(type, index) || getBusCount(type, direction) == 0) {
        return vst3::kInvalidArgument;
    }
    return vst3::kResultOk;
}

// Switching on prepares the core at the rate and block size of the last setup and resets it:
// the one place after construction that may allocate (the product's delay lines). The first
// block resets once more after applying its changes, so that what a host sends with it counts
// as set before switching on, as values a VST 2 host sets before resuming. A setup that came
// while processing takes effect here.
vst3::tresult Vst3Effect::setActive(vst3::TBool state) {
    if (state == 0) {
        active = false;
        return vst3::kResultOk;
    }
    if (pendingSetup) {
        plugin->setSampleRate(pendingRate);
        plugin->setMaxBlockSize(pendingBlock);
        pendingSetup = false;
    }
    try {
        plugin->resume();
    } catch (...) {
        active = false; // unprepared: blocks are silent until the host switches it on again
        return vst3::kOutOfMemory;
    }
    plugin->requestReset();
    active = true;
    return vst3::kResultOk;
}

// The core's chunk, all or nothing: a stream that fails, or a chunk the core refuses, changes
// nothing.
vst3::tresult Vst3Effect::setState(vst3::IBStream* state) {
    if (state == nullptr) {
        return vst3::kInvalidArgument;
    }
    try {
        std::vector<uint8_t> bytes;
        if (!readAll(*state, bytes)) {
            return vst3::kResultFalse;
        }
        return plugin->setChunk(bytes.data(), bytes.size()) ? vst3::kResultOk : vst3::kResultFalse;
    } catch (...) {
        return vst3::kOutOfMemory;
    }
}

vst3::tresult Vst3Effect::getState(vst3::IBStream* state) {
    if (state == nullptr) {
        return vst3::kInvalidArgument;
    }
    try {
        const std::vector<uint8_t>& chunk = plugin->getChunk();
        std::size_t written = 0;
        while (written < chunk.size()) {
            const std::size_t left = chunk.size() - written;
            const auto piece = static_cast<int32_t>(left < (1u << 30) ? left : (1u << 30));
            int32_t done = 0;
            void* from = const_cast<uint8_t*>(chunk.data() + written);
            if (state->write(from, piece, &done) != vst3::kResultOk || done <= 0 || done > piece) {
                return vst3::kResultFalse;
            }
            written += static_cast<std::size_t>(done);
        }
        return vst3::kResultOk;
    } catch (...) {
        return vst3::kOutOfMemory;
    }
}

// The controller mirrors the component by being it: the state is already applied.
vst3::tresult Vst3Effect::setComponentState(vst3::IBStream*) { return vst3::kResultOk; }

} // namespace plx
