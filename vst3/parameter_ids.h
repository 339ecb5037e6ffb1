// The parameter ids hosts store in their projects and automation: the core's parameters by
// their registry index (the numbers a VST 2 host uses too), then the two the shell adds.
#pragma once

#include "vst3/parameter_changes.h"

namespace plx::vst3params {

constexpr vst3::ParamID kProgramChangeId = 1000;
constexpr vst3::ParamID kBypassId = 1001;
// Extra parameters follow the core's in the host's list: index count, count + 1.
constexpr int32_t kShellParameterCount = 2;

// The program list and the unit it belongs to.
constexpr int32_t kProgramListId = 1;

} // namespace plx::vst3params
