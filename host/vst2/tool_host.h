// The host our tools present to a VST 2 plug-in: the host side of its callback, with answers
// the tool (or a test) controls, among them the transport of every block, and a log of what
// the plug-in asked. A host callback gets no user data, so calls are routed to their ToolHost by
// the effect record (a small fixed table), and during VSTPluginMain, where the record does not
// exist yet, through the host that is creating an instance.
//
// The callback is called on the audio path (the transport request of every block), so neither
// it nor its log ever allocates: the log is a fixed array that stops recording when full and
// keeps counting.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "host/core/transport_timeline.h"
#include "vst2/vst2.h"

namespace vsthost {

struct HostCall {
    int32_t opcode;
    int32_t index;
    intptr_t value;
    bool effectWasNull;
};

// The time answer for a transport playing at `position`, as a host fills it.
vst2::VstTimeInfo timeInfoAt(const hostcore::TimelinePosition& position, double sampleRate);
// The time answer for a stopped transport: the sample rate only.
vst2::VstTimeInfo stoppedTimeInfo(double sampleRate);

class ToolHost {
public:
    static constexpr std::size_t kLogCapacity = 4096;
    // Host opcodes below this number have their own counter; the others share one.
    static constexpr int32_t kCountedOpcodes = 64;
    // Records routed at the same time, over all hosts of the process.
    static constexpr std::size_t kMaxRoutedEffects = 64;
    static constexpr intptr_t kDefaultVersion = 2400;

    // Main thread; no allocation.
    ToolHost();
    // Forgets every record still routed here.
    ~ToolHost();
    ToolHost(const ToolHost&) = delete;
    ToolHost& operator=(const ToolHost&) = delete;

    // The function handed to VSTPluginMain. Any thread; never allocates.
    static vst2::audioMasterCallback callback();

    // Calls the entry point with our callback and routes the record it returns to this host.
    // Main thread. Null when the plug-in returned null or the routing table is full (the
    // record is then closed again).
    vst2::AEffect* createEffect(vst2::PluginEntryProc entry);
    // Stops routing calls of this record; call it right after effClose.
    void releaseEffect(vst2::AEffect* effect);

    // The answer to audioMasterVersion; 0 makes the plug-in refuse to start.
    void setVersionAnswer(intptr_t version) { versionAnswer_.store(version); }
    // audioMasterGetTime returns this record; the tool advances it between blocks.
    void answerTimeInfo(const vst2::VstTimeInfo& info);
    // audioMasterGetTime returns null.
    void answerNoTimeInfo() { timeAnswered_.store(false); }
    // Change only while the plug-in is not processing.
    vst2::VstTimeInfo& timeInfo() { return timeInfo_; }

    // Read these while the plug-in is not processing.
    std::size_t callCount() const { return callCount_.load(); }
    std::size_t loggedCount() const;
    const HostCall& loggedCall(std::size_t position) const { return log_[position]; }
    int32_t count(int32_t opcode) const;
    void clear();

private:
    intptr_t answer(vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value);
    static intptr_t route(vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                          void* ptr, float opt);

    std::atomic<intptr_t> versionAnswer_{kDefaultVersion};
    std::atomic<bool> timeAnswered_{false};
    vst2::VstTimeInfo timeInfo_{};
    std::array<HostCall, kLogCapacity> log_{};
    std::atomic<std::size_t> callCount_{0};
    std::array<std::atomic<int32_t>, kCountedOpcodes + 1> opcodeCounts_{};
};

} // namespace vsthost
