// What a CLAP host's transport tells the core, in the core's terms, at the sample it holds from
// and at later samples of the same block.
#pragma once

#include <cstdint>

#include "clap/clap_interface.h"
#include "framework/process_context.h"

namespace plx::claptransport {

// Any thread; no allocation. A field whose flag is clear keeps the core's default.
TransportInfo transportFrom(const clap::TransportEvent& event);

// The same transport `frames` samples later at `sampleRate`: a playing transport with a tempo
// has moved on by that many samples' beats; a stopped one stays where it is.
TransportInfo advancedBy(const TransportInfo& transport, uint32_t frames, double sampleRate);

} // namespace plx::claptransport
