// One plug-in instance as VST 3 hosts see it: the component, the audio processor, the edit
// controller and the program list in one object over one core. One object, so the controller's
// values are the processor's values and its state is the component's: nothing is sent between
// two halves, and nothing can drift apart. Hosts find the controller by asking the component
// for it, as the interface allows.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "framework/falling_peak.h"
#include "framework/plugin.h"
#include "vst3/audio_processor.h"
#include "vst3/component.h"
#include "vst3/edit_controller.h"
#include "vst3/unit_info.h"

namespace plx {

class Vst3Plugin final : public vst3::IComponent,
                         public vst3::IAudioProcessor,
                         public vst3::IEditController,
                         public vst3::IUnitInfo {
public:
    // Main thread; takes the core over. The object starts with one reference, the caller's.
    explicit Vst3Plugin(std::unique_ptr<Plugin> core);

    // FUnknown: any thread; no allocation.
    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override;
    uint32_t addRef() override;
    uint32_t release() override;

    // IPluginBase, shared by the component and the controller: main thread.
    vst3::tresult initialize(vst3::FUnknown* context) override;
    vst3::tresult terminate() override;

    // IComponent: main thread. getState and setState allocate. The controller declares the same
    // two state calls, so these serve it too: its state is the component's chunk.
    vst3::tresult getControllerClassId(vst3::TUID classId) override;
    vst3::tresult setIoMode(int32_t mode) override;
    int32_t getBusCount(vst3::MediaType type, vst3::BusDirection direction) override;
    vst3::tresult getBusInfo(vst3::MediaType type, vst3::BusDirection direction, int32_t index,
                             vst3::BusInfo& bus) override;
    vst3::tresult getRoutingInfo(vst3::RoutingInfo& inInfo, vst3::RoutingInfo& outInfo) override;
    vst3::tresult activateBus(vst3::MediaType type, vst3::BusDirection direction, int32_t index,
                              vst3::TBool state) override;
    vst3::tresult setActive(vst3::TBool state) override;
    vst3::tresult setState(vst3::IBStream* state) override;
    vst3::tresult getState(vst3::IBStream* state) override;

    // IAudioProcessor: main thread, except process (audio thread; no allocation, no lock, no
    // system call).
    vst3::tresult setBusArrangements(vst3::SpeakerArrangement* inputs, int32_t numIns,
                                     vst3::SpeakerArrangement* outputs, int32_t numOuts) override;
    vst3::tresult getBusArrangement(vst3::BusDirection direction, int32_t index,
                                    vst3::SpeakerArrangement& arrangement) override;
    vst3::tresult canProcessSampleSize(int32_t symbolicSampleSize) override;
    uint32_t getLatencySamples() override;
    vst3::tresult setupProcessing(vst3::ProcessSetup& setup) override;
    vst3::tresult setProcessing(vst3::TBool state) override;
    vst3::tresult process(vst3::ProcessData& data) override;
    uint32_t getTailSamples() override;

    // IEditController: main thread. Texts allocate; values are lock-free.
    vst3::tresult setComponentState(vst3::IBStream* state) override;
    vst3::tresult getParameterInfo(int32_t paramIndex, vst3::ParameterInfo& info) override;
    int32_t getParameterCount() override;
    vst3::tresult getParamStringByValue(vst3::ParamID id, vst3::ParamValue valueNormalized,
                                        vst3::String128 string) override;
    vst3::tresult getParamValueByString(vst3::ParamID id, vst3::char16* string,
                                        vst3::ParamValue& valueNormalized) override;
    vst3::ParamValue normalizedParamToPlain(vst3::ParamID id,
                                            vst3::ParamValue valueNormalized) override;
    vst3::ParamValue plainParamToNormalized(vst3::ParamID id, vst3::ParamValue plainValue) override;
    vst3::ParamValue getParamNormalized(vst3::ParamID id) override;
    vst3::tresult setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::tresult setComponentHandler(vst3::IComponentHandler* handler) override;
    vst3::IPlugView* createView(vst3::FIDString name) override;

    // IUnitInfo: main thread; no allocation. One unit holding the list of factory programs.
    int32_t getUnitCount() override;
    vst3::tresult getUnitInfo(int32_t unitIndex, vst3::UnitInfo& info) override;
    int32_t getProgramListCount() override;
    vst3::tresult getProgramListInfo(int32_t listIndex, vst3::ProgramListInfo& info) override;
    vst3::tresult getProgramName(vst3::ProgramListID listId, int32_t programIndex,
                                 vst3::String128 name) override;
    vst3::tresult getProgramInfo(vst3::ProgramListID listId, int32_t programIndex,
                                 const char* attributeId, vst3::String128 attributeValue) override;
    vst3::tresult hasProgramPitchNames(vst3::ProgramListID listId, int32_t programIndex) override;
    vst3::tresult getProgramPitchName(vst3::ProgramListID listId, int32_t programIndex,
                                      int16_t midiPitch, vst3::String128 name) override;
    vst3::UnitID getSelectedUnit() override;
    vst3::tresult selectUnit(vst3::UnitID unitId) override;
    vst3::tresult getUnitByBus(vst3::MediaType type, vst3::BusDirection direction, int32_t busIndex,
                               int32_t channel, vst3::UnitID& unitId) override;
    vst3::tresult setUnitProgramData(int32_t listOrUnitId, int32_t programIndex,
                                     vst3::IBStream* data) override;

private:
    ~Vst3Plugin();

    // Audio thread, before a block of `frames` samples: the last point of every queue.
    void applyParameterChanges(vst3::IParameterChanges* changes, int32_t frames);
    // Audio thread: the program's values reach the host through the output changes.
    void reportProgramValues(vst3::IParameterChanges* changes);
    // Audio thread: the levels of the block just processed, as output changes when they moved.
    void reportLevels(vst3::IParameterChanges* changes);
    double levelNormalized(vst3::ParamID id) const; // any thread
    // Main thread (the controller) or audio thread (a queue): selects a factory program from
    // the program-change parameter's value.
    void selectProgram(double normalized, bool fromQueue);
    int32_t programFromNormalized(double normalized) const;
    double programToNormalized(int32_t program) const;
    int32_t coreIndex(vst3::ParamID id) const; // -1 for the shell's own parameters

    std::atomic<uint32_t> references{1};
    std::unique_ptr<Plugin> plugin;
    vst3::IComponentHandler* handler = nullptr;
    // Switched on: written on the main thread, read by process too.
    std::atomic<bool> active{false};
    // Between setProcessing(true) and (false): blocks may be running on another thread.
    std::atomic<bool> processing{false};
    // A setup that came while processing, for the next switch-on.
    bool pendingSetup = false;
    double pendingRate = 0.0;
    int32_t pendingBlock = 0;
    std::atomic<bool> bypassed{false};
    // The program last asked for, through the controller or a queue.
    std::atomic<int32_t> requestedProgram{0};
    // Set when a program changed the values and the host has not been told yet.
    std::atomic<bool> programValuesUnreported{false};
    // The levels: measured on the audio thread, read by the controller on any thread; the
    // normalized values last reported to the host (audio thread).
    FallingPeak inputPeak;
    FallingPeak outputPeak;
    std::atomic<float> inputLevel{0.0f};
    std::atomic<float> outputLevel{0.0f};
    double reportedLevels[2] = {0.0, 0.0};
    static_assert(std::atomic<float>::is_always_lock_free, "the levels pass without a lock");
};

} // namespace plx
