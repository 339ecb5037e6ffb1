// The one place that knows every format the host library has an adapter for: a plug-in path
// is loaded by the adapter its form names. A directory ending in .vst3 is a VST 3 bundle, one
// ending in .lv2 an LV2 bundle; anything else is a VST 2 module (a .so file).
// Main thread; these allocate.
#pragma once

#include <memory>
#include <string>

#include "host/core/hosted_plugin.h"

namespace hostformats {

// The format of `path` by its form alone (the path need not exist).
hostcore::PluginFormat formatOfPath(const std::string& path);

// The module at `path`, or null with `error` set (a message that names the path).
std::unique_ptr<hostcore::PluginModule> loadModule(const std::string& path, std::string& error);

} // namespace hostformats
