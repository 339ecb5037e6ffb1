// Counts calls that can block the audio thread (the lock functions, sleeps and the raw reads
// and writes of files) made by anyone in the process while counting is armed. This executable
// defines them itself, each forwarding to the C library's own, and exports them, so the loaded
// module's calls reach them.
#pragma once

#include <cstdint>

namespace clap_realtime_test {

void armBlockingCallCounter();
// Disarms and returns the calls counted since arming.
uint64_t disarmBlockingCallCounter();

} // namespace clap_realtime_test
