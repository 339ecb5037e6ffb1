// Ordering of the block's MIDI events by sample offset.
#pragma once

#include <cstdint>

#include "framework/process_context.h"

namespace plx {

// Sorts `count` (0..kMaxMidiEvents) events by sampleOffset, ascending and stable: events with
// equal offsets keep their arrival order. An ordered list is only read; short lists are
// sorted in place, longer ones by a merge sort through a scratch array on the stack, so the
// worst case is n log n. Audio thread; no allocation, no lock, no system call.
void sortByOffset(MidiEvent* events, int32_t count);

} // namespace plx
