#include "host/vst2/validator/random.h"

namespace validator {

uint32_t seedFor(uint32_t runSeed, const char* checkName) {
    // FNV-1a over the name, mixed with the run's seed.
    uint32_t hash = 2166136261u ^ runSeed;
    for (const char* c = checkName; *c != '\0'; ++c) {
        hash ^= static_cast<unsigned char>(*c);
        hash *= 16777619u;
    }
    return hash != 0 ? hash : 1u;
}

} // namespace validator
