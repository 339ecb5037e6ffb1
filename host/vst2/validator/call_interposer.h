// The validator executable replaces the allocator entry points (malloc and its relatives, the
// global operator new and delete, through host/allocator/) and the lock functions (pthread
// mutex, rwlock and spin locks, here) for the whole process, the loaded plug-in included: a
// plug-in's calls reach them through the dynamic symbol table, and each replacement forwards to
// the C library. Two measurements build on them:
// - calls made on a thread while it is inside a ProcessScope, counted per function while
//   real-time counting is armed (the audio thread inside processReplacing);
// - the number and size of live heap blocks, kept while heap accounting is on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace validator {

enum class InterposedCall {
    Malloc,
    Calloc,
    Realloc,
    Free,
    AlignedAlloc,
    OperatorNew,
    OperatorDelete,
    MutexLock,
    MutexTrylock,
    RwlockLock,
    SpinLock,
    Count,
};

constexpr std::size_t kInterposedCallKinds = static_cast<std::size_t>(InterposedCall::Count);

// The C name of the function counted under `call`.
const char* interposedCallName(InterposedCall call);

// Marks the calling thread as inside the plug-in's processing for the scope's lifetime. No
// allocation, no lock.
class ProcessScope {
public:
    ProcessScope();
    ~ProcessScope();
    ProcessScope(const ProcessScope&) = delete;
    ProcessScope& operator=(const ProcessScope&) = delete;

private:
    bool outer_;
};

// Zeroes the counts and starts counting calls made inside a ProcessScope.
void armRealtimeCounting();
void disarmRealtimeCounting();
uint64_t realtimeCallCount(InterposedCall call);
uint64_t realtimeCallTotal();

struct HeapUse {
    int64_t blocks;
    int64_t bytes;
};

// Starts counting live heap blocks from zero: blocks allocated before the start and freed later
// count negative, so compare two readings taken after it.
void startHeapAccounting();
HeapUse heapUse();

} // namespace validator
