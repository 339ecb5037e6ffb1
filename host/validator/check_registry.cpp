#include "host/validator/check_registry.h"

namespace validator {

const std::vector<CheckInfo>& allChecks() {
    static const std::vector<CheckInfo> checks = {
        {"instances",
         "200 instances opened and closed in a row, 16 side by side processing: "
         "no growth in live heap or resident memory",
         &checkInstances},
        {"opcodes", "every opcode from -1 to 100 with edge indices and null and valid pointers",
         &checkOpcodes},
        {"parameters",
         "random, out-of-range and non-finite values set while the audio thread "
         "processes; values read back within 0..1, texts terminated",
         &checkParameters},
        {"state",
         "state saved, scrambled and restored byte for byte; restored instances render "
         "alike; foreign and random chunks change nothing",
         &checkState},
        {"processing",
         "random block sizes 1..8192 and empty calls at ten sample rates, with "
         "suspend and resume and parameter changes between sub-blocks",
         &checkProcessing},
        {"silence",
         "every program: a loud passage, then 20 s of silence settling below "
         "-120 dBFS (a constant offset below -100 dBFS allowed); every output "
         "sample finite, normal and within full scale",
         &checkSilence},
        {"bad-input",
         "NaN, infinite, huge and subnormal input gives sane output, and the "
         "plug-in recovers within 0.1 s",
         &checkBadInput},
        {"realtime", "no allocation and no lock taken inside processReplacing", &checkRealtime},
    };
    return checks;
}

const CheckInfo* findCheck(const std::string& name) {
    for (const CheckInfo& check : allChecks()) {
        if (name == check.name) {
            return &check;
        }
    }
    return nullptr;
}

} // namespace validator
