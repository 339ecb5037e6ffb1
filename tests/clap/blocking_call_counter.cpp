#include "tests/clap/blocking_call_counter.h"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace clap_realtime_test {

namespace {

std::atomic<bool> armed{false};
std::atomic<uint64_t> calls{0};

void count() {
    if (armed.load(std::memory_order_relaxed)) {
        calls.fetch_add(1, std::memory_order_relaxed);
    }
}

// The C library's function of that name, looked up once, before any measured region.
template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using MutexCall = int (*)(pthread_mutex_t*);
using RwlockCall = int (*)(pthread_rwlock_t*);
using SpinCall = int (*)(pthread_spinlock_t*);
using SemaphoreCall = int (*)(sem_t*);
using SleepCall = int (*)(const timespec*, timespec*);
using MicrosleepCall = int (*)(useconds_t);
using ReadCall = ssize_t (*)(int, void*, size_t);
using WriteCall = ssize_t (*)(int, const void*, size_t);

const MutexCall realMutexLock = next<MutexCall>("pthread_mutex_lock");
const MutexCall realMutexTrylock = next<MutexCall>("pthread_mutex_trylock");
const RwlockCall realReadLock = next<RwlockCall>("pthread_rwlock_rdlock");
const RwlockCall realWriteLock = next<RwlockCall>("pthread_rwlock_wrlock");
const SpinCall realSpinLock = next<SpinCall>("pthread_spin_lock");
const SemaphoreCall realSemaphoreWait = next<SemaphoreCall>("sem_wait");
const SleepCall realNanosleep = next<SleepCall>("nanosleep");
const MicrosleepCall realUsleep = next<MicrosleepCall>("usleep");
const ReadCall realRead = next<ReadCall>("read");
const WriteCall realWrite = next<WriteCall>("write");

} // namespace

void armBlockingCallCounter() {
    calls.store(0, std::memory_order_relaxed);
    armed.store(true, std::memory_order_seq_cst);
}

uint64_t disarmBlockingCallCounter() {
    armed.store(false, std::memory_order_seq_cst);
    return calls.load(std::memory_order_relaxed);
}

} // namespace clap_realtime_test

using namespace clap_realtime_test;

extern "C" {

int pthread_mutex_lock(pthread_mutex_t* mutex) {
    count();
    return realMutexLock(mutex);
}
int pthread_mutex_trylock(pthread_mutex_t* mutex) {
    count();
    return realMutexTrylock(mutex);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* lock) {
    count();
    return realReadLock(lock);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* lock) {
    count();
    return realWriteLock(lock);
}
int pthread_spin_lock(pthread_spinlock_t* lock) {
    count();
    return realSpinLock(lock);
}
int sem_wait(sem_t* semaphore) {
    count();
    return realSemaphoreWait(semaphore);
}
int nanosleep(const timespec* duration, timespec* left) {
    count();
    return realNanosleep(duration, left);
}
int usleep(useconds_t microseconds) {
    count();
    return realUsleep(microseconds);
}
ssize_t read(int file, void* buffer, size_t size) {
    count();
    return realRead(file, buffer, size);
}
ssize_t write(int file, const void* buffer, size_t size) {
    count();
    return realWrite(file, buffer, size);
}

} // extern "C"
