#include "lv2/state.h"

#include <cstdint>

#include "lv2/lv2_instance.h"

namespace plx::lv2 {

namespace {

constexpr uint32_t kChunkFlags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;

// May run while the audio thread runs the plug-in: the chunk reads each value cell once and
// whole. Allocates the chunk.
LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store,
                      LV2_State_Handle storeHandle, uint32_t, const LV2_Feature* const*) {
    if (handle == nullptr || store == nullptr) {
        return LV2_STATE_ERR_UNKNOWN;
    }
    Instance& self = *static_cast<Instance*>(handle);
    if (!self.uris.mapped) {
        return LV2_STATE_ERR_NO_FEATURE;
    }
    try {
        const std::vector<uint8_t>& chunk = self.plugin->getChunk();
        return store(storeHandle, self.uris.stateKey, chunk.data(), chunk.size(),
                     self.uris.atomChunk, kChunkFlags);
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

// Instantiation thread, never during run; no allocation. A damaged chunk changes nothing.
// The ports stay what the host shows: the next run applies every port's value over the
// restored parameters. Hosts that restore port values with the state (lilv) have set the
// ports to the saved values by then, so everything comes back as saved; hosts that restore
// the chunk alone and leave the ports as they were are heard as their ports show.
LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve,
                         LV2_State_Handle retrieveHandle, uint32_t, const LV2_Feature* const*) {
    if (handle == nullptr || retrieve == nullptr) {
        return LV2_STATE_ERR_UNKNOWN;
    }
    Instance& self = *static_cast<Instance*>(handle);
    if (!self.uris.mapped) {
        return LV2_STATE_ERR_NO_FEATURE;
    }
    size_t size = 0;
    uint32_t type = 0;
    uint32_t flags = 0;
    const void* data = retrieve(retrieveHandle, self.uris.stateKey, &size, &type, &flags);
    if (data == nullptr) {
        return LV2_STATE_ERR_NO_PROPERTY;
    }
    if (type != self.uris.atomChunk) {
        return LV2_STATE_ERR_BAD_TYPE;
    }
    if (!self.plugin->setChunk(static_cast<const uint8_t*>(data), size)) {
        return LV2_STATE_ERR_UNKNOWN;
    }
    self.portsAfterRestore.store(true, std::memory_order_release);
    return LV2_STATE_SUCCESS;
}

} // namespace

const LV2_State_Interface kStateInterface = {&save, &restore};

std::string stateKeyFor(const char* pluginUri) {
    return std::string(pluginUri != nullptr ? pluginUri : "") + "#state";
}

} // namespace plx::lv2
