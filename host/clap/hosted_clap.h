// The CLAP adapter of the host interface (host/core/hosted_plugin.h): a module's first plug-in,
// driven as a CLAP host drives it. Values are the plug-in's plain values, mapped onto 0..1
// over each parameter's range (stepped ones rounded to their steps); a value the host sets is
// an event for the next block, or goes through the plug-in's flush at once while it is not
// processing. The bypass parameter belongs to the host and is no parameter here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/clap/clap_library.h"
#include "host/clap/clap_plugin.h"
#include "host/core/hosted_plugin.h"

namespace claphost {

class HostedClap : public hostcore::HostedPlugin {
public:
    // Main thread; allocates. Drives `plugin`, which it owns.
    explicit HostedClap(std::unique_ptr<ClapPlugin> plugin);

    ClapPlugin& plugin() { return *plugin_; }

    hostcore::PluginFormat format() const override { return hostcore::PluginFormat::Clap; }
    int32_t parameterCount() override { return static_cast<int32_t>(parameters_.size()); }
    std::string parameterName(int32_t index) override;
    std::string parameterSymbol(int32_t) override { return {}; }
    std::string parameterLabel(int32_t index) override;
    hostcore::ParameterEntries parameterEntries(int32_t index) override;
    double parameterValue(int32_t index) override;
    void setParameterValue(int32_t index, double normalized) override;
    std::string parameterText(int32_t index) override;
    std::string parameterTextAt(int32_t index, double normalized) override;
    bool setParameterFromText(int32_t index, const std::string& text) override;
    int32_t programCount() override { return plugin_->programCount(); }
    std::string programName(int32_t program) override;
    bool setProgram(int32_t program) override { return plugin_->loadProgram(program); }
    std::vector<uint8_t> saveState() override { return plugin_->saveState(); }
    bool loadState(const std::vector<uint8_t>& chunk) override;
    int64_t tailFrames() override;
    bool startProcessing(double sampleRate, int32_t maxBlock) override;
    void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                 int32_t frames, const hostcore::TimelinePosition* transport) override;
    void stopProcessing() override { plugin_->stop(); }

private:
    // The plug-in's text for a plain value, split into the value and its unit: the plug-in
    // writes the unit after the number ("-6.0 dB"), where the other formats give it apart.
    struct SplitText {
        std::string value;
        std::string unit;
    };
    SplitText splitText(int32_t index, double plain) const;
    double plainFrom(int32_t index, double normalized) const;
    void setPlain(int32_t index, double plain);

    std::unique_ptr<ClapPlugin> plugin_;
    std::vector<clap::ParamInfo> parameters_;
};

// A CLAP module, and instances of its first plug-in.
class ClapModule : public hostcore::PluginModule {
public:
    explicit ClapModule(const std::string& path);

    bool loaded() const { return library_.loaded(); }
    std::string loadError() const { return "cannot load " + path_ + ": " + library_.error(); }

    hostcore::PluginFormat format() const override { return hostcore::PluginFormat::Clap; }
    const std::string& path() const override { return path_; }
    std::unique_ptr<hostcore::HostedPlugin> instantiate(double sampleRate, int32_t maxBlock,
                                                        std::string& error) override;

private:
    std::string path_;
    ClapLibrary library_;
};

} // namespace claphost
