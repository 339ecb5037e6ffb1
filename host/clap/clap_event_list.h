// The events a host hands a CLAP plug-in with one block or one flush, in time order, and the
// list that takes what the plug-in sends back. Room is made once; queueing, handing over and
// clearing allocate nothing within it, so a block with events stays free of allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "clap/clap_interface.h"

namespace claphost {

class InputEventList {
public:
    // Room for events of `words` 8-byte words in all, and as many events.
    explicit InputEventList(std::size_t words = 1 << 16);
    InputEventList(const InputEventList&) = delete;
    InputEventList& operator=(const InputEventList&) = delete;

    // A value or a modulation amount at `time`, after every event queued at or before it.
    void addValue(clap::Id id, double value, uint32_t time = 0);
    void addModulation(clap::Id id, double amount, uint32_t time = 0);
    // Any event, whole as given (its header's size bytes), at the end of the list whatever its
    // time: for lists out of order and events of other sizes and types. False when full.
    bool addRaw(const void* event, uint32_t size);
    void clear();

    uint32_t size() const { return static_cast<uint32_t>(offsets.size()); }
    const clap::EventHeader* at(uint32_t index) const;
    const clap::InputEvents* list() const { return &table; }

private:
    // Copies the event in and places it after the events not later than `time`.
    void insertInOrder(const void* event, uint32_t size, uint32_t time);
    bool append(const void* event, uint32_t size, std::size_t& offset);

    std::vector<uint64_t> storage;
    std::vector<std::size_t> offsets; // into storage, in the order handed over
    std::size_t used = 0;
    clap::InputEvents table;
};

// Takes whatever the plug-in pushes, keeping the headers' types and, of parameter values and
// gestures, the parameter and the value; no allocation within room.
class OutputEventList {
public:
    OutputEventList();
    OutputEventList(const OutputEventList&) = delete;
    OutputEventList& operator=(const OutputEventList&) = delete;

    const clap::OutputEvents* list() const { return &table; }
    void clear();

    struct Parameter {
        uint16_t type; // value, gesture begin or gesture end
        uint32_t time;
        clap::Id id;
        double value; // of a value
    };
    std::vector<uint16_t> types;
    std::vector<Parameter> parameters;
    // Refuses gesture events, as some hosts do.
    bool refusesGestures = false;

private:
    clap::OutputEvents table;
};

// A parameter event of `type` (value or modulation) as a host fills it: global, no note.
clap::ParamValueEvent parameterEvent(uint16_t type, clap::Id id, double value, uint32_t time);

} // namespace claphost
