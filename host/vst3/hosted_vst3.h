// The VST 3 adapter of the host interface (host/core/hosted_plugin.h): a bundle's module, and
// instances driven as a VST 3 host drives them. A value the host sets goes to the controller
// and, as a parameter change, into the processor's next block; a program is the
// program-change parameter, its names the controller's program list.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/core/hosted_plugin.h"
#include "host/vst3/vst3_instance.h"
#include "host/vst3/vst3_module.h"

namespace vst3host {

// The process context of a playing transport at `transport`, or of a stopped one when null.
vst3::ProcessContext contextFor(const hostcore::TimelinePosition* transport, double sampleRate);

class HostedVst3 : public hostcore::HostedPlugin {
public:
    // Drives `instance`, which outlives the adapter, or owns it. Main thread; allocates.
    // valid() tells whether the instance could be made.
    HostedVst3(Vst3Instance& instance, double sampleRate, int32_t maxBlock);
    HostedVst3(std::unique_ptr<Vst3Instance> instance, double sampleRate, int32_t maxBlock);

    bool valid() const { return instance_.valid(); }
    Vst3Instance& instance() { return instance_; }

    hostcore::PluginFormat format() const override { return hostcore::PluginFormat::Vst3; }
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
    int32_t programCount() override { return programCount_; }
    std::string programName(int32_t program) override;
    bool setProgram(int32_t program) override;
    // The changes not yet processed go to the processor first, in a block without samples.
    std::vector<uint8_t> saveState() override;
    bool loadState(const std::vector<uint8_t>& chunk) override;
    int64_t tailFrames() override;
    bool startProcessing(double sampleRate, int32_t maxBlock) override;
    void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                 int32_t frames, const hostcore::TimelinePosition* transport) override;
    void stopProcessing() override { instance_.stop(); }

private:
    void queuePending();
    void change(vst3::ParamID id, double normalized);

    std::unique_ptr<Vst3Instance> owned_;
    Vst3Instance& instance_;
    double sampleRate_;
    int32_t maxBlock_;
    std::vector<vst3::ParameterInfo> parameters_;
    bool hasProgramChange_ = false;
    vst3::ParameterInfo programChange_{};
    int32_t programCount_ = 0;
    vst3::ProgramListID programList_ = -1;
    // The host's changes since the last block, one value per parameter, in the order set.
    std::vector<std::pair<vst3::ParamID, double>> pending_;
};

// A VST 3 bundle: its module for this machine, and instances of its first audio effect class.
class Vst3BundleModule : public hostcore::PluginModule {
public:
    // `archFolder` is the bundle's Contents/ folder for this machine, such as "x86_64-linux".
    Vst3BundleModule(const std::string& bundle, const std::string& archFolder);

    bool loaded() const { return module_.loaded() && hasClass_; }
    // Why the bundle could not be loaded, for a message that names it.
    std::string loadError() const;
    Vst3Module& module() { return module_; }

    hostcore::PluginFormat format() const override { return hostcore::PluginFormat::Vst3; }
    const std::string& path() const override { return bundle_; }
    std::unique_ptr<hostcore::HostedPlugin> instantiate(double sampleRate, int32_t maxBlock,
                                                        std::string& error) override;

private:
    std::string bundle_;
    Vst3Module module_;
    bool hasClass_ = false;
    vst3::TUID classId_{};
};

} // namespace vst3host
