// plx::Plugin, the framework base class every product derives from. It owns what the host
// shell reads and writes: the parameter registry, the program bank, the state chunk buffer
// and the MIDI input queue. Its virtual operations are the extension points of derived
// classes, declared here in their slot order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/parameter_descriptor.h"
#include "framework/plugin_info.h"
#include "framework/process_context.h"
#include "framework/program.h"

namespace vst2 {
struct AEffect;
struct VstEvents;
} // namespace vst2

namespace plx {

// The host callback, as the interface defines it (checked against vst2.h where both are seen).
using HostCallback = intptr_t (*)(vst2::AEffect* effect, int32_t opcode, int32_t index,
                                  intptr_t value, void* ptr, float opt);

class Plugin {
public:
    explicit Plugin(PluginInfo info);
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // Virtual operations, in slot order.
    virtual ~Plugin();
    // Audio thread (block driver) or dispatcher thread (resume) while processing is suspended.
    virtual void prepare(double sampleRate, int32_t maxBlockSize);
    virtual void reset();
    // Audio thread, once per host block; must not allocate, lock or make a system call.
    virtual void process(const ProcessContext& context) = 0;
    // Thread of whoever changed the value.
    virtual void parameterChanged(int32_t index, float plainValue);
    // Dispatcher thread, while building or loading the state chunk.
    virtual void saveExtraState(std::vector<uint8_t>& extra);
    virtual void loadExtraState(const uint8_t* data, uint32_t length);
    // Dispatcher thread; returns true when it has filled `text`.
    virtual bool formatParameter(int32_t index, std::string& text, float plainValue);

    // Parameter registry. Indices are positions in `params`; anything out of range is ignored
    // by setters and answered with 0 by getters. Setters and getters are lock-free and
    // allocation-free and may come from any thread.
    int32_t addParameter(const ParamSpec& descriptor); // constructors only
    int32_t parameterCount() const { return static_cast<int32_t>(params.size()); }
    void setParameter(int32_t index, float normalized);
    float getParameter(int32_t index) const;
    void setParameterPlain(int32_t index, float plain);
    float plainValue(int32_t index) const;    // valid index only
    std::string parameterText(int32_t index); // valid index only; dispatcher thread
    // The text of any plain value of a valid index, as parameterText shows the current one.
    std::string parameterTextFor(int32_t index, float plain); // dispatcher thread

    // Program bank, filled by the product's constructor and never changed after it; selection
    // from the dispatcher thread, counts, names and the current number from any thread.
    void addProgram(const char* name, std::vector<float> values);
    void setProgram(int32_t number);
    int32_t programCount() const;
    const char* programName(int32_t number) const; // null when there is no such program
    const char* currentProgramName() const;        // never null

    // State chunk, dispatcher thread only: getChunk rebuilds and returns `chunk`, which stays
    // valid until the next getChunk, so two threads must not ask for it at once. setChunk
    // validates the whole chunk before it applies any of it; both may run while blocks are
    // processed and parameters are set from other threads.
    const std::vector<uint8_t>& getChunk();
    bool setChunk(const uint8_t* data, std::size_t size);

    // Block driver: the audio entry point for one host block of at least one sample. The
    // first form asks the VST 2 host for its transport; the second is given it (or, with a
    // null transport, behaves as the first), for shells whose hosts deliver it with the block.
    void processBlock(float* const* inputs, float* const* outputs, int32_t sampleCount);
    void processBlock(float* const* inputs, float* const* outputs, int32_t sampleCount,
                      const TransportInfo* transport);
    // Appends the host's MIDI events to `midiInQueue`; audio thread, before a block.
    void enqueueEvents(const vst2::VstEvents* events);
    // effMainsChanged on: prepare if needed, reset, empty the queue. Dispatcher thread.
    void resume();

    // Members, in this order. Public because the host shell (record functions, dispatcher)
    // and the tests read and write them directly.
    vst2::AEffect* effect = nullptr;
    HostCallback hostCallback = nullptr;
    PluginInfo info;
    std::vector<ParamSpec> params;
    std::vector<std::unique_ptr<std::atomic<float>>> values; // normalized, one cell each
    std::vector<Program> programs;
    // Written by program selection, read by any thread that asks for the program or its name.
    std::atomic<int32_t> currentProgram{0};
    double sampleRate = 44100.0;
    int32_t maxBlockSize = 128;
    bool prepared = false;
    std::atomic<bool> resetRequested{false};
    std::vector<uint8_t> chunk;
    MidiQueue midiInQueue;
};

} // namespace plx
