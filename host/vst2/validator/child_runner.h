// Runs a piece of work in a child process with a time limit, so that a crash, a hang or a
// corrupted heap in the plug-in ends that piece of work only. The child's standard output and
// error are collected (the last few kilobytes are kept) rather than mixed into ours.
// The report lives in memory shared with the child, so what the child found survives its end.
#pragma once

#include <functional>
#include <string>

#include "host/vst2/validator/check_report.h"

namespace validator {

struct ChildOutcome {
    enum class Kind { Passed, Failed, Crashed, TimedOut, Exited };
    Kind kind = Kind::Exited;
    int signal = 0;   // for Crashed
    int exitCode = 0; // for Exited: the child ended without finishing the work
    int warnings = 0; // for Passed and Failed: the warnings the work recorded
    std::string summary;
    std::string details;
    std::string doing;  // what the work was doing when it ended
    std::string output; // the tail of what the child printed
    double seconds = 0.0;
};

// Main thread of the validator, which must have no other thread; allocates. `work` runs in a
// forked child and reports into `report`.
ChildOutcome runInChild(const std::function<void(CheckReport& report)>& work,
                        double timeoutSeconds);

// "crashed with SIGSEGV (Segmentation fault)", "timed out after 60 s", and so on.
std::string describeEnding(const ChildOutcome& outcome, double timeoutSeconds);

} // namespace validator
