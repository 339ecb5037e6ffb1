// Where the tools find the plug-in when no path is given: $KRAVLON_PLUGIN when set, else the
// kravlon.so of the build tree the tool was built in (<tool dir>/../product/kravlon.so).
#pragma once

#include <string>

namespace vsthost {

std::string defaultPluginPath();

} // namespace vsthost
