// The one interface every host adapter gives (host/vst2/, host/vst3/, host/lv2/): a plug-in
// module loaded into this process, and the instances made from it, driven through their
// parameters, programs, state and blocks of audio. The render loop (offline_render.h), the
// parameter lookup (parameter_lookup.h) and the tools know plug-ins only through it.
//
// Parameters are addressed by index, 0 to parameterCount() - 1, in the order the format lists
// them, and hold values normalized to 0..1. What a format keeps for the host itself (a VST 3
// program-change or bypass parameter, an LV2 lv2:enabled port) is no parameter here: programs
// have their own calls, and an adapter always processes.
//
// Every call except process belongs on the host's main thread and may allocate; process is
// the audio thread's, allocates nothing, and takes a whole block.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/core/transport_timeline.h"

namespace hostcore {

enum class PluginFormat { Vst2, Vst3, Lv2, Clap };

// "VST 2", "VST 3", "LV2", "CLAP", for messages.
const char* pluginFormatName(PluginFormat format);

// The entries of a stepped parameter, numbered first to first + count - 1 as the host shows
// them; count 0 for a continuous parameter.
struct ParameterEntries {
    int32_t first = 0;
    int32_t count = 0;
};

class HostedPlugin {
public:
    virtual ~HostedPlugin() = default;

    virtual PluginFormat format() const = 0;

    virtual int32_t parameterCount() = 0;
    virtual std::string parameterName(int32_t index) = 0;
    // A second name the format gives a parameter (an LV2 port's symbol), else empty.
    virtual std::string parameterSymbol(int32_t index) = 0;
    // The unit shown after the value ("dB", "%"), empty when there is none.
    virtual std::string parameterLabel(int32_t index) = 0;
    virtual ParameterEntries parameterEntries(int32_t index) = 0;
    virtual double parameterValue(int32_t index) = 0;
    virtual void setParameterValue(int32_t index, double normalized) = 0;
    // The text the host shows for the current value, and for another one (the value stays).
    virtual std::string parameterText(int32_t index) = 0;
    virtual std::string parameterTextAt(int32_t index, double normalized) = 0;
    // Sets the parameter from a text as a user types it; false, unchanged, when refused.
    virtual bool setParameterFromText(int32_t index, const std::string& text) = 0;

    virtual int32_t programCount() = 0;
    virtual std::string programName(int32_t program) = 0;
    virtual bool setProgram(int32_t program) = 0;

    // The plug-in's state chunk, empty when it gives none; what the settings so far make.
    virtual std::vector<uint8_t> saveState() = 0;
    // False when the plug-in refuses the chunk.
    virtual bool loadState(const std::vector<uint8_t>& chunk) = 0;

    // The tail the plug-in reports in frames, or -1 when the format has no such report.
    virtual int64_t tailFrames() = 0;

    // Told the rate and longest block, then switched on; false when the plug-in refuses.
    virtual bool startProcessing(double sampleRate, int32_t maxBlock) = 0;
    // One block of at most maxBlock frames. The output may be the input buffers themselves.
    // `transport` is where a playing transport stands at the block's first frame; null for a
    // stopped one.
    virtual void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                         int32_t frames, const TimelinePosition* transport) = 0;
    virtual void stopProcessing() = 0;
};

// A loaded module (a VST 2 library, a VST 3 or LV2 bundle) that makes instances.
class PluginModule {
public:
    virtual ~PluginModule() = default;

    virtual PluginFormat format() const = 0;
    virtual const std::string& path() const = 0;
    // An instance that runs at `sampleRate` in blocks of at most `maxBlock`; null with `error`
    // set when the module gives none. Every instance must go before its module.
    virtual std::unique_ptr<HostedPlugin> instantiate(double sampleRate, int32_t maxBlock,
                                                      std::string& error) = 0;
};

} // namespace hostcore
