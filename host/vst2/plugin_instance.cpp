#include "host/vst2/plugin_instance.h"

#include <cstring>

#include "host/vst2/tool_host.h"

namespace vsthost {

std::string TextReply::text() const {
    std::size_t length = 0;
    while (length < kSize && bytes[length] != '\0' && bytes[length] != kGuardByte) {
        ++length;
    }
    return std::string(bytes.data(), length);
}

std::size_t TextReply::bytesWritten() const {
    std::size_t written = kSize;
    while (written > 0 && bytes[written - 1] == kGuardByte) {
        --written;
    }
    return written;
}

PluginInstance::PluginInstance(vst2::PluginEntryProc entry, ToolHost* host) : host_(host) {
    if (entry == nullptr) {
        return;
    }
    effect_ = host != nullptr ? host->createEffect(entry) : entry(nullptr);
}

PluginInstance::~PluginInstance() { close(); }

intptr_t PluginInstance::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                  float opt) {
    if (effect_ == nullptr || effect_->dispatcher == nullptr) {
        return 0;
    }
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

void PluginInstance::open() { dispatch(vst2::effOpen); }

void PluginInstance::close() {
    if (effect_ == nullptr) {
        return;
    }
    vst2::AEffect* closing = effect_;
    effect_ = nullptr;
    if (closing->dispatcher != nullptr) {
        closing->dispatcher(closing, vst2::effClose, 0, 0, nullptr, 0.0f);
    }
    // The record is gone now; only its address is used, to stop routing calls for it.
    if (host_ != nullptr) {
        host_->releaseEffect(closing);
    }
}

void PluginInstance::setSampleRate(float rate) {
    dispatch(vst2::effSetSampleRate, 0, 0, nullptr, rate);
}

void PluginInstance::setBlockSize(int32_t frames) { dispatch(vst2::effSetBlockSize, 0, frames); }

void PluginInstance::resume() { dispatch(vst2::effMainsChanged, 0, 1); }

void PluginInstance::suspend() { dispatch(vst2::effMainsChanged, 0, 0); }

TextReply PluginInstance::textReply(int32_t opcode, int32_t index) {
    TextReply reply;
    reply.bytes.fill(TextReply::kGuardByte);
    reply.result = dispatch(opcode, index, 0, reply.bytes.data());
    return reply;
}

std::string PluginInstance::parameterName(int32_t index) {
    return textReply(vst2::effGetParamName, index).text();
}

std::string PluginInstance::parameterLabel(int32_t index) {
    return textReply(vst2::effGetParamLabel, index).text();
}

std::string PluginInstance::parameterDisplay(int32_t index) {
    return textReply(vst2::effGetParamDisplay, index).text();
}

std::string PluginInstance::effectName() { return textReply(vst2::effGetEffectName).text(); }

std::string PluginInstance::vendorString() { return textReply(vst2::effGetVendorString).text(); }

std::string PluginInstance::productString() { return textReply(vst2::effGetProductString).text(); }

intptr_t PluginInstance::vendorVersion() { return dispatch(vst2::effGetVendorVersion); }

intptr_t PluginInstance::tailSize() { return dispatch(vst2::effGetTailSize); }

intptr_t PluginInstance::canDo(const std::string& capability) {
    std::vector<char> text(capability.begin(), capability.end());
    text.push_back('\0');
    return dispatch(vst2::effCanDo, 0, 0, text.data());
}

intptr_t PluginInstance::string2parameter(int32_t index, const std::string& text) {
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    return dispatch(vst2::effString2Parameter, index, 0, copy.data());
}

void PluginInstance::setParameter(int32_t index, float value) {
    if (effect_ != nullptr && effect_->setParameter != nullptr) {
        effect_->setParameter(effect_, index, value);
    }
}

float PluginInstance::getParameter(int32_t index) {
    if (effect_ == nullptr || effect_->getParameter == nullptr) {
        return 0.0f;
    }
    return effect_->getParameter(effect_, index);
}

void PluginInstance::processReplacing(float** inputs, float** outputs, int32_t frames) {
    if (effect_ != nullptr && effect_->processReplacing != nullptr) {
        effect_->processReplacing(effect_, inputs, outputs, frames);
    }
}

int32_t PluginInstance::numParams() const { return effect_ != nullptr ? effect_->numParams : 0; }

int32_t PluginInstance::numPrograms() const {
    return effect_ != nullptr ? effect_->numPrograms : 0;
}

int32_t PluginInstance::numInputs() const { return effect_ != nullptr ? effect_->numInputs : 0; }

int32_t PluginInstance::numOutputs() const { return effect_ != nullptr ? effect_->numOutputs : 0; }

std::vector<uint8_t> PluginInstance::getChunk(bool isProgram) {
    void* data = nullptr;
    const intptr_t size = dispatch(vst2::effGetChunk, isProgram ? 1 : 0, 0, &data);
    if (data == nullptr || size <= 0) {
        return {};
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

intptr_t PluginInstance::setChunk(const std::vector<uint8_t>& chunk, bool isProgram) {
    // The interface passes the data as a non-const pointer; the plug-in only reads it.
    void* data = chunk.empty() ? nullptr : const_cast<uint8_t*>(chunk.data());
    return dispatch(vst2::effSetChunk, isProgram ? 1 : 0, static_cast<intptr_t>(chunk.size()),
                    data);
}

void PluginInstance::setProgram(int32_t program) { dispatch(vst2::effSetProgram, 0, program); }

int32_t PluginInstance::getProgram() { return static_cast<int32_t>(dispatch(vst2::effGetProgram)); }

std::string PluginInstance::programName(int32_t program, bool* found) {
    const TextReply reply = textReply(vst2::effGetProgramNameIndexed, program);
    if (found != nullptr) {
        *found = reply.result != 0;
    }
    return reply.text();
}

std::string PluginInstance::currentProgramName() {
    return textReply(vst2::effGetProgramName).text();
}

intptr_t PluginInstance::sendMidi(const std::vector<MidiMessage>& messages) {
    midiEvents_.assign(messages.size(), vst2::VstMidiEvent{});
    for (std::size_t i = 0; i < messages.size(); ++i) {
        vst2::VstMidiEvent& event = midiEvents_[i];
        event.type = vst2::kVstMidiType;
        event.byteSize = static_cast<int32_t>(sizeof(vst2::VstMidiEvent));
        event.deltaFrames = messages[i].deltaFrames;
        for (std::size_t b = 0; b < messages[i].bytes.size(); ++b) {
            event.midiData[b] = static_cast<char>(messages[i].bytes[b]);
        }
    }
    // VstEvents ends in a pointer array that the host sizes for its number of events.
    const std::size_t pointersSize = messages.size() * sizeof(vst2::VstEvent*);
    const std::size_t blockSize = offsetof(vst2::VstEvents, events) + pointersSize;
    eventBlock_.assign(blockSize > sizeof(vst2::VstEvents) ? blockSize : sizeof(vst2::VstEvents),
                       0);
    vst2::VstEvents header{};
    header.numEvents = static_cast<int32_t>(messages.size());
    std::memcpy(eventBlock_.data(), &header, offsetof(vst2::VstEvents, events));
    for (std::size_t i = 0; i < messages.size(); ++i) {
        auto* event = reinterpret_cast<vst2::VstEvent*>(&midiEvents_[i]);
        std::memcpy(eventBlock_.data() + offsetof(vst2::VstEvents, events) +
                        i * sizeof(vst2::VstEvent*),
                    &event, sizeof(event));
    }
    return dispatch(vst2::effProcessEvents, 0, 0, eventBlock_.data());
}

intptr_t PluginInstance::parameterProperties(int32_t index,
                                             vst2::VstParameterProperties& properties) {
    std::memset(&properties, static_cast<unsigned char>(TextReply::kGuardByte), sizeof(properties));
    return dispatch(vst2::effGetParameterProperties, index, 0, &properties);
}

intptr_t PluginInstance::inputProperties(int32_t index, vst2::VstPinProperties& properties) {
    std::memset(&properties, static_cast<unsigned char>(TextReply::kGuardByte), sizeof(properties));
    return dispatch(vst2::effGetInputProperties, index, 0, &properties);
}

intptr_t PluginInstance::outputProperties(int32_t index, vst2::VstPinProperties& properties) {
    std::memset(&properties, static_cast<unsigned char>(TextReply::kGuardByte), sizeof(properties));
    return dispatch(vst2::effGetOutputProperties, index, 0, &properties);
}

} // namespace vsthost
