// The one call of the VST 3 shell on the core that the core does not offer yet: the soft
// bypass. Every other lifecycle call goes to the core's own named operations.
#pragma once

#include "framework/plugin.h"

namespace plx::vst3calls {

// Audio or main thread; no allocation, no lock. Bypassed, the core fades to the dry input and
// its effects' tails end as when their amounts reach zero; back on, it fades the effects in
// again. Until the core's soft bypass is there, the bypass parameter changes nothing heard.
inline void setBypassed(Plugin&, bool) {}

} // namespace plx::vst3calls
