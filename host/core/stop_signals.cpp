#include "host/core/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace hostcore {

namespace {

volatile sig_atomic_t requestedStop = 0;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void recordStop(int signal) {
    if (requestedStop == 0) {
        requestedStop = signal;
    }
}

} // namespace

void installStopHandlers() {
    struct sigaction action {};
    action.sa_handler = recordStop;
    sigemptyset(&action.sa_mask);
    // The first signal of a kind is recorded; the handler then falls back to the default, so
    // the second one ends the process.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int signal : kStopSignals) {
        sigaction(signal, &action, nullptr);
    }
}

int stopSignal() { return requestedStop; }

void endBySignal(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal);
    sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    raise(signal);
    // Only reached if the signal's default action does not end the process.
    _exit(128 + signal);
}

} // namespace hostcore
