#include "host/vst2/validator/child_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace validator {

namespace {

constexpr std::size_t kKeptOutput = 4096;
constexpr int kPollMilliseconds = 20;
// The child's exit code when the work returned; the report tells passed from failed.
constexpr int kWorkReturned = 0;

void keepTail(std::string& output, const char* data, std::size_t length) {
    output.append(data, length);
    if (output.size() > 2 * kKeptOutput) {
        output.erase(0, output.size() - kKeptOutput);
    }
}

std::string signalName(int signal) {
    const char* abbreviation = sigabbrev_np(signal);
    const char* description = strsignal(signal);
    return format("SIG%s (%s)", abbreviation != nullptr ? abbreviation : "?",
                  description != nullptr ? description : "unknown signal");
}

} // namespace

ChildOutcome runInChild(const std::function<void(CheckReport& report)>& work,
                        double timeoutSeconds) {
    ChildOutcome outcome;
    void* mapping = mmap(nullptr, sizeof(SharedReport), PROT_READ | PROT_WRITE,
                         MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        outcome.summary = "cannot map memory for the child's report";
        return outcome;
    }
    auto* shared = static_cast<SharedReport*>(mapping);
    std::memset(shared, 0, sizeof(SharedReport));

    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        munmap(mapping, sizeof(SharedReport));
        outcome.summary = "cannot create a pipe for the child's output";
        return outcome;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    bool ended = false;
    // _Fork rather than fork: the validator has no other thread when it forks, so the child has
    // no lock to reset and needs none of fork's handlers, which hang the child under qemu-user.
    const pid_t child = _Fork();
    if (child == 0) {
        close(pipeEnds[0]);
        dup2(pipeEnds[1], STDOUT_FILENO);
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[1]);
        CheckReport report(*shared);
        work(report);
        shared->finished = 1;
        std::fflush(stdout);
        std::fflush(stderr);
        // No exit handlers: a plug-in's static destructors are no part of the work.
        _exit(kWorkReturned);
    }
    close(pipeEnds[1]);
    if (child < 0) {
        close(pipeEnds[0]);
        munmap(mapping, sizeof(SharedReport));
        outcome.summary = "cannot start a child process";
        return outcome;
    }

    bool reading = true;
    bool timedOut = false;
    char buffer[1024];
    while (!ended) {
        if (reading) {
            pollfd descriptor{pipeEnds[0], POLLIN, 0};
            if (poll(&descriptor, 1, kPollMilliseconds) > 0) {
                const ssize_t got = read(pipeEnds[0], buffer, sizeof(buffer));
                if (got > 0) {
                    keepTail(outcome.output, buffer, static_cast<std::size_t>(got));
                } else {
                    reading = false;
                }
            }
        } else {
            usleep(kPollMilliseconds * 1000);
        }
        if (waitpid(child, &status, WNOHANG) == child) {
            break;
        }
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed > timeoutSeconds) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            timedOut = true;
            ended = true;
        }
    }
    // Whatever the child wrote just before it ended.
    fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof(buffer))) > 0;) {
        keepTail(outcome.output, buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    if (outcome.output.size() > kKeptOutput) {
        outcome.output.erase(0, outcome.output.size() - kKeptOutput);
    }
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    shared->summary[SharedReport::kSummarySize - 1] = '\0';
    shared->details[SharedReport::kDetailsSize - 1] = '\0';
    shared->doing[0][SharedReport::kDoingSize - 1] = '\0';
    shared->doing[1][SharedReport::kDoingSize - 1] = '\0';
    outcome.warnings = shared->warnings;
    outcome.summary = shared->summary;
    outcome.details = shared->details;
    outcome.doing = shared->currentDoing();
    if (timedOut) {
        outcome.kind = ChildOutcome::Kind::TimedOut;
    } else if (WIFSIGNALED(status)) {
        outcome.kind = ChildOutcome::Kind::Crashed;
        outcome.signal = WTERMSIG(status);
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == kWorkReturned && shared->finished) {
        outcome.kind =
            shared->failed != 0 ? ChildOutcome::Kind::Failed : ChildOutcome::Kind::Passed;
    } else {
        outcome.kind = ChildOutcome::Kind::Exited;
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    munmap(mapping, sizeof(SharedReport));
    return outcome;
}

std::string describeEnding(const ChildOutcome& outcome, double timeoutSeconds) {
    switch (outcome.kind) {
    case ChildOutcome::Kind::Crashed:
        return "crashed with " + signalName(outcome.signal);
    case ChildOutcome::Kind::TimedOut:
        return format("timed out after %.0f s", timeoutSeconds);
    case ChildOutcome::Kind::Exited:
        return format("the process exited with status %d before the check ended", outcome.exitCode);
    case ChildOutcome::Kind::Passed:
    case ChildOutcome::Kind::Failed:
        break;
    }
    return {};
}

} // namespace validator
