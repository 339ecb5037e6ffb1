// Ctrl-C, SIGTERM and SIGHUP as the tools take them: the signal only records a request to
// stop, which the render checks after every block and an atomic write checks right before its
// rename, so a stopped tool removes its temporary file, leaves the old output as it was, and
// then ends by the same signal (exit status 128 + the signal, and a calling shell's loop stops
// too). A second signal of the same kind ends the tool at once, as a way out of a stuck
// plug-in; its temporary file is then left behind, named as atomic_file.h describes.
// Without installStopHandlers no stop is ever requested. Main thread.
#pragma once

namespace hostcore {

// Installs the handlers; call once, early in main.
void installStopHandlers();
// The signal that asked to stop, or 0 when none did. Any thread; async-signal-safe.
int stopSignal();
// Ends the process by `signal` with its default action (128 + signal in a shell).
[[noreturn]] void endBySignal(int signal);

} // namespace hostcore
