// The parameter ids hosts store in their projects and automation: the core's parameters by
// their registry index (the numbers a VST 2 host uses too), then the two the shell adds, then
// the two levels the processor publishes for the editor.
#pragma once

#include "vst3/parameter_changes.h"

namespace plx::vst3params {

constexpr vst3::ParamID kProgramChangeId = 1000;
constexpr vst3::ParamID kBypassId = 1001;
// Read-only: the peak levels (linear) of the input and the output, which the processor reports
// as output parameter changes. Normalized values are the level over kLevelTop (+6 dB, the top
// of the editor's meters); a level above it reads as 1.
constexpr vst3::ParamID kInputLevelId = 1002;
constexpr vst3::ParamID kOutputLevelId = 1003;
constexpr double kLevelTop = 2.0;
// Extra parameters follow the core's in the host's list: index count, count + 1, and so on.
constexpr int32_t kShellParameterCount = 4;

// The program list and the unit it belongs to.
constexpr int32_t kProgramListId = 1;

} // namespace plx::vst3params
