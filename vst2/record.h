// Building the record a host receives from the entry point, and the record's own
// parameter and process functions that forward to the plug-in object.
#pragma once

#include "framework/plugin.h"
#include "vst2/vst2.h"

namespace plx {

// Makes a new plug-in object. May throw; createRecord catches everything.
using PluginFactory = Plugin* (*)();

// The whole of the entry point: asks the host's version (when there is a callback), constructs
// the object and returns its zero-filled, filled-in record. Returns null when the host answers
// version 0, when construction throws, or when the record cannot be allocated. Never throws.
vst2::AEffect* createRecord(vst2::audioMasterCallback callback, PluginFactory factory);

} // namespace plx
