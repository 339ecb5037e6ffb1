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

// The first release had twenty parameters, on ports 5 to 24; the ports after them are fixed for
// good, and parameters added since then go after every fixed port.
constexpr int32_t kFirstReleaseParameters = 20;

// The host's bypass switch (lv2:enabled: 1 processes, 0 bypasses). It is not a parameter:
// presets and the state chunk leave it out.
inline constexpr FixedPort kEnabledPortInfo = {0, "enabled", "Enabled"};
constexpr uint32_t kEnabledPort = kFirstParameterPort + kFirstReleaseParameters;
static_assert(kEnabledPort == 25, "the bypass switch's port never moves");

// What the plug-in publishes for its editor: the peak levels (linear, held and falling back
// over a few hundred milliseconds) of its input and its output.
inline constexpr FixedPort kInputLevelPortInfo = {0, "level_in", "Input Level"};
inline constexpr FixedPort kOutputLevelPortInfo = {0, "level_out", "Output Level"};
constexpr uint32_t kInputLevelPort = kEnabledPort + 1;
constexpr uint32_t kOutputLevelPort = kEnabledPort + 2;

// Where parameters added after the first release begin.
constexpr uint32_t kLaterParameterPort = kOutputLevelPort + 1;

// The port of registry parameter `parameter`.
constexpr uint32_t parameterPort(int32_t parameter) {
    return parameter < kFirstReleaseParameters
               ? kFirstParameterPort + static_cast<uint32_t>(parameter)
               : kLaterParameterPort + static_cast<uint32_t>(parameter - kFirstReleaseParameters);
}

// The parameter at `port` of a plug-in with `parameterCount` parameters, or -1 for none.
constexpr int32_t parameterAtPort(uint32_t port, int32_t parameterCount) {
    int32_t parameter = -1;
    if (port >= kFirstParameterPort && port < kEnabledPort) {
        parameter = static_cast<int32_t>(port - kFirstParameterPort);
    } else if (port >= kLaterParameterPort) {
        parameter = kFirstReleaseParameters + static_cast<int32_t>(port - kLaterParameterPort);
    }
    return parameter < parameterCount ? parameter : -1;
}

// The number of ports of a plug-in with `parameterCount` parameters.
constexpr uint32_t portCount(int32_t parameterCount) {
    return parameterCount <= kFirstReleaseParameters
               ? kLaterParameterPort
               : kLaterParameterPort +
                     static_cast<uint32_t>(parameterCount - kFirstReleaseParameters);
}

} // namespace plx::lv2
