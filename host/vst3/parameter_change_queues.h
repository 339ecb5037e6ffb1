// The host's parameter changes for one block: queues of points, filled before the block and
// read by the plug-in during it; also what the plug-in writes back. Fixed capacity, as a real
// host's, so handing them over allocates nothing.
#pragma once

#include <atomic>
#include <cstdint>

#include "vst3/parameter_changes.h"

namespace vst3host {

constexpr int32_t kMaxQueues = 64;
constexpr int32_t kMaxPoints = 16;

class ValueQueue final : public vst3::IParamValueQueue {
public:
    virtual ~ValueQueue() = default;
    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override;
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    vst3::ParamID getParameterId() override { return id; }
    int32_t getPointCount() override { return count; }
    vst3::tresult getPoint(int32_t index, int32_t& sampleOffset, vst3::ParamValue& value) override;
    vst3::tresult addPoint(int32_t sampleOffset, vst3::ParamValue value, int32_t& index) override;

    vst3::ParamID id = 0;
    int32_t count = 0;
    int32_t offsets[kMaxPoints] = {};
    vst3::ParamValue values[kMaxPoints] = {};
};

class ParameterChanges final : public vst3::IParameterChanges {
public:
    virtual ~ParameterChanges() = default;
    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override;
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    int32_t getParameterCount() override { return count; }
    vst3::IParamValueQueue* getParameterData(int32_t index) override;
    vst3::IParamValueQueue* addParameterData(const vst3::ParamID& id, int32_t& index) override;

    // Host side: a point for `id`, in its queue; and the last value written for `id`.
    bool add(vst3::ParamID id, int32_t sampleOffset, vst3::ParamValue value);
    bool lastValue(vst3::ParamID id, vst3::ParamValue& value) const;
    void clear() { count = 0; }

    int32_t count = 0;
    ValueQueue queues[kMaxQueues];
};

} // namespace vst3host
