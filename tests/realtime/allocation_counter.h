// Counts heap allocations and frees made by anyone in the process while a measured region is
// armed. The test executable links the allocator replacement of host/allocator/ (malloc and its
// relatives, the global operator new and delete, forwarding to the C library), so allocations
// from the plug-in's statically linked C++ runtime are seen as well.
#pragma once

#include <cstdint>

namespace realtime_test {

struct AllocationCounts {
    uint64_t allocations; // malloc, calloc, realloc, the aligned variants, every operator new
    uint64_t frees;       // free and operator delete of non-null pointers
};

// Arms counting from zero; the process must have no other busy threads while armed.
void armAllocationCounter();
// Disarms and returns what was counted since arming.
AllocationCounts disarmAllocationCounter();

// Counts the allocations and frees that `region` makes.
template <typename Region>
AllocationCounts countAllocations(Region&& region) {
    armAllocationCounter();
    region();
    return disarmAllocationCounter();
}

} // namespace realtime_test
