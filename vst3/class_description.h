// What a module tells the VST 3 shell about the one class it ships: the class id hosts store
// in their projects, the names and version they list it by, and how to make the core.
#pragma once

#include "framework/plugin.h"
#include "vst3/unknown.h"

namespace plx {

struct Vst3ClassDescription {
    vst3::Uid classId;         // fixed forever: hosts find the plug-in of a project by it
    const char* name;          // as the core's PluginInfo names it
    const char* vendor;        // as the core's PluginInfo names it
    const char* version;       // "major.minor.micro"
    const char* subCategories; // "Fx|Distortion"
    const char* url;
    const char* email;
    Plugin* (*factory)(); // a new core; throws on allocation failure
};

} // namespace plx
