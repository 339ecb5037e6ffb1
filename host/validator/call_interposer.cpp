#include "host/validator/call_interposer.h"

#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <new>

// The C library's own allocator, which the replacements below forward to.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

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

bool isPowerOfTwo(std::size_t value) { return value != 0 && (value & (value - 1)) == 0; }

void* allocateAligned(std::size_t alignment, std::size_t size) {
    void* pointer = __libc_memalign(alignment, size);
    noteAllocated(pointer);
    return pointer;
}

void* newOrThrow(std::size_t size, std::size_t alignment) {
    count(InterposedCall::OperatorNew);
    const std::size_t bytes = size == 0 ? 1 : size;
    void* pointer = alignment > alignof(std::max_align_t) ? __libc_memalign(alignment, bytes)
                                                          : __libc_malloc(bytes);
    if (pointer == nullptr) {
        throw std::bad_alloc();
    }
    noteAllocated(pointer);
    return pointer;
}

void* newOrNull(std::size_t size, std::size_t alignment) noexcept {
    try {
        return newOrThrow(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

void release(void* pointer) noexcept {
    if (pointer != nullptr) {
        count(InterposedCall::OperatorDelete);
    }
    noteReleased(pointer);
    __libc_free(pointer);
}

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

VALIDATOR_EXPORT void* malloc(std::size_t size) {
    validator::count(InterposedCall::Malloc);
    void* pointer = __libc_malloc(size);
    validator::noteAllocated(pointer);
    return pointer;
}

VALIDATOR_EXPORT void* calloc(std::size_t count, std::size_t size) {
    validator::count(InterposedCall::Calloc);
    void* pointer = __libc_calloc(count, size);
    validator::noteAllocated(pointer);
    return pointer;
}

VALIDATOR_EXPORT void* realloc(void* pointer, std::size_t size) {
    validator::count(InterposedCall::Realloc);
    validator::noteReleased(pointer);
    void* moved = __libc_realloc(pointer, size);
    if (moved == nullptr && size != 0) {
        // The old block is still there.
        validator::noteAllocated(pointer);
    }
    validator::noteAllocated(moved);
    return moved;
}

VALIDATOR_EXPORT void free(void* pointer) {
    // free(nullptr) does nothing and is not counted.
    if (pointer != nullptr) {
        validator::count(InterposedCall::Free);
    }
    validator::noteReleased(pointer);
    __libc_free(pointer);
}

VALIDATOR_EXPORT void* memalign(std::size_t alignment, std::size_t size) {
    validator::count(InterposedCall::AlignedAlloc);
    return validator::allocateAligned(alignment, size);
}

VALIDATOR_EXPORT void* aligned_alloc(std::size_t alignment, std::size_t size) {
    validator::count(InterposedCall::AlignedAlloc);
    return validator::allocateAligned(alignment, size);
}

VALIDATOR_EXPORT int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    validator::count(InterposedCall::AlignedAlloc);
    if (!validator::isPowerOfTwo(alignment) || alignment % sizeof(void*) != 0) {
        return EINVAL;
    }
    void* pointer = validator::allocateAligned(alignment, size);
    if (pointer == nullptr) {
        return ENOMEM;
    }
    *result = pointer;
    return 0;
}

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

VALIDATOR_EXPORT void* operator new(std::size_t size) { return validator::newOrThrow(size, 0); }
VALIDATOR_EXPORT void* operator new[](std::size_t size) { return validator::newOrThrow(size, 0); }
VALIDATOR_EXPORT void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return validator::newOrNull(size, 0);
}
VALIDATOR_EXPORT void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return validator::newOrNull(size, 0);
}
VALIDATOR_EXPORT void* operator new(std::size_t size, std::align_val_t alignment) {
    return validator::newOrThrow(size, static_cast<std::size_t>(alignment));
}
VALIDATOR_EXPORT void* operator new[](std::size_t size, std::align_val_t alignment) {
    return validator::newOrThrow(size, static_cast<std::size_t>(alignment));
}
VALIDATOR_EXPORT void* operator new(std::size_t size, std::align_val_t alignment,
                                    const std::nothrow_t&) noexcept {
    return validator::newOrNull(size, static_cast<std::size_t>(alignment));
}
VALIDATOR_EXPORT void* operator new[](std::size_t size, std::align_val_t alignment,
                                      const std::nothrow_t&) noexcept {
    return validator::newOrNull(size, static_cast<std::size_t>(alignment));
}

VALIDATOR_EXPORT void operator delete(void* pointer) noexcept { validator::release(pointer); }
VALIDATOR_EXPORT void operator delete[](void* pointer) noexcept { validator::release(pointer); }
VALIDATOR_EXPORT void operator delete(void* pointer, std::size_t) noexcept {
    validator::release(pointer);
}
VALIDATOR_EXPORT void operator delete[](void* pointer, std::size_t) noexcept {
    validator::release(pointer);
}
VALIDATOR_EXPORT void operator delete(void* pointer, const std::nothrow_t&) noexcept {
    validator::release(pointer);
}
VALIDATOR_EXPORT void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
    validator::release(pointer);
}
VALIDATOR_EXPORT void operator delete(void* pointer, std::align_val_t) noexcept {
    validator::release(pointer);
}
VALIDATOR_EXPORT void operator delete[](void* pointer, std::align_val_t) noexcept {
    validator::release(pointer);
}
VALIDATOR_EXPORT void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept {
    validator::release(pointer);
}
VALIDATOR_EXPORT void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept {
    validator::release(pointer);
}
VALIDATOR_EXPORT void operator delete(void* pointer, std::align_val_t,
                                      const std::nothrow_t&) noexcept {
    validator::release(pointer);
}
VALIDATOR_EXPORT void operator delete[](void* pointer, std::align_val_t,
                                        const std::nothrow_t&) noexcept {
    validator::release(pointer);
}
