// An LV2 plug-in loaded the way an LV2 host loads it, through lilv: one bundle read into its
// own world (no system-wide scan), the plug-in found by URI, instances with urid:map and
// urid:unmap, control values by port symbol, the transport sent to the atom port as
// time:Position objects, presets applied by label and state saved and restored through lilv
// and through the state interface directly.
//
// Everything here belongs on the host's main thread and may allocate, except Lv2Instance::run,
// which allocates nothing.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/core/transport_timeline.h"

namespace lv2host {

// The URI <-> URID table every instance of one bundle shares.
class UridTable {
public:
    UridTable();
    LV2_URID map(const char* uri);
    const char* unmap(LV2_URID urid) const;
    LV2_URID_Map* mapFeature() { return &map_; }
    LV2_URID_Unmap* unmapFeature() { return &unmap_; }

private:
    std::vector<std::string> uris_; // URID n is entry n - 1
    LV2_URID_Map map_;
    LV2_URID_Unmap unmap_;
};

struct PortInfo {
    uint32_t index;
    std::string symbol;
    std::string name;
    bool isAudio, isControl, isAtom, isInput;
    float minimum, maximum, defaultValue;
    std::string unit;                     // the units:unit URI, empty when there is none
    std::string designation;              // the lv2:designation URI, empty when there is none
    std::vector<std::string> properties;  // lv2:portProperty URIs, sorted
    std::vector<std::string> scalePoints; // labels, in value order
    std::vector<float> scalePointValues;  // their values, in the same order
};

class Lv2Bundle {
public:
    // Loads `bundleDirectory` (the kravlon.lv2 folder) and finds `pluginUri` in it, or with
    // an empty URI the bundle's first plug-in. Never throws; loaded() tells, error() says why
    // not.
    Lv2Bundle(const std::string& bundleDirectory, const std::string& pluginUri);
    ~Lv2Bundle();
    Lv2Bundle(const Lv2Bundle&) = delete;
    Lv2Bundle& operator=(const Lv2Bundle&) = delete;

    bool loaded() const { return plugin_ != nullptr; }
    const std::string& error() const { return error_; }
    const std::string& uri() const { return uri_; }

    std::vector<PortInfo> ports() const;
    // Every preset's label, in no particular order, and a preset's URI by label ("" if none).
    std::vector<std::string> presetLabels() const;
    std::string presetUri(const std::string& label) const;
    // Strings of a property of the plug-in (doap:name, mod:brand, ...), by full URI.
    std::vector<std::string> pluginValues(const char* propertyUri) const;

    LilvWorld* world() const { return world_; }
    const LilvPlugin* plugin() const { return plugin_; }
    UridTable& urids() { return urids_; }
    const LV2_Feature* const* features() const { return featureList_.data(); }

private:
    std::string uri_;
    std::string error_;
    LilvWorld* world_ = nullptr;
    const LilvPlugin* plugin_ = nullptr;
    UridTable urids_;
    LV2_Feature mapFeature_{};
    LV2_Feature unmapFeature_{};
    std::vector<const LV2_Feature*> featureList_;
};

class Lv2Instance {
public:
    static constexpr uint32_t kAtomCapacity = 4096; // bytes of the control sequence

    // Instantiates at `sampleRate` and connects every port to its own buffer. valid() tells
    // whether the plug-in returned an instance.
    Lv2Instance(Lv2Bundle& bundle, double sampleRate, uint32_t maxBlock);
    ~Lv2Instance();
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    bool valid() const { return instance_ != nullptr; }
    bool active() const { return active_; }
    double sampleRate() const { return sampleRate_; }
    uint32_t maxBlock() const { return maxBlock_; }

    // The value the host writes into the control port `symbol`; false when there is none.
    bool setControl(const std::string& symbol, float value);
    float control(const std::string& symbol) const;
    void activate();
    void deactivate();

    // The next run receives this position at frame 0 (and runs with speed 1).
    void sendPosition(const hostcore::TimelinePosition& position, double speed = 1.0);
    // The next run's control port holds exactly these bytes (a whole atom sequence, header
    // included, at most kAtomCapacity), as a host with its own forge writes them. Allocates.
    void sendSequence(const std::vector<uint8_t>& sequence);
    // Runs `frames` (at most maxBlock) from the given channel buffers into the given outputs,
    // which may be the input buffers themselves. No allocation.
    void run(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
             uint32_t frames);

    // Presets and state through lilv, as hosts apply them: port values and the state
    // interface. False when lilv could not build or apply the state.
    bool applyPreset(const std::string& label);
    std::string saveStateText();
    bool restoreStateText(const std::string& text);

    // The state chunk through the state interface itself.
    std::vector<uint8_t> saveChunk();
    LV2_State_Status restoreChunk(const std::vector<uint8_t>& chunk);

private:
    // Applies a loaded state's port values and properties, then frees it; false when there is
    // no state or a port value could not be applied.
    bool restoreAndFree(LilvState* state);
    void runWithBuffers(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                        uint32_t frames);

    Lv2Bundle& bundle_;
    LilvInstance* instance_ = nullptr;
    double sampleRate_;
    uint32_t maxBlock_;
    std::vector<PortInfo> ports_;
    std::vector<float> controls_; // one per port, used by control ports
    std::vector<uint64_t> atomBuffer_;
    LV2_Atom_Forge forge_{};
    bool positionPending_ = false;
    std::vector<uint8_t> rawSequence_; // sent as it is when not empty
    hostcore::TimelinePosition position_{};
    double speed_ = 0.0;
    bool active_ = false;
};

} // namespace lv2host
