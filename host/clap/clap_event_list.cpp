#include "host/clap/clap_event_list.h"

#include <cstring>

namespace claphost {

namespace {

constexpr std::size_t kWord = sizeof(uint64_t);
constexpr std::size_t kRoomForTypes = 4096;

uint32_t listSize(const clap::InputEvents* list) {
    return static_cast<const InputEventList*>(list->context)->size();
}

const clap::EventHeader* listGet(const clap::InputEvents* list, uint32_t index) {
    return static_cast<const InputEventList*>(list->context)->at(index);
}

bool listPush(const clap::OutputEvents* list, const clap::EventHeader* event) {
    auto& events = *static_cast<OutputEventList*>(list->context);
    if (event == nullptr || events.types.size() == events.types.capacity()) {
        return false;
    }
    const bool gesture =
        event->type == clap::kEventParamGestureBegin || event->type == clap::kEventParamGestureEnd;
    if (gesture && events.refusesGestures) {
        return false;
    }
    events.types.push_back(event->type);
    if (event->spaceId != clap::kCoreEventSpace) {
        return true;
    }
    if (event->type == clap::kEventParamValue && event->size >= sizeof(clap::ParamValueEvent)) {
        const auto& value = *reinterpret_cast<const clap::ParamValueEvent*>(event);
        events.parameters.push_back({event->type, event->time, value.paramId, value.value});
    } else if (gesture && event->size >= sizeof(clap::ParamGestureEvent)) {
        const auto& gesture = *reinterpret_cast<const clap::ParamGestureEvent*>(event);
        events.parameters.push_back({event->type, event->time, gesture.paramId, 0.0});
    }
    return true;
}

} // namespace

clap::ParamValueEvent parameterEvent(uint16_t type, clap::Id id, double value, uint32_t time) {
    clap::ParamValueEvent event{};
    event.header = {sizeof(clap::ParamValueEvent), time, clap::kCoreEventSpace, type, 0};
    event.paramId = id;
    event.cookie = nullptr;
    event.noteId = -1;
    event.portIndex = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    return event;
}

InputEventList::InputEventList(std::size_t words) : storage(words), table{this, listSize, listGet} {
    offsets.reserve(words);
}

void InputEventList::addValue(clap::Id id, double value, uint32_t time) {
    const clap::ParamValueEvent event = parameterEvent(clap::kEventParamValue, id, value, time);
    insertInOrder(&event, sizeof(event), time);
}

void InputEventList::addModulation(clap::Id id, double amount, uint32_t time) {
    const clap::ParamValueEvent event = parameterEvent(clap::kEventParamMod, id, amount, time);
    insertInOrder(&event, sizeof(event), time);
}

bool InputEventList::append(const void* event, uint32_t size, std::size_t& offset) {
    const std::size_t words = (size + kWord - 1) / kWord;
    if (size < sizeof(clap::EventHeader) || storage.size() - used < words ||
        offsets.size() == offsets.capacity()) {
        return false;
    }
    std::memcpy(storage.data() + used, event, size);
    offset = used;
    used += words;
    return true;
}

bool InputEventList::addRaw(const void* event, uint32_t size) {
    std::size_t offset = 0;
    if (!append(event, size, offset)) {
        return false;
    }
    offsets.push_back(offset);
    return true;
}

void InputEventList::insertInOrder(const void* event, uint32_t size, uint32_t time) {
    std::size_t offset = 0;
    if (!append(event, size, offset)) {
        return;
    }
    std::size_t position = offsets.size();
    while (position > 0 && at(static_cast<uint32_t>(position - 1))->time > time) {
        --position;
    }
    offsets.insert(offsets.begin() + static_cast<std::ptrdiff_t>(position), offset);
}

void InputEventList::clear() {
    offsets.clear();
    used = 0;
}

const clap::EventHeader* InputEventList::at(uint32_t index) const {
    if (index >= offsets.size()) {
        return nullptr;
    }
    return reinterpret_cast<const clap::EventHeader*>(storage.data() + offsets[index]);
}

OutputEventList::OutputEventList() : table{this, listPush} {
    types.reserve(kRoomForTypes);
    parameters.reserve(kRoomForTypes);
}

void OutputEventList::clear() {
    types.clear();
    parameters.clear();
}

} // namespace claphost
