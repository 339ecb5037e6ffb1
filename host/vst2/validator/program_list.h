// The settings an audio check goes through: each of the plug-in's programs, or its current
// settings alone when it has none.
#pragma once

#include <string>
#include <vector>

#include "host/vst2/plugin_instance.h"

namespace validator {

struct ProgramChoice {
    int32_t program; // -1: the settings a new instance starts with
    std::string name;
};

std::vector<ProgramChoice> programsOf(vsthost::PluginInstance& instance);
// Selects the program on a new instance (nothing for -1).
void select(vsthost::PluginInstance& instance, const ProgramChoice& choice);
// "program 3 \"Warm Tube\"" or "the default settings".
std::string describe(const ProgramChoice& choice);

} // namespace validator
