#include "host/vst3/parameter_change_queues.h"

namespace vst3host {

vst3::tresult ValueQueue::queryInterface(const vst3::TUID iid, void** object) {
    if (object == nullptr) {
        return vst3::kInvalidArgument;
    }
    if (vst3::kFUnknownIid.matches(iid) || vst3::kIParamValueQueueIid.matches(iid)) {
        *object = static_cast<vst3::IParamValueQueue*>(this);
        return vst3::kResultOk;
    }
    *object = nullptr;
    return vst3::kNoInterface;
}

vst3::tresult ValueQueue::getPoint(int32_t index, int32_t& sampleOffset, vst3::ParamValue& value) {
    if (index < 0 || index >= count) {
        return vst3::kInvalidArgument;
    }
    sampleOffset = offsets[index];
    value = values[index];
    return vst3::kResultOk;
}

vst3::tresult ValueQueue::addPoint(int32_t sampleOffset, vst3::ParamValue value, int32_t& index) {
    if (count >= kMaxPoints) {
        return vst3::kResultFalse;
    }
    offsets[count] = sampleOffset;
    values[count] = value;
    index = count++;
    return vst3::kResultOk;
}

vst3::tresult ParameterChanges::queryInterface(const vst3::TUID iid, void** object) {
    if (object == nullptr) {
        return vst3::kInvalidArgument;
    }
    if (vst3::kFUnknownIid.matches(iid) || vst3::kIParameterChangesIid.matches(iid)) {
        *object = static_cast<vst3::IParameterChanges*>(this);
        return vst3::kResultOk;
    }
    *object = nullptr;
    return vst3::kNoInterface;
}

vst3::IParamValueQueue* ParameterChanges::getParameterData(int32_t index) {
    return index >= 0 && index < count ? &queues[index] : nullptr;
}

vst3::IParamValueQueue* ParameterChanges::addParameterData(const vst3::ParamID& id,
                                                           int32_t& index) {
    for (int32_t q = 0; q < count; ++q) {
        if (queues[q].id == id) {
            index = q;
            return &queues[q];
        }
    }
    if (count >= kMaxQueues) {
        return nullptr;
    }
    queues[count].id = id;
    queues[count].count = 0;
    index = count;
    return &queues[count++];
}

bool ParameterChanges::add(vst3::ParamID id, int32_t sampleOffset, vst3::ParamValue value) {
    int32_t index = 0;
    vst3::IParamValueQueue* queue = addParameterData(id, index);
    int32_t point = 0;
    return queue != nullptr && queue->addPoint(sampleOffset, value, point) == vst3::kResultOk;
}

bool ParameterChanges::lastValue(vst3::ParamID id, vst3::ParamValue& value) const {
    for (int32_t q = 0; q < count; ++q) {
        if (queues[q].id == id && queues[q].count > 0) {
            value = queues[q].values[queues[q].count - 1];
            return true;
        }
    }
    return false;
}

} // namespace vst3host
