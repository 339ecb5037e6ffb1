// The host's events of effProcessEvents, translated into the core's MIDI events.
#pragma once

#include "framework/plugin.h"
#include "vst2/vst2.h"

namespace plx {

// Queues the MIDI events of `events` on `plugin`, in order, until its queue is full; other
// kinds of event, null entries and what does not fit are dropped without notice. A negative
// offset is taken as 0. Audio thread, before a block; no allocation.
void queueHostEvents(Plugin& plugin, const vst2::VstEvents* events);

} // namespace plx
