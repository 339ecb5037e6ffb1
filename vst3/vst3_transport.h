// The host's process context as the core's transport.
#pragma once

#include "framework/process_context.h"
#include "vst3/process_data_context.h"

namespace plx::vst3transport {

// Audio thread; no allocation. A field whose flag is clear keeps the core's default.
TransportInfo transportFrom(const vst3::ProcessContext& context);

} // namespace plx::vst3transport
