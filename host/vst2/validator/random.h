// A small fixed-sequence generator (xorshift32), the same on every target, so that a seed
// given on the command line repeats a run exactly.
#pragma once

#include <cstdint>

namespace validator {

class Random {
public:
    explicit Random(uint32_t seed) : state_(seed != 0 ? seed : 0x9E3779B9u) {}

    uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // 0 <= unit() < 1.
    float unit() { return static_cast<float>(next() >> 8) / 16777216.0f; }
    // -1 <= bipolar() < 1.
    float bipolar() { return 2.0f * unit() - 1.0f; }
    // 0 <= below(limit) < limit, for limit > 0.
    uint32_t below(uint32_t limit) { return next() % limit; }
    // 1..limit, with the order of magnitude drawn evenly first, so that small and large block
    // sizes both occur often.
    int32_t blockSize(int32_t limit) {
        const uint32_t bits = next() % 14u;
        const uint32_t size = 1u + next() % (1u << bits);
        return static_cast<int32_t>(size > static_cast<uint32_t>(limit) ? limit : size);
    }

private:
    uint32_t state_;
};

// A seed for one check, derived from the run's seed and the check's name.
uint32_t seedFor(uint32_t runSeed, const char* checkName);

} // namespace validator
