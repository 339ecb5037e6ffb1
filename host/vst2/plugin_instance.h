// One plug-in instance as a host holds it: created through a ToolHost (or with no callback at
// all), driven through typed calls, closed with effClose when the object goes. After closing,
// the record is never touched again: every call then answers 0 or an empty result.
//
// All calls except processReplacing, setParameter and getParameter belong on the host's main
// thread and may allocate; processReplacing belongs on the audio thread and allocates nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vst2/vst2.h"

namespace vsthost {

class ToolHost;

// A text buffer handed to the plug-in, pre-filled with kGuardByte so that a test can see how
// many bytes were written.
struct TextReply {
    static constexpr std::size_t kSize = 256;
    static constexpr char kGuardByte = static_cast<char>(0xA5);

    intptr_t result = 0;
    std::array<char, kSize> bytes{};

    // The text up to its terminator, or up to the first guard byte when none was written.
    std::string text() const;
    // Bytes from the start up to and including the last one that is not the guard.
    std::size_t bytesWritten() const;
};

struct MidiMessage {
    int32_t deltaFrames;
    std::array<uint8_t, 3> bytes;
};

class PluginInstance {
public:
    // Creates an instance through `host`'s callback, or with a null callback when `host` is
    // null. valid() tells whether the plug-in returned a record.
    PluginInstance(vst2::PluginEntryProc entry, ToolHost* host);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    bool valid() const { return effect_ != nullptr; }
    // The record while the instance is open, else null.
    vst2::AEffect* effect() const { return effect_; }

    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f);

    void open();
    // effClose; afterwards the instance is no longer valid.
    void close();
    void setSampleRate(float rate);
    void setBlockSize(int32_t frames);
    void resume();
    void suspend();

    // Texts through a guarded buffer: `opcode` with `index` and the buffer as pointer.
    TextReply textReply(int32_t opcode, int32_t index = 0);
    std::string parameterName(int32_t index);
    std::string parameterLabel(int32_t index);
    std::string parameterDisplay(int32_t index);
    std::string effectName();
    std::string vendorString();
    std::string productString();
    intptr_t vendorVersion();
    intptr_t tailSize();
    intptr_t canDo(const std::string& capability);
    intptr_t string2parameter(int32_t index, const std::string& text);

    // Through the record's function pointers. Any thread; no allocation.
    void setParameter(int32_t index, float value);
    float getParameter(int32_t index);
    // Audio thread; no allocation.
    void processReplacing(float** inputs, float** outputs, int32_t frames);

    // The record's counts, read while the instance is open; 0 after closing.
    int32_t numParams() const;
    int32_t numPrograms() const;
    int32_t numInputs() const;
    int32_t numOutputs() const;

    // A copy of the chunk the plug-in hands out; empty when it gives none.
    std::vector<uint8_t> getChunk(bool isProgram = false);
    intptr_t setChunk(const std::vector<uint8_t>& chunk, bool isProgram = false);

    void setProgram(int32_t program);
    int32_t getProgram();
    // effGetProgramNameIndexed; `found` receives its result when given.
    std::string programName(int32_t program, bool* found = nullptr);
    std::string currentProgramName();

    // Delivers the messages in one VstEvents block through effProcessEvents.
    intptr_t sendMidi(const std::vector<MidiMessage>& messages);

    // Fill `properties` (pre-filled with the guard byte) and return the opcode's result.
    intptr_t parameterProperties(int32_t index, vst2::VstParameterProperties& properties);
    intptr_t inputProperties(int32_t index, vst2::VstPinProperties& properties);
    intptr_t outputProperties(int32_t index, vst2::VstPinProperties& properties);

private:
    vst2::AEffect* effect_ = nullptr;
    ToolHost* host_ = nullptr;
    std::vector<vst2::VstMidiEvent> midiEvents_;
    std::vector<unsigned char> eventBlock_;
};

} // namespace vsthost
