// The editor's edits on their way to the host: the editor's thread (the host's main thread)
// puts them in, and the next process or parameter flush takes them out, applies them and
// sends them on as output events. One producer, one consumer, a fixed ring: neither side
// allocates, locks or waits.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "clap/clap_interface.h"

namespace plx {

struct ClapEdit {
    uint16_t type; // clap::kEventParamValue, kEventParamGestureBegin or kEventParamGestureEnd
    clap::Id id;
    double value; // plain; for a value only
};

class ClapEditQueue {
public:
    // False when the ring is full: the consumer has not run for kCapacity edits.
    bool push(const ClapEdit& edit) {
        const uint32_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) == kCapacity) {
            return false;
        }
        ring_[tail % kCapacity] = edit;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    // The oldest edit, left in place until pop(); false when there is none.
    bool peek(ClapEdit& edit) const {
        const uint32_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) {
            return false;
        }
        edit = ring_[head % kCapacity];
        return true;
    }

    void pop() {
        head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    bool empty() const {
        return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
    }

private:
    static constexpr uint32_t kCapacity = 1024; // a power of two: the counters wrap cleanly
    std::array<ClapEdit, kCapacity> ring_{};
    std::atomic<uint32_t> head_{0};
    std::atomic<uint32_t> tail_{0};
};

} // namespace plx
