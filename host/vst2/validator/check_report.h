// What one check found, written by the check in its child process into memory it shares with
// the validator: whether it failed or warned, a one-line summary, detail lines, and what it was
// doing at the moment (so that a crash or a hang can be told apart by the call it happened in).
// Three levels: a failure breaks the interface's contract or harms the host (a crash, NaN
// output, a lock in the audio path, a leak); a warning is a matter of taste or a robustness
// probe no host makes, and --strict counts it as a failure; an info line only reports.
#pragma once

#include <cstddef>
#include <string>

namespace validator {

struct SharedReport {
    static constexpr std::size_t kSummarySize = 512;
    static constexpr std::size_t kDetailsSize = 48 * 1024;
    static constexpr std::size_t kDoingSize = 512;

    int finished; // set when the work has returned
    int failed;
    int failureLines;
    int warnings;
    // What set the summary: 0 setSummary, 1 a warning, 2 a failure.
    int summaryLevel;
    std::size_t detailsLength;
    char summary[kSummarySize];
    char details[kDetailsSize];
    // Two slots, so that a child that dies while writing one leaves the other whole.
    char doing[2][kDoingSize];
    int doingSlot;

    const char* currentDoing() const { return doing[doingSlot & 1]; }
};

class CheckReport {
public:
    // Failure and warning lines beyond this many each are counted, not kept.
    static constexpr int kKeptFailures = 12;

    explicit CheckReport(SharedReport& shared) : shared_(shared) {}

    // Marks the check failed and records why.
    void fail(const std::string& reason);
    // Records a warning: the check passes unless the run is strict.
    void warn(const std::string& reason);
    // An info line that does not change the outcome.
    void note(const std::string& text);
    // The line shown beside the check's name; the first failure, or else the first warning,
    // replaces it.
    void setSummary(const std::string& text);
    // What the check is about to do; printf-style. No allocation, so it may come right before a
    // call that crashes.
    void doing(const char* format, ...) __attribute__((format(printf, 2, 3)));

    bool failed() const { return shared_.failed != 0; }

private:
    void appendLine(const std::string& line);
    void record(int level, int& lines, const char* prefix, const std::string& reason);

    SharedReport& shared_;
};

// printf into a std::string.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace validator
