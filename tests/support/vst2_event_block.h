// Builds the variable-length VstEvents block a host hands to effProcessEvents: MIDI events,
// events of other kinds and null entries, in the order added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "vst2/vst2.h"

namespace plx_test {

class EventBlock {
public:
    void addMidi(int32_t deltaFrames, uint8_t status, uint8_t data1 = 0, uint8_t data2 = 0) {
        vst2::VstMidiEvent& midi = midiEvents.emplace_back();
        midi.type = vst2::kVstMidiType;
        midi.byteSize = sizeof(vst2::VstMidiEvent);
        midi.deltaFrames = deltaFrames;
        midi.midiData[0] = static_cast<char>(status);
        midi.midiData[1] = static_cast<char>(data1);
        midi.midiData[2] = static_cast<char>(data2);
        pointers.push_back(reinterpret_cast<vst2::VstEvent*>(&midi));
    }

    void addOfKind(int32_t type, int32_t deltaFrames = 0) {
        vst2::VstEvent& event = otherEvents.emplace_back();
        event.type = type;
        event.byteSize = sizeof(vst2::VstEvent);
        event.deltaFrames = deltaFrames;
        pointers.push_back(&event);
    }

    void addNull() { pointers.push_back(nullptr); }

    // The block as the host passes it; valid until the next add.
    const vst2::VstEvents* get() {
        const std::size_t bytes =
            offsetof(vst2::VstEvents, events) + (pointers.size() + 2) * sizeof(void*);
        storage.assign(bytes / sizeof(intptr_t) + 1, 0);
        auto* block = reinterpret_cast<vst2::VstEvents*>(storage.data());
        block->numEvents = static_cast<int32_t>(pointers.size());
        std::memcpy(reinterpret_cast<unsigned char*>(block) + offsetof(vst2::VstEvents, events),
                    pointers.data(), pointers.size() * sizeof(void*));
        return block;
    }

private:
    std::deque<vst2::VstMidiEvent> midiEvents; // a deque keeps the addresses stable
    std::deque<vst2::VstEvent> otherEvents;
    std::vector<vst2::VstEvent*> pointers;
    std::vector<intptr_t> storage;
};

} // namespace plx_test
