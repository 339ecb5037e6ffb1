#include "framework/midi_event_order.h"

#include <cstring>

namespace plx {

namespace {

// Runs this long are sorted by insertion first; the merge passes start from them.
constexpr int32_t kRunLength = 16;

// Stable insertion sort of events[first, last): each event moves back past the events whose
// offset is strictly greater than its own.
void insertionSort(MidiEvent* events, int32_t first, int32_t last) {
    for (int32_t i = first + 1; i < last; ++i) {
        const MidiEvent moving = events[i];
        int32_t j = i;
        while (j > first && events[j - 1].sampleOffset > moving.sampleOffset) {
            events[j] = events[j - 1];
            --j;
        }
        events[j] = moving;
    }
}

// Merges the ordered ranges source[first, middle) and source[middle, last) into destination;
// on equal offsets the left range goes first, which keeps the sort stable.
void merge(const MidiEvent* source, MidiEvent* destination, int32_t first, int32_t middle,
           int32_t last) {
    int32_t left = first;
    int32_t right = middle;
    int32_t out = first;
    while (left < middle && right < last) {
        if (source[right].sampleOffset < source[left].sampleOffset) {
            destination[out++] = source[right++];
        } else {
            destination[out++] = source[left++];
        }
    }
    while (left < middle) {
        destination[out++] = source[left++];
    }
    while (right < last) {
        destination[out++] = source[right++];
    }
}

bool isOrdered(const MidiEvent* events, int32_t count) {
    for (int32_t i = 1; i < count; ++i) {
        if (events[i].sampleOffset < events[i - 1].sampleOffset) {
            return false;
        }
    }
    return true;
}

} // namespace

void sortByOffset(MidiEvent* events, int32_t count) {
    if (count > kMaxMidiEvents) {
        count = kMaxMidiEvents;
    }
    if (count < 2 || isOrdered(events, count)) {
        return;
    }
    for (int32_t first = 0; first < count; first += kRunLength) {
        const int32_t last = first + kRunLength < count ? first + kRunLength : count;
        insertionSort(events, first, last);
    }
    if (count <= kRunLength) {
        return;
    }
    MidiEvent scratch[kMaxMidiEvents];
    MidiEvent* source = events;
    MidiEvent* destination = scratch;
    for (int32_t width = kRunLength; width < count; width *= 2) {
        for (int32_t first = 0; first < count; first += 2 * width) {
            const int32_t middle = first + width < count ? first + width : count;
            const int32_t last = first + 2 * width < count ? first + 2 * width : count;
            merge(source, destination, first, middle, last);
        }
        MidiEvent* swapped = source;
        source = destination;
        destination = swapped;
    }
    if (source != events) {
        std::memcpy(events, source, sizeof(MidiEvent) * static_cast<std::size_t>(count));
    }
}

} // namespace plx
