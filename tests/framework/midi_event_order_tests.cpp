#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/midi_event_order.h"

namespace {

// Events whose data bytes hold their arrival position, so that the order of equal offsets
// can be checked.
std::vector<plx::MidiEvent> eventsAt(const std::vector<int32_t>& offsets) {
    std::vector<plx::MidiEvent> events;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        plx::MidiEvent event{};
        event.sampleOffset = offsets[i];
        event.status = 0x90;
        event.data1 = static_cast<uint8_t>(i & 0xFF);
        event.data2 = static_cast<uint8_t>(i >> 8);
        event.length = 3;
        events.push_back(event);
    }
    return events;
}

int32_t arrival(const plx::MidiEvent& event) { return event.data1 | (event.data2 << 8); }

std::vector<int32_t> pattern(const std::string& name, int32_t count) {
    std::vector<int32_t> offsets;
    uint32_t noise = 0x9E3779B9u;
    for (int32_t i = 0; i < count; ++i) {
        noise = noise * 1664525u + 1013904223u;
        if (name == "reversed") {
            offsets.push_back(count - 1 - i);
        } else if (name == "ordered") {
            offsets.push_back(i / 3);
        } else if (name == "few offsets") {
            offsets.push_back(static_cast<int32_t>(noise >> 29));
        } else if (name == "reversed pairs") {
            offsets.push_back((count - i) / 2);
        } else {
            offsets.push_back(static_cast<int32_t>(noise >> 16));
        }
    }
    return offsets;
}

// Every pattern and length, including the full queue, comes out as a stable sort by offset
// makes it: ascending offsets, equal offsets in arrival order, nothing lost or duplicated.
TEST(MidiEventOrder, SortsByOffsetKeepingArrivalOrderOfEqualOffsets) {
    const char* const patterns[] = {"reversed", "ordered", "few offsets", "reversed pairs",
                                    "random"};
    const int32_t lengths[] = {0, 1, 2, 15, 16, 17, 33, 100, 1000, plx::kMaxMidiEvents};
    for (const char* name : patterns) {
        for (int32_t count : lengths) {
            SCOPED_TRACE(std::string(name) + ", " + std::to_string(count) + " events");
            std::vector<plx::MidiEvent> events = eventsAt(pattern(name, count));
            std::vector<plx::MidiEvent> expected = events;
            std::stable_sort(expected.begin(), expected.end(),
                             [](const plx::MidiEvent& a, const plx::MidiEvent& b) {
                                 return a.sampleOffset < b.sampleOffset;
                             });
            plx::sortByOffset(events.data(), count);
            for (int32_t i = 0; i < count; ++i) {
                ASSERT_EQ(expected[i].sampleOffset, events[i].sampleOffset) << i;
                ASSERT_EQ(arrival(expected[i]), arrival(events[i])) << i;
            }
        }
    }
}

// An ordered queue is only read: sorted from read-only memory, where any write would fault.
TEST(MidiEventOrder, OrderedQueueIsOnlyRead) {
    const std::vector<plx::MidiEvent> ordered = eventsAt(pattern("ordered", plx::kMaxMidiEvents));
    const std::size_t bytes = sizeof(plx::MidiEvent) * ordered.size();
    void* page = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(MAP_FAILED, page);
    std::memcpy(page, ordered.data(), bytes);
    ASSERT_EQ(0, mprotect(page, bytes, PROT_READ));
    plx::sortByOffset(static_cast<plx::MidiEvent*>(page), plx::kMaxMidiEvents);
    EXPECT_EQ(0, std::memcmp(page, ordered.data(), bytes));
    munmap(page, bytes);
}

} // namespace
