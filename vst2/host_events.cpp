#include "vst2/host_events.h"

namespace plx {

namespace {

// Meaningful bytes of a MIDI message, from its status byte.
uint8_t midiLength(uint8_t status) {
    if (status == 0xF1 || status == 0xF3) {
        return 2;
    }
    if (status == 0xF2) {
        return 3;
    }
    if (status >= 0xF0) {
        return 1;
    }
    if (status >= 0xC0 && status <= 0xDF) {
        return 2;
    }
    return 3;
}

} // namespace

// Audio thread, before a block; no allocation.
void queueHostEvents(Plugin& plugin, const vst2::VstEvents* events) {
    if (events == nullptr) {
        return;
    }
    const int32_t count = events->numEvents;
    vst2::VstEvent* const* list = events->events;
    for (int32_t i = 0; i < count; ++i) {
        const vst2::VstEvent* event = list[i];
        if (event == nullptr || event->type != vst2::kVstMidiType) {
            continue;
        }
        const auto* midi = reinterpret_cast<const vst2::VstMidiEvent*>(event);
        MidiEvent queued{};
        queued.sampleOffset = midi->deltaFrames < 0 ? 0 : midi->deltaFrames;
        queued.status = static_cast<uint8_t>(midi->midiData[0]);
        queued.data1 = static_cast<uint8_t>(midi->midiData[1]);
        queued.data2 = static_cast<uint8_t>(midi->midiData[2]);
        queued.length = midiLength(queued.status);
        if (!plugin.queueMidi(queued)) {
            return;
        }
    }
}

} // namespace plx
