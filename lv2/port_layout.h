// The LV2 port layout every Kravlon-style stereo plug-in keeps from its first release on: host
// sessions address ports by index and symbol, so nothing here may ever be renumbered or
// renamed. Parameters follow the fixed ports in registry order; new parameters may only be
// appended.
#pragma once

#include <cstdint>

namespace plx::lv2 {

constexpr uint32_t kInputLeftPort = 0;
constexpr uint32_t kInputRightPort = 1;
constexpr uint32_t kOutputLeftPort = 2;
constexpr uint32_t kOutputRightPort = 3;
constexpr uint32_t kControlPort = 4; // atom input: the host's transport
constexpr uint32_t kFirstParameterPort = 5;

constexpr int32_t kAudioChannels = 2;

struct FixedPort {
    uint32_t index;
    const char* symbol;
    const char* name;
};

inline constexpr FixedPort kAudioPorts[] = {
    {kInputLeftPort, "in_l", "Input Left"},
    {kInputRightPort, "in_r", "Input Right"},
    {kOutputLeftPort, "out_l", "Output Left"},
    {kOutputRightPort, "out_r", "Output Right"},
};
inline constexpr FixedPort kTransportPort = {kControlPort, "control", "Control"};

// The port of registry parameter `parameter`.
constexpr uint32_t parameterPort(int32_t parameter) {
    return kFirstParameterPort + static_cast<uint32_t>(parameter);
}

// The host's bypass switch (lv2:enabled: 1 processes, 0 bypasses), added after the parameters
// of the plug-in's first release. It is not a parameter: presets and the state chunk leave it
// out.
inline constexpr FixedPort kEnabledPortInfo = {0, "enabled", "Enabled"};
constexpr uint32_t enabledPort(int32_t parameterCount) {
    return kFirstParameterPort + static_cast<uint32_t>(parameterCount);
}

// What the plug-in publishes for its editor, after the bypass switch: the peak levels (linear,
// held and falling back over a few hundred milliseconds) of its input and its output.
inline constexpr FixedPort kInputLevelPortInfo = {0, "level_in", "Input Level"};
inline constexpr FixedPort kOutputLevelPortInfo = {0, "level_out", "Output Level"};
constexpr uint32_t inputLevelPort(int32_t parameterCount) {
    return enabledPort(parameterCount) + 1;
}
constexpr uint32_t outputLevelPort(int32_t parameterCount) {
    return enabledPort(parameterCount) + 2;
}

} // namespace plx::lv2
