#include "tests/realtime/allocation_counter.h"

#include <atomic>

#include "host/allocator/allocator_hooks.h"

namespace {

std::atomic<bool> armed{false};
std::atomic<uint64_t> allocations{0};
std::atomic<uint64_t> frees{0};

void count(allocator_hooks::Call call) {
    if (!armed.load(std::memory_order_relaxed)) {
        return;
    }
    const bool free =
        call == allocator_hooks::Call::Free || call == allocator_hooks::Call::OperatorDelete;
    (free ? frees : allocations).fetch_add(1, std::memory_order_relaxed);
}

const allocator_hooks::Observer counter = {&count, nullptr, nullptr};

// The allocator replacement reports to the counter from start-up on.
__attribute__((constructor)) void observeAllocator() { allocator_hooks::observe(&counter); }

} // namespace

namespace realtime_test {

void armAllocationCounter() {
    allocations.store(0);
    frees.store(0);
    armed.store(true);
}

AllocationCounts disarmAllocationCounter() {
    armed.store(false);
    return AllocationCounts{allocations.load(), frees.load()};
}

} // namespace realtime_test
