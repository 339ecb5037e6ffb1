// A replacement of the process's allocator entry points (malloc and its relatives, the global
// operator new and delete) that forwards each call to the C library's own allocator and tells
// one observer about it. An executable that links this library replaces them for the whole
// process, a loaded plug-in and its statically linked C++ runtime included, provided the
// executable exports its symbols (ENABLE_EXPORTS). The validator's interposer and the realtime
// tests' allocation counter are its two observers.
#pragma once

#include <cstddef>

namespace allocator_hooks {

enum class Call {
    Malloc,
    Calloc,
    Realloc,
    Free,
    AlignedAlloc, // aligned_alloc, posix_memalign, memalign
    OperatorNew,
    OperatorDelete,
};

// Called on whatever thread allocates, from inside the allocator: a function here must not
// allocate, lock or throw.
struct Observer {
    // Once per call, before the C library's function runs; Free and OperatorDelete only for a
    // non-null pointer.
    void (*called)(Call call);
    // A block came into use (never null).
    void (*allocated)(void* block);
    // A block is about to be released, while it is still valid (never null). realloc releases
    // the old block and allocates the new one; a failed realloc gives the old one back.
    void (*released)(void* block);
};

// Installs `observer` (null: none), which must outlive its use. Any thread; no allocation.
void observe(const Observer* observer);

} // namespace allocator_hooks
