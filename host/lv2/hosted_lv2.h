// The LV2 adapter of the host interface (host/core/hosted_plugin.h): a bundle loaded through
// lilv, and instances whose parameters are the control input ports (the lv2:enabled port
// aside), whose programs are the presets (by label, in alphabetical order: LV2 presets have no
// numbers) and whose state is the chunk of the state interface.
//
// A port holds a plain value; its normalized value is its place in the port's range. LV2 has
// no text for a value: a port shows its number, or the label of its scale point, and takes
// either. A state chunk restored alone leaves the ports as they were, and the plug-in hears
// its ports again at the next block; LV2 has no report of a tail.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/core/hosted_plugin.h"
#include "host/lv2/lv2_plugin.h"

namespace lv2host {

class HostedLv2 : public hostcore::HostedPlugin {
public:
    // Drives `instance`, made from `bundle`; both outlive the adapter.
    HostedLv2(Lv2Bundle& bundle, Lv2Instance& instance);
    // Owns `instance`, made from `bundle`, which outlives the adapter.
    HostedLv2(Lv2Bundle& bundle, std::unique_ptr<Lv2Instance> instance);

    bool valid() const { return instance_.valid(); }
    Lv2Instance& instance() { return instance_; }

    hostcore::PluginFormat format() const override { return hostcore::PluginFormat::Lv2; }
    int32_t parameterCount() override { return static_cast<int32_t>(parameters_.size()); }
    std::string parameterName(int32_t index) override { return port(index).name; }
    std::string parameterSymbol(int32_t index) override { return port(index).symbol; }
    std::string parameterLabel(int32_t index) override;
    // lv2:toggled: off and on; lv2:integer: every whole number of the range.
    hostcore::ParameterEntries parameterEntries(int32_t index) override;
    double parameterValue(int32_t index) override;
    void setParameterValue(int32_t index, double normalized) override;
    std::string parameterText(int32_t index) override;
    std::string parameterTextAt(int32_t index, double normalized) override;
    // A scale point's label, or a number within the range, optionally followed by the unit.
    bool setParameterFromText(int32_t index, const std::string& text) override;
    int32_t programCount() override { return static_cast<int32_t>(presets_.size()); }
    std::string programName(int32_t program) override;
    bool setProgram(int32_t program) override;
    // Ports changed since the last block reach the plug-in first, in a block without samples.
    std::vector<uint8_t> saveState() override;
    bool loadState(const std::vector<uint8_t>& chunk) override;
    int64_t tailFrames() override { return -1; }
    // The rate is the instance's own, fixed when it was made, and blocks are at most the
    // instance's longest: false for another rate or a longer block.
    bool startProcessing(double sampleRate, int32_t maxBlock) override;
    void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                 int32_t frames, const hostcore::TimelinePosition* transport) override;
    void stopProcessing() override { instance_.deactivate(); }

private:
    const PortInfo& port(int32_t index) const {
        return parameters_[static_cast<std::size_t>(index)];
    }
    float plainValue(int32_t index, double normalized) const;
    std::string textOf(int32_t index, float plain) const;

    std::unique_ptr<Lv2Instance> owned_;
    Lv2Instance& instance_;
    std::vector<PortInfo> parameters_;
    std::vector<std::string> presets_;
    bool portsChanged_ = false;
};

// An LV2 bundle and instances of its (first) plug-in.
class Lv2BundleModule : public hostcore::PluginModule {
public:
    // A folder without a manifest.ttl is refused before lilv reads anything.
    explicit Lv2BundleModule(const std::string& bundle);

    bool loaded() const { return bundle_ != nullptr && bundle_->loaded(); }
    std::string loadError() const;
    Lv2Bundle& bundle() { return *bundle_; }

    hostcore::PluginFormat format() const override { return hostcore::PluginFormat::Lv2; }
    const std::string& path() const override { return path_; }
    std::unique_ptr<hostcore::HostedPlugin> instantiate(double sampleRate, int32_t maxBlock,
                                                        std::string& error) override;

private:
    std::string path_;
    std::unique_ptr<Lv2Bundle> bundle_;
};

} // namespace lv2host
