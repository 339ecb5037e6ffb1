#include "host/vst2/validator/check_registry.h"

namespace validator {

const std::vector<CheckInfo>& allChecks() {
    static const std::vector<CheckInfo> checks = {
        {"instances",
         "200 instances opened and closed in a row, 16 side by side processing: no growth of "
         "the live heap (resident memory is reported)",
         &checkInstances},
        {"opcodes",
         "the calls hosts make must be answered; every opcode from -1 to 100 with edge "
         "indices and null and valid pointers probed, each opcode in a child of its own",
         &checkOpcodes},
        {"parameters",
         "random values, then out-of-range and non-finite ones mixed in, set while the audio "
         "thread processes, each part in a child of its own; values sent within 0..1 read back "
         "within 0..1, texts terminated",
         &checkParameters},
        {"state",
         "state saved, scrambled and restored: every setting comes back; restored instances "
         "render alike; foreign and random chunks should change nothing",
         &checkState},
        {"processing",
         "random block sizes 1..8192 and empty calls at eight sample rates (and two odd ones "
         "probed), with suspend and resume and parameter changes between sub-blocks",
         &checkProcessing},
        {"silence",
         "every program: a loud passage, then 20 s of silence settling below -120 dBFS (a "
         "constant offset below -100 dBFS allowed); every output sample finite",
         &checkSilence},
        {"bad-input",
         "NaN, infinite, huge and subnormal input: no non-finite output from finite input, "
         "and a recovery (within 0.1 s, or a warning)",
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
