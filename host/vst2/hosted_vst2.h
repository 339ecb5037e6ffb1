// The VST 2 adapter of the host interface (host/core/hosted_plugin.h): a module loaded with
// dlopen, and instances that each answer the plug-in through a ToolHost of their own, so that
// every instance hears its own transport.
#pragma once

#include <memory>
#include <string>

#include "host/core/hosted_plugin.h"
#include "host/core/offline_render.h"
#include "host/vst2/plugin_instance.h"
#include "host/vst2/plugin_library.h"
#include "host/vst2/tool_host.h"

namespace vsthost {

// Drives an open PluginInstance whose callback goes to `host`; both outlive the adapter.
// Without a host, the adapter serves the parameters, programs and state, and process tells
// the plug-in nothing of the transport.
class HostedVst2 : public hostcore::HostedPlugin {
public:
    HostedVst2(PluginInstance& instance, ToolHost& host) : instance_(instance), host_(&host) {}
    explicit HostedVst2(PluginInstance& instance) : instance_(instance) {}

    PluginInstance& instance() { return instance_; }

    hostcore::PluginFormat format() const override { return hostcore::PluginFormat::Vst2; }
    int32_t parameterCount() override { return instance_.numParams(); }
    std::string parameterName(int32_t index) override { return instance_.parameterName(index); }
    std::string parameterSymbol(int32_t) override { return {}; }
    std::string parameterLabel(int32_t index) override { return instance_.parameterLabel(index); }
    // An integer range, or float steps that divide the normalized range into whole steps, as
    // the parameter's properties give them.
    hostcore::ParameterEntries parameterEntries(int32_t index) override;
    double parameterValue(int32_t index) override { return instance_.getParameter(index); }
    void setParameterValue(int32_t index, double normalized) override;
    std::string parameterText(int32_t index) override;
    // VST 2 has no such question: the value is set, its text read, and the value put back.
    std::string parameterTextAt(int32_t index, double normalized) override;
    bool setParameterFromText(int32_t index, const std::string& text) override;
    int32_t programCount() override { return instance_.numPrograms(); }
    std::string programName(int32_t program) override { return instance_.programName(program); }
    bool setProgram(int32_t program) override;
    std::vector<uint8_t> saveState() override { return instance_.getChunk(false); }
    bool loadState(const std::vector<uint8_t>& chunk) override;
    int64_t tailFrames() override { return instance_.tailSize(); }
    bool startProcessing(double sampleRate, int32_t maxBlock) override;
    void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                 int32_t frames, const hostcore::TimelinePosition* transport) override;
    void stopProcessing() override { instance_.suspend(); }

private:
    PluginInstance& instance_;
    ToolHost* host_ = nullptr;
    double sampleRate_ = 44100.0;
};

// A VST 2 module: its library, and instances made through its entry point, opened.
class Vst2Module : public hostcore::PluginModule {
public:
    // Main thread; loaded() tells whether the library and its entry point were found.
    explicit Vst2Module(const std::string& path) : library_(path) {}

    bool loaded() const { return library_.loaded(); }
    // Why the module could not be loaded, for a message that names the path.
    std::string loadError() const;
    PluginLibrary& library() { return library_; }

    hostcore::PluginFormat format() const override { return hostcore::PluginFormat::Vst2; }
    const std::string& path() const override { return library_.path(); }
    // Refused with a message: no record, a record without the magic, other than mono or
    // stereo. The rate and block size are told when processing starts.
    std::unique_ptr<hostcore::HostedPlugin> instantiate(double sampleRate, int32_t maxBlock,
                                                        std::string& error) override;

private:
    PluginLibrary library_;
};

} // namespace vsthost
