// Flush-to-zero for the extent of a scope: denormal results become zero in hardware instead of
// costing the DSP code a slow path. Reads and writes the floating-point control register only,
// with no system call, so it is safe on the audio thread.
#pragma once

#include <cstdint>

#if defined(__x86_64__)
#include <xmmintrin.h>
#elif !defined(__aarch64__) && !defined(__arm__)
#error "flush-to-zero control is defined for x86_64, AArch64 and 32-bit ARM only"
#endif

namespace plx {

// Saves the control register and sets flush-to-zero; the destructor writes the saved value back.
class ScopedFlushToZero {
public:
#if defined(__x86_64__)
    using Register = unsigned int;
#elif defined(__aarch64__)
    using Register = uint64_t;
#else
    using Register = uint32_t;
#endif

    ScopedFlushToZero() : saved(read()) { write(saved | kFlushBits); }
    ~ScopedFlushToZero() { write(saved); }
    ScopedFlushToZero(const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator=(const ScopedFlushToZero&) = delete;

private:
#if defined(__x86_64__)
    // MXCSR: flush-to-zero (bit 15) for results, denormals-are-zero (bit 6) for operands.
    static constexpr Register kFlushBits = (1u << 15) | (1u << 6);
    static Register read() { return _mm_getcsr(); }
    static void write(Register value) { _mm_setcsr(value); }
#elif defined(__aarch64__)
    // FPCR bit 24, FZ.
    static constexpr Register kFlushBits = uint64_t{1} << 24;
    static Register read() {
        Register value;
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(value) : : "memory");
        return value;
    }
    static void write(Register value) {
        __asm__ __volatile__("msr fpcr, %0" : : "r"(value) : "memory");
    }
#else
    // FPSCR bit 24, FZ.
    static constexpr Register kFlushBits = uint32_t{1} << 24;
    static Register read() {
        Register value;
        __asm__ __volatile__("vmrs %0, fpscr" : "=r"(value) : : "memory");
        return value;
    }
    static void write(Register value) {
        __asm__ __volatile__("vmsr fpscr, %0" : : "r"(value) : "memory");
    }
#endif

    Register saved;
};

} // namespace plx
