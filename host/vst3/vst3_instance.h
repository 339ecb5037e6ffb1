// One plug-in instance driven as a VST 3 host drives it: made by the factory, initialized, its
// processor and controller found, set up, switched on, and given blocks with parameter
// changes and a process context. A small component handler records what the plug-in tells
// the host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/vst3/memory_stream.h"
#include "host/vst3/parameter_change_queues.h"
#include "vst3/audio_processor.h"
#include "vst3/edit_controller.h"
#include "vst3/plugin_factory.h"
#include "vst3/unit_info.h"

namespace vst3host {

// What the plug-in called on the host's component handler.
class RecordingHandler final : public vst3::IComponentHandler {
public:
    virtual ~RecordingHandler() = default;
    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override;
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    vst3::tresult beginEdit(vst3::ParamID) override { return vst3::kResultOk; }
    vst3::tresult performEdit(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::tresult endEdit(vst3::ParamID) override { return vst3::kResultOk; }
    vst3::tresult restartComponent(int32_t flags) override;

    std::vector<int32_t> restarts;
    std::vector<vst3::ParamID> edits;
};

class Vst3Instance {
public:
    // Main thread; allocates. valid() is false when any step of making it fails.
    Vst3Instance(vst3::IPluginFactory& factory, const vst3::TUID classId);
    ~Vst3Instance(); // switched off, terminated and released
    Vst3Instance(const Vst3Instance&) = delete;
    Vst3Instance& operator=(const Vst3Instance&) = delete;

    bool valid() const {
        return component != nullptr && processor != nullptr && controller != nullptr;
    }

    // Stereo in and out, the rate and longest block, then switched on and processing.
    bool start(double sampleRate, int32_t maxBlock);
    void stop();
    // One block in place of the host's audio thread: the pending changes, then the audio. A
    // null context tells the plug-in nothing of the transport.
    vst3::tresult process(const float* left, const float* right, float* outLeft, float* outRight,
                          int32_t frames, const vst3::ProcessContext* context = nullptr);

    // The host's changes for the next block (as automation or a control would send them).
    void queueChange(vst3::ParamID id, vst3::ParamValue value, int32_t offset = 0);
    // A parameter's id by its title, or -1.
    int64_t idOf(const std::string& title);
    std::string text(vst3::ParamID id, vst3::ParamValue normalized);

    std::vector<uint8_t> saveState();
    bool loadState(const std::vector<uint8_t>& bytes);

    vst3::IComponent* component = nullptr;
    vst3::IAudioProcessor* processor = nullptr;
    vst3::IEditController* controller = nullptr;
    vst3::IUnitInfo* units = nullptr;
    RecordingHandler handler;
    ParameterChanges inputChanges;
    ParameterChanges outputChanges;
    uint64_t lastSilenceFlags = 0;
    bool active = false;
};

} // namespace vst3host
