// The validator's checks by name, in the order they run. Each one takes the module's path and
// the run's options, drives fresh instances of the plug-in and writes what it finds into a
// CheckReport; the runner gives each its own child process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/vst2/validator/check_report.h"

namespace validator {

struct CheckOptions {
    std::string pluginPath;
    uint32_t seed = 1;
    // Less work per check (fewer instances, shorter runs) for a first look.
    bool quick = false;
    // No second thread: parameter changes come between blocks. For emulators that cannot run
    // threads (qemu-user here hangs or crashes in pthread_create).
    bool singleThread = false;
    // The check's time limit; a check that runs parts in children of its own keeps theirs
    // within it, so that it can judge their hangs itself.
    double timeoutSeconds = 300.0;
};

using CheckFunction = void (*)(const CheckOptions& options, CheckReport& report);

struct CheckInfo {
    const char* name;
    const char* description;
    CheckFunction run;
};

const std::vector<CheckInfo>& allChecks();
// Null when no check has that name.
const CheckInfo* findCheck(const std::string& name);

// The checks themselves, one file or theme each.
void checkInstances(const CheckOptions& options, CheckReport& report);
void checkOpcodes(const CheckOptions& options, CheckReport& report);
void checkParameters(const CheckOptions& options, CheckReport& report);
void checkState(const CheckOptions& options, CheckReport& report);
void checkProcessing(const CheckOptions& options, CheckReport& report);
void checkSilence(const CheckOptions& options, CheckReport& report);
void checkBadInput(const CheckOptions& options, CheckReport& report);
void checkRealtime(const CheckOptions& options, CheckReport& report);

} // namespace validator
