// The dispatcher stored in the record: every opcode a host sends arrives here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vst2/vst2.h"

namespace plx {

// Main thread for most opcodes; effProcessEvents comes on the audio thread before a block.
// Takes no lock; allocates only for display texts and the state chunk.
intptr_t dispatch(vst2::AEffect* record, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                  float opt);

// Copies at most `limit` characters of `source` and a terminating zero (so at most limit + 1
// bytes) into `destination`. A null source writes an empty text; a null destination nothing.
void copyText(char* destination, const char* source, std::size_t limit);

} // namespace plx
