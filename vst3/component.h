// The processing half of a plug-in as the host manages it: its buses, its activation and its
// state.
#pragma once

#include "vst3/plugin_base.h"
#include "vst3/stream.h"

namespace vst3 {

using MediaType = int32_t;
constexpr MediaType kAudio = 0;
constexpr MediaType kEvent = 1;

using BusDirection = int32_t;
constexpr BusDirection kInput = 0;
constexpr BusDirection kOutput = 1;

using BusType = int32_t;
constexpr BusType kMain = 0;
constexpr BusType kAux = 1;

struct BusInfo {
    static constexpr uint32_t kDefaultActive = 1 << 0;
    MediaType mediaType;
    BusDirection direction;
    int32_t channelCount;
    String128 name;
    BusType busType;
    uint32_t flags;
};

struct RoutingInfo {
    MediaType mediaType;
    int32_t busIndex;
    int32_t channel;
};

static_assert(sizeof(BusInfo) == 276, "bus info layout");

class IComponent : public IPluginBase {
public:
    virtual tresult getControllerClassId(TUID classId) = 0;
    virtual tresult setIoMode(int32_t mode) = 0;
    virtual int32_t getBusCount(MediaType type, BusDirection direction) = 0;
    virtual tresult getBusInfo(MediaType type, BusDirection direction, int32_t index,
                               BusInfo& bus) = 0;
    virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult activateBus(MediaType type, BusDirection direction, int32_t index,
                                TBool state) = 0;
    virtual tresult setActive(TBool state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;

protected:
    ~IComponent() = default;
};

constexpr Uid kIComponentIid = makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);

} // namespace vst3
