#include "host/allocator/allocator_hooks.h"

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

#define ALLOCATOR_HOOKS_EXPORT __attribute__((visibility("default")))

namespace allocator_hooks {

namespace {

std::atomic<const Observer*> current{nullptr};

void called(Call call) {
    const Observer* observer = current.load(std::memory_order_acquire);
    if (observer != nullptr && observer->called != nullptr) {
        observer->called(call);
    }
}

void allocated(void* block) {
    const Observer* observer = current.load(std::memory_order_acquire);
    if (block != nullptr && observer != nullptr && observer->allocated != nullptr) {
        observer->allocated(block);
    }
}

void released(void* block) {
    const Observer* observer = current.load(std::memory_order_acquire);
    if (block != nullptr && observer != nullptr && observer->released != nullptr) {
        observer->released(block);
    }
}

bool isPowerOfTwo(std::size_t value) { return value != 0 && (value & (value - 1)) == 0; }

void* allocateAligned(std::size_t alignment, std::size_t size) {
    called(Call::AlignedAlloc);
    void* block = __libc_memalign(alignment, size);
    allocated(block);
    return block;
}

void* newOrThrow(std::size_t size, std::size_t alignment) {
    called(Call::OperatorNew);
    const std::size_t bytes = size == 0 ? 1 : size;
    void* block = alignment > alignof(std::max_align_t) ? __libc_memalign(alignment, bytes)
                                                        : __libc_malloc(bytes);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    allocated(block);
    return block;
}

void* newOrNull(std::size_t size, std::size_t alignment) noexcept {
    try {
        return newOrThrow(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

void deleteBlock(void* block) noexcept {
    if (block != nullptr) {
        called(Call::OperatorDelete);
    }
    released(block);
    __libc_free(block);
}

} // namespace

void observe(const Observer* observer) { current.store(observer, std::memory_order_release); }

} // namespace allocator_hooks

using allocator_hooks::Call;

extern "C" {

ALLOCATOR_HOOKS_EXPORT void* malloc(std::size_t size) {
    allocator_hooks::called(Call::Malloc);
    void* block = __libc_malloc(size);
    allocator_hooks::allocated(block);
    return block;
}

ALLOCATOR_HOOKS_EXPORT void* calloc(std::size_t count, std::size_t size) {
    allocator_hooks::called(Call::Calloc);
    void* block = __libc_calloc(count, size);
    allocator_hooks::allocated(block);
    return block;
}

ALLOCATOR_HOOKS_EXPORT void* realloc(void* block, std::size_t size) {
    allocator_hooks::called(Call::Realloc);
    allocator_hooks::released(block);
    void* moved = __libc_realloc(block, size);
    if (moved == nullptr && size != 0) {
        // The old block is still there.
        allocator_hooks::allocated(block);
    }
    allocator_hooks::allocated(moved);
    return moved;
}

ALLOCATOR_HOOKS_EXPORT void free(void* block) {
    // free(nullptr) does nothing and is not reported.
    if (block != nullptr) {
        allocator_hooks::called(Call::Free);
    }
    allocator_hooks::released(block);
    __libc_free(block);
}

ALLOCATOR_HOOKS_EXPORT void* memalign(std::size_t alignment, std::size_t size) {
    return allocator_hooks::allocateAligned(alignment, size);
}

ALLOCATOR_HOOKS_EXPORT void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return allocator_hooks::allocateAligned(alignment, size);
}

ALLOCATOR_HOOKS_EXPORT int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    if (!allocator_hooks::isPowerOfTwo(alignment) || alignment % sizeof(void*) != 0) {
        allocator_hooks::called(Call::AlignedAlloc);
        return EINVAL;
    }
    void* block = allocator_hooks::allocateAligned(alignment, size);
    if (block == nullptr) {
        return ENOMEM;
    }
    *result = block;
    return 0;
}

} // extern "C"

ALLOCATOR_HOOKS_EXPORT void* operator new(std::size_t size) {
    return allocator_hooks::newOrThrow(size, 0);
}
ALLOCATOR_HOOKS_EXPORT void* operator new[](std::size_t size) {
    return allocator_hooks::newOrThrow(size, 0);
}
ALLOCATOR_HOOKS_EXPORT void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocator_hooks::newOrNull(size, 0);
}
ALLOCATOR_HOOKS_EXPORT void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocator_hooks::newOrNull(size, 0);
}
ALLOCATOR_HOOKS_EXPORT void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocator_hooks::newOrThrow(size, static_cast<std::size_t>(alignment));
}
ALLOCATOR_HOOKS_EXPORT void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocator_hooks::newOrThrow(size, static_cast<std::size_t>(alignment));
}
ALLOCATOR_HOOKS_EXPORT void* operator new(std::size_t size, std::align_val_t alignment,
                                          const std::nothrow_t&) noexcept {
    return allocator_hooks::newOrNull(size, static_cast<std::size_t>(alignment));
}
ALLOCATOR_HOOKS_EXPORT void* operator new[](std::size_t size, std::align_val_t alignment,
                                            const std::nothrow_t&) noexcept {
    return allocator_hooks::newOrNull(size, static_cast<std::size_t>(alignment));
}

ALLOCATOR_HOOKS_EXPORT void operator delete(void* block) noexcept {
    allocator_hooks::deleteBlock(block);
}
ALLOCATOR_HOOKS_EXPORT void operator delete[](void* block) noexcept {
    allocator_hooks::deleteBlock(block);
}
ALLOCATOR_HOOKS_EXPORT void operator delete(void* block, std::size_t) noexcept {
    allocator_hooks::deleteBlock(block);
}
ALLOCATOR_HOOKS_EXPORT void operator delete[](void* block, std::size_t) noexcept {
    allocator_hooks::deleteBlock(block);
}
ALLOCATOR_HOOKS_EXPORT void operator delete(void* block, const std::nothrow_t&) noexcept {
    allocator_hooks::deleteBlock(block);
}
ALLOCATOR_HOOKS_EXPORT void operator delete[](void* block, const std::nothrow_t&) noexcept {
    allocator_hooks::deleteBlock(block);
}
ALLOCATOR_HOOKS_EXPORT void operator delete(void* block, std::align_val_t) noexcept {
    allocator_hooks::deleteBlock(block);
}
ALLOCATOR_HOOKS_EXPORT void operator delete[](void* block, std::align_val_t) noexcept {
    allocator_hooks::deleteBlock(block);
}
ALLOCATOR_HOOKS_EXPORT void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    allocator_hooks::deleteBlock(block);
}
ALLOCATOR_HOOKS_EXPORT void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    allocator_hooks::deleteBlock(block);
}
ALLOCATOR_HOOKS_EXPORT void operator delete(void* block, std::align_val_t,
                                            const std::nothrow_t&) noexcept {
    allocator_hooks::deleteBlock(block);
}
ALLOCATOR_HOOKS_EXPORT void operator delete[](void* block, std::align_val_t,
                                              const std::nothrow_t&) noexcept {
    allocator_hooks::deleteBlock(block);
}
