// plx::Plugin, the format-free core every product derives from. It owns the parameter
// registry, the program bank, the state chunk buffer and the MIDI input queue, and offers the
// named lifecycle operations (configure, prepare, resume, request a reset, queue MIDI, process
// a block) through which every format shell drives it. Its virtual operations are the
// extension points of derived classes, declared here in their slot order.
//
// The threads, as comments here, in grid/ and in product/ name them; each shell maps its
// format's calls onto them:
// - the main thread: the host's control thread. It creates and closes the instance,
//   configures the rate and the longest block, switches processing on (resume) and off,
//   selects programs, saves and loads the state and asks for texts. "Processing suspended"
//   means switched off: no block runs meanwhile.
// - the audio thread: the one that runs the blocks, and queues what a block takes in (MIDI)
//   just before it.
// - any thread: a call either may make, or any other thread of the host's (parameter values,
//   a reset request); such calls are lock-free and allocate nothing.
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

namespace plx {

class Plugin {
public:
    explicit Plugin(PluginInfo info);
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // Virtual operations, in slot order.
    virtual ~Plugin();
    // Audio thread (block driver) or main thread (ensurePrepared) while processing is suspended.
    virtual void prepare(double sampleRate, int32_t maxBlockSize);
    virtual void reset();
    // Audio thread, once per host block; must not allocate, lock or make a system call.
    virtual void process(const ProcessContext& context) = 0;
    // Thread of whoever changed the value.
    virtual void parameterChanged(int32_t index, float plainValue);
    // Main thread, while building or loading the state chunk.
    virtual void saveExtraState(std::vector<uint8_t>& extra);
    virtual void loadExtraState(const uint8_t* data, uint32_t length);
    // Main thread; returns true when it has filled `text`.
    virtual bool formatParameter(int32_t index, std::string& text, float plainValue);

    // Parameter registry. Indices are positions in `params`; anything out of range is ignored
    // by setters and answered with 0 by getters. Setters and getters are lock-free and
    // allocation-free and may come from any thread.
    int32_t addParameter(const ParamSpec& descriptor); // constructors only
    int32_t parameterCount() const { return static_cast<int32_t>(params.size()); }
    void setParameter(int32_t index, float normalized);
    float getParameter(int32_t index) const;
    void setParameterPlain(int32_t index, float plain);
    // The plain value processing works with: the stored value, moved by the parameter's
    // modulation within its range. Valid index only; no allocation.
    float plainValue(int32_t index) const;
    // The plain value as stored, saved and shown, without modulation. Valid index only.
    float storedPlainValue(int32_t index) const;
    std::string parameterText(int32_t index); // valid index only; main thread
    // The text of any plain value of a valid index, as parameterText shows the current one.
    std::string parameterTextFor(int32_t index, float plain); // main thread

    // Modulation: an offset in plain units on top of a parameter's stored value, as a host's
    // modulator sets it, heard through plainValue until it is set again. The stored value, the
    // one hosts read and save, stays as it was. Audio thread, or the main thread while not
    // processing; no allocation. An index out of range or an offset that is not finite is
    // ignored; 0 ends the modulation.
    void setModulation(int32_t index, float plainOffset);
    float modulation(int32_t index) const; // 0 for an index out of range
    // Whether a stored value or a modulation offset may have changed since the last call: true
    // at least once after every change (and at the first call), so a product may keep what it
    // derives from the values until then. One consumer, the audio thread; no allocation. A
    // change made while the values are read after a true answer makes the next call answer
    // true too. Read before the exchange, so that a block without changes writes nothing.
    bool takeValueChanges() {
        return !valuesSeen.load(std::memory_order_relaxed) &&
               !valuesSeen.exchange(true, std::memory_order_acquire);
    }

    // Program bank, filled by the product's constructor and never changed after it; selection
    // from the main thread, counts, names and the current number from any thread.
    void addProgram(const char* name, std::vector<float> values);
    void setProgram(int32_t number);
    int32_t programCount() const;
    const char* programName(int32_t number) const; // null when there is no such program
    const char* currentProgramName() const;        // never null

    // State chunk, main thread only: getChunk rebuilds and returns `chunk`, which stays
    // valid until the next getChunk, so two threads must not ask for it at once. setChunk
    // validates the whole chunk before it applies any of it; both may run while blocks are
    // processed and parameters are set from other threads.
    const std::vector<uint8_t>& getChunk();
    bool setChunk(const uint8_t* data, std::size_t size);

    // Lifecycle. The rate and the longest block are configured from the main thread while
    // processing is suspended; each change leaves the core unprepared, so the next
    // ensurePrepared or block prepares again. No allocation.
    void setSampleRate(double rate);
    void setMaxBlockSize(int32_t frames);
    // Main thread, processing suspended: prepares at the configured rate and block size unless
    // already prepared. Allocates what the product's prepare allocates; may throw.
    void ensurePrepared();
    // Main thread, processing suspended (the host switching the plug-in on): ensurePrepared,
    // reset, and an empty MIDI queue. May allocate and throw as ensurePrepared.
    void resume();
    // Any thread; no allocation, no lock. The audio thread resets at the start of its next block.
    void requestReset();
    // Audio thread, or the main thread while not processing; no allocation.
    void clearMidiQueue();
    // Audio thread, before a block; no allocation. Appends the event to the queue the next
    // block reads, up to kMaxMidiEvents; returns false, dropping the event, when it is full.
    bool queueMidi(const MidiEvent& event);

    // Block driver: the audio entry point for one host block of at least one sample. Audio
    // thread; no allocation (but for a lazy first preparation), no lock, no system call.
    // `transport` is what the host told of its transport for this block; null means it told
    // nothing, and the core then runs as with a stopped, unknown transport.
    void processBlock(float* const* inputs, float* const* outputs, int32_t sampleCount,
                      const TransportInfo* transport);

    // The lifecycle state, read on the thread that configures or processes; resetPending on
    // any thread. No allocation.
    double sampleRate() const { return rate; }
    int32_t maxBlockSize() const { return longestBlock; }
    bool isPrepared() const { return prepared; }
    bool resetPending() const { return resetRequested.load(std::memory_order_acquire); }
    const MidiQueue& midiQueue() const { return midiInQueue; }

    // Soft bypass, asked for from any thread (lock-free, no allocation) and taken up by the
    // product at its next block: a product that supports it (FxGrid) fades to the exact dry
    // input and back. A product that does not read it is never bypassed.
    void setBypassed(bool bypassed) { bypassRequest.store(bypassed, std::memory_order_relaxed); }
    bool bypassed() const { return bypassRequest.load(std::memory_order_relaxed); }

    // Members, in this order. Public because the shells and the tests read them; the shells
    // change them only through the operations above, and the lifecycle state below is not
    // theirs to touch at all.
    PluginInfo info;
    std::vector<ParamSpec> params;
    std::vector<std::unique_ptr<std::atomic<float>>> values; // normalized, one cell each
    std::vector<Program> programs;
    // Written by program selection, read by any thread that asks for the program or its name.
    std::atomic<int32_t> currentProgram{0};
    std::vector<uint8_t> chunk;

protected:
    // Stores a normalized value and lowers valuesSeen. Any thread; no allocation.
    void storeNormalized(std::size_t index, float normalized);

    // The lifecycle state, changed only by the operations above.
    double rate = 44100.0;
    int32_t longestBlock = 128;
    bool prepared = false;
    std::atomic<bool> resetRequested{false};
    // Lowered by every change of a stored value or a modulation offset, raised by
    // takeValueChanges. (Lowered, a store of zero; near the start of the object, so that the
    // store takes no address arithmetic beyond one addition.)
    std::atomic<bool> valuesSeen{false};
    MidiQueue midiInQueue;
    std::atomic<bool> bypassRequest{false};
    std::vector<float> modulationOffsets; // one per parameter, plain units
    // Set by a product whose process writes every sample of every output it is given: the
    // block driver then leaves the outputs as they are instead of clearing them first.
    bool writesEveryOutput = false;
};

} // namespace plx
