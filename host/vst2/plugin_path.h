// Where the tools find the plug-in when no path is given: $KRAVLON_PLUGIN when set, else the
// first of these beside the tool that exists: the kravlon.so of the build tree the tool was
// built in (<tool dir>/../product/kravlon.so), then the installed one
// (<tool dir>/../lib/vst/kravlon.so, as `cmake --install` and the packages lay it out).
// Main thread; these allocate.
#pragma once

#include <string>
#include <vector>

namespace vsthost {

// The places searched beside a tool in `toolDirectory`, in order.
std::vector<std::string> pluginCandidates(const std::string& toolDirectory);

// $KRAVLON_PLUGIN, else the first candidate beside `toolDirectory` that exists; when none
// does, the build-tree candidate, so that the loader's message names a path.
std::string defaultPluginPath(const std::string& toolDirectory);

// The same for the running executable's own directory.
std::string defaultPluginPath();

} // namespace vsthost
