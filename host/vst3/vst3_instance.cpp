#include "host/vst3/vst3_instance.h"

#include "host/vst3/host_text.h"

namespace vst3host {

namespace {

template <class Interface>
Interface* query(vst3::FUnknown* object, const vst3::Uid& iid) {
    void* found = nullptr;
    if (object == nullptr || object->queryInterface(reinterpret_cast<const char*>(iid.bytes),
                                                    &found) != vst3::kResultOk) {
        return nullptr;
    }
    return static_cast<Interface*>(found);
}

} // namespace

vst3::tresult RecordingHandler::queryInterface(const vst3::TUID iid, void** object) {
    if (object == nullptr) {
        return vst3::kInvalidArgument;
    }
    if (vst3::kFUnknownIid.matches(iid) || vst3::kIComponentHandlerIid.matches(iid)) {
        *object = static_cast<vst3::IComponentHandler*>(this);
        return vst3::kResultOk;
    }
    *object = nullptr;
    return vst3::kNoInterface;
}

vst3::tresult RecordingHandler::performEdit(vst3::ParamID id, vst3::ParamValue) {
    edits.push_back(id);
    return vst3::kResultOk;
}

vst3::tresult RecordingHandler::restartComponent(int32_t flags) {
    restarts.push_back(flags);
    return vst3::kResultOk;
}

// The steps of a host that follows the interface: the component first, initialized; the
// controller asked of it (or made from its class id); the controller initialized too and given
// the handler; the processor asked of the component.
Vst3Instance::Vst3Instance(vst3::IPluginFactory& factory, const vst3::TUID classId) {
    void* made = nullptr;
    if (factory.createInstance(classId, reinterpret_cast<const char*>(vst3::kIComponentIid.bytes),
                               &made) != vst3::kResultOk ||
        made == nullptr) {
        return;
    }
    component = static_cast<vst3::IComponent*>(made);
    if (component->initialize(nullptr) != vst3::kResultOk) {
        return;
    }
    controller = query<vst3::IEditController>(component, vst3::kIEditControllerIid);
    if (controller == nullptr) {
        vst3::TUID controllerId;
        if (component->getControllerClassId(controllerId) == vst3::kResultOk &&
            factory.createInstance(controllerId,
                                   reinterpret_cast<const char*>(vst3::kIEditControllerIid.bytes),
                                   &made) == vst3::kResultOk) {
            controller = static_cast<vst3::IEditController*>(made);
        }
    }
    if (controller != nullptr) {
        controller->initialize(nullptr);
        controller->setComponentHandler(&handler);
    }
    processor = query<vst3::IAudioProcessor>(component, vst3::kIAudioProcessorIid);
    units = query<vst3::IUnitInfo>(controller, vst3::kIUnitInfoIid);
}

Vst3Instance::~Vst3Instance() {
    stop();
    if (controller != nullptr) {
        controller->setComponentHandler(nullptr);
        controller->terminate();
    }
    if (component != nullptr) {
        component->terminate();
    }
    for (vst3::FUnknown* reference :
         {static_cast<vst3::FUnknown*>(units), static_cast<vst3::FUnknown*>(processor),
          static_cast<vst3::FUnknown*>(controller), static_cast<vst3::FUnknown*>(component)}) {
        if (reference != nullptr) {
            reference->release();
        }
    }
}

bool Vst3Instance::start(double sampleRate, int32_t maxBlock) {
    vst3::SpeakerArrangement stereoIn = vst3::kStereo;
    vst3::SpeakerArrangement stereoOut = vst3::kStereo;
    if (processor->setBusArrangements(&stereoIn, 1, &stereoOut, 1) != vst3::kResultOk) {
        return false;
    }
    component->activateBus(vst3::kAudio, vst3::kInput, 0, 1);
    component->activateBus(vst3::kAudio, vst3::kOutput, 0, 1);
    vst3::ProcessSetup setup{vst3::kOffline, vst3::kSample32, maxBlock, sampleRate};
    if (processor->setupProcessing(setup) != vst3::kResultOk ||
        component->setActive(1) != vst3::kResultOk) {
        return false;
    }
    processor->setProcessing(1);
    active = true;
    return true;
}

void Vst3Instance::stop() {
    if (active) {
        processor->setProcessing(0);
        component->setActive(0);
        active = false;
    }
}

vst3::tresult Vst3Instance::process(const float* left, const float* right, float* outLeft,
                                    float* outRight, int32_t frames,
                                    const vst3::ProcessContext* context) {
    float* inputs[2] = {const_cast<float*>(left), const_cast<float*>(right)};
    float* outputs[2] = {outLeft, outRight};
    vst3::AudioBusBuffers inBus{};
    inBus.numChannels = 2;
    inBus.channelBuffers32 = inputs;
    vst3::AudioBusBuffers outBus{};
    outBus.numChannels = 2;
    outBus.channelBuffers32 = outputs;
    vst3::ProcessData data{};
    data.processMode = vst3::kOffline;
    data.symbolicSampleSize = vst3::kSample32;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = &inputChanges;
    data.outputParameterChanges = &outputChanges;
    data.processContext = const_cast<vst3::ProcessContext*>(context);
    outputChanges.clear();
    const vst3::tresult result = processor->process(data);
    inputChanges.clear();
    lastSilenceFlags = outBus.silenceFlags;
    return result;
}

void Vst3Instance::queueChange(vst3::ParamID id, vst3::ParamValue value, int32_t offset) {
    inputChanges.add(id, offset, value);
}

int64_t Vst3Instance::idOf(const std::string& title) {
    const int32_t count = controller->getParameterCount();
    for (int32_t i = 0; i < count; ++i) {
        vst3::ParameterInfo info{};
        if (controller->getParameterInfo(i, info) == vst3::kResultOk &&
            fromUtf16(info.title) == title) {
            return info.id;
        }
    }
    return -1;
}

std::string Vst3Instance::text(vst3::ParamID id, vst3::ParamValue normalized) {
    vst3::String128 string{};
    if (controller->getParamStringByValue(id, normalized, string) != vst3::kResultOk) {
        return "<refused>";
    }
    return fromUtf16(string);
}

std::vector<uint8_t> Vst3Instance::saveState() {
    MemoryStream stream;
    if (component->getState(&stream) != vst3::kResultOk) {
        return {};
    }
    return stream.bytes;
}

// As hosts restore a project: the component's state, then the same bytes to the controller.
bool Vst3Instance::loadState(const std::vector<uint8_t>& bytes) {
    MemoryStream stream(bytes);
    if (component->setState(&stream) != vst3::kResultOk) {
        return false;
    }
    MemoryStream again(bytes);
    return controller->setComponentState(&again) == vst3::kResultOk;
}

} // namespace vst3host
