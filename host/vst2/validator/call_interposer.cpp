#include "host/vst2/validator/call_interposer.h"

#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>

#include <atomic>

#include "host/allocator/allocator_hooks.h"

#define VALIDATOR_EXPORT __attribute__((visibility("default")))

namespace validator {

namespace {

std::atomic<bool> realtimeArmed{false};
std::atomic<uint64_t> realtimeCounts[kInterposedCallKinds];
thread_local bool insideProcess = false;

std::atomic<bool> heapAccounting{false};
std::atomic<int64_t> liveBlocks{0};
std::atomic<int64_t> liveBytes{0};

void count(InterposedCall call) {
    if (insideProcess && realtimeArmed.load(std::memory_order_relaxed)) {
        realtimeCounts[static_cast<std::size_t>(call)].fetch_add(1, std::memory_order_relaxed);
    }
}

void noteAllocated(void* pointer) {
    if (pointer != nullptr && heapAccounting.load(std::memory_order_relaxed)) {
        liveBlocks.fetch_add(1, std::memory_order_relaxed);
        liveBytes.fetch_add(static_cast<int64_t>(malloc_usable_size(pointer)),
                            std::memory_order_relaxed);
    }
}

void noteReleased(void* pointer) {
    if (pointer != nullptr && heapAccounting.load(std::memory_order_relaxed)) {
        liveBlocks.fetch_sub(1, std::memory_order_relaxed);
        liveBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(pointer)),
                            std::memory_order_relaxed);
    }
}

InterposedCall interposedCall(allocator_hooks::Call call) {
    switch (call) {
    case allocator_hooks::Call::Malloc:
        return InterposedCall::Malloc;
    case allocator_hooks::Call::Calloc:
        return InterposedCall::Calloc;
    case allocator_hooks::Call::Realloc:
        return InterposedCall::Realloc;
    case allocator_hooks::Call::Free:
        return InterposedCall::Free;
    case allocator_hooks::Call::AlignedAlloc:
        return InterposedCall::AlignedAlloc;
    case allocator_hooks::Call::OperatorNew:
        return InterposedCall::OperatorNew;
    case allocator_hooks::Call::OperatorDelete:
        break;
    }
    return InterposedCall::OperatorDelete;
}

const allocator_hooks::Observer heapObserver = {
    [](allocator_hooks::Call call) { count(interposedCall(call)); },
    &noteAllocated,
    &noteReleased,
};

// The C library's lock functions, found once behind ours in the lookup order. The lookup runs
// at start-up; a lock call that comes earlier than that looks the function up itself.
template <typename Function>
Function nextFunction(std::atomic<Function>& slot, const char* name) {
    Function function = slot.load(std::memory_order_acquire);
    if (function == nullptr) {
        function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
        slot.store(function, std::memory_order_release);
    }
    return function;
}

using MutexFunction = int (*)(pthread_mutex_t*);
using MutexTimedFunction = int (*)(pthread_mutex_t*, const struct timespec*);
using RwlockFunction = int (*)(pthread_rwlock_t*);
using SpinFunction = int (*)(pthread_spinlock_t*);

std::atomic<MutexFunction> nextMutexLock{nullptr};
std::atomic<MutexFunction> nextMutexTrylock{nullptr};
std::atomic<MutexTimedFunction> nextMutexTimedlock{nullptr};
std::atomic<RwlockFunction> nextRwlockRdlock{nullptr};
std::atomic<RwlockFunction> nextRwlockWrlock{nullptr};
std::atomic<RwlockFunction> nextRwlockTryrdlock{nullptr};
std::atomic<RwlockFunction> nextRwlockTrywrlock{nullptr};
std::atomic<SpinFunction> nextSpinLock{nullptr};
std::atomic<SpinFunction> nextSpinTrylock{nullptr};

// The allocator replacement reports to us from start-up on.
__attribute__((constructor)) void observeAllocator() { allocator_hooks::observe(&heapObserver); }

__attribute__((constructor)) void findLockFunctions() {
    nextFunction(nextMutexLock, "pthread_mutex_lock");
    nextFunction(nextMutexTrylock, "pthread_mutex_trylock");
    nextFunction(nextMutexTimedlock, "pthread_mutex_timedlock");
    nextFunction(nextRwlockRdlock, "pthread_rwlock_rdlock");
    nextFunction(nextRwlockWrlock, "pthread_rwlock_wrlock");
    nextFunction(nextRwlockTryrdlock, "pthread_rwlock_tryrdlock");
    nextFunction(nextRwlockTrywrlock, "pthread_rwlock_trywrlock");
    nextFunction(nextSpinLock, "pthread_spin_lock");
    nextFunction(nextSpinTrylock, "pthread_spin_trylock");
}

} // namespace

const char* interposedCallName(InterposedCall call) {
    switch (call) {
    case InterposedCall::Malloc:
        return "malloc";
    case InterposedCall::Calloc:
        return "calloc";
    case InterposedCall::Realloc:
        return "realloc";
    case InterposedCall::Free:
        return "free";
    case InterposedCall::AlignedAlloc:
        return "aligned_alloc/posix_memalign/memalign";
    case InterposedCall::OperatorNew:
        return "operator new";
    case InterposedCall::OperatorDelete:
        return "operator delete";
    case InterposedCall::MutexLock:
        return "pthread_mutex_lock";
    case InterposedCall::MutexTrylock:
        return "pthread_mutex_trylock/timedlock";
    case InterposedCall::RwlockLock:
        return "pthread_rwlock_*lock";
    case InterposedCall::SpinLock:
        return "pthread_spin_*lock";
    case InterposedCall::Count:
        break;
    }
    return "?";
}

ProcessScope::ProcessScope() : outer_(insideProcess) { insideProcess = true; }

ProcessScope::~ProcessScope() { insideProcess = outer_; }

void armRealtimeCounting() {
    for (std::atomic<uint64_t>& counter : realtimeCounts) {
        counter.store(0);
    }
    realtimeArmed.store(true);
}

void disarmRealtimeCounting() { realtimeArmed.store(false); }

uint64_t realtimeCallCount(InterposedCall call) {
    return realtimeCounts[static_cast<std::size_t>(call)].load();
}

uint64_t realtimeCallTotal() {
    uint64_t total = 0;
    for (const std::atomic<uint64_t>& counter : realtimeCounts) {
        total += counter.load();
    }
    return total;
}

void startHeapAccounting() {
    liveBlocks.store(0);
    liveBytes.store(0);
    heapAccounting.store(true);
}

HeapUse heapUse() { return HeapUse{liveBlocks.load(), liveBytes.load()}; }

} // namespace validator

using validator::InterposedCall;

extern "C" {

VALIDATOR_EXPORT int pthread_mutex_lock(pthread_mutex_t* mutex) {
    validator::count(InterposedCall::MutexLock);
    return validator::nextFunction(validator::nextMutexLock, "pthread_mutex_lock")(mutex);
}

VALIDATOR_EXPORT int pthread_mutex_trylock(pthread_mutex_t* mutex) {
    validator::count(InterposedCall::MutexTrylock);
    return validator::nextFunction(validator::nextMutexTrylock, "pthread_mutex_trylock")(mutex);
}

VALIDATOR_EXPORT int pthread_mutex_timedlock(pthread_mutex_t* mutex, const struct timespec* time) {
    validator::count(InterposedCall::MutexTrylock);
    return validator::nextFunction(validator::nextMutexTimedlock, "pthread_mutex_timedlock")(mutex,
                                                                                             time);
}

VALIDATOR_EXPORT int pthread_rwlock_rdlock(pthread_rwlock_t* lock) {
    validator::count(InterposedCall::RwlockLock);
    return validator::nextFunction(validator::nextRwlockRdlock, "pthread_rwlock_rdlock")(lock);
}

VALIDATOR_EXPORT int pthread_rwlock_wrlock(pthread_rwlock_t* lock) {
    validator::count(InterposedCall::RwlockLock);
    return validator::nextFunction(validator::nextRwlockWrlock, "pthread_rwlock_wrlock")(lock);
}

VALIDATOR_EXPORT int pthread_rwlock_tryrdlock(pthread_rwlock_t* lock) {
    validator::count(InterposedCall::RwlockLock);
    return validator::nextFunction(validator::nextRwlockTryrdlock,
                                   "pthread_rwlock_tryrdlock")(lock);
}

VALIDATOR_EXPORT int pthread_rwlock_trywrlock(pthread_rwlock_t* lock) {
    validator::count(InterposedCall::RwlockLock);
    return validator::nextFunction(validator::nextRwlockTrywrlock,
                                   "pthread_rwlock_trywrlock")(lock);
}

VALIDATOR_EXPORT int pthread_spin_lock(pthread_spinlock_t* lock) {
    validator::count(InterposedCall::SpinLock);
    return validator::nextFunction(validator::nextSpinLock, "pthread_spin_lock")(lock);
}

VALIDATOR_EXPORT int pthread_spin_trylock(pthread_spinlock_t* lock) {
    validator::count(InterposedCall::SpinLock);
    return validator::nextFunction(validator::nextSpinTrylock, "pthread_spin_trylock")(lock);
}

} // extern "C"
