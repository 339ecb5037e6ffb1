// The xorshift32 generator (shifts 13, 17, 5): the same draws on every target, for tests that
// damage or vary their input at random but reproducibly.
#pragma once

#include <cstdint>

namespace kravlon_test {

class Xorshift32 {
public:
    explicit Xorshift32(uint32_t seed) : state(seed) {}
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

private:
    uint32_t state;
};

} // namespace kravlon_test
