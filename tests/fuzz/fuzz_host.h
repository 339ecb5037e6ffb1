// The host side of the fuzz targets: an instance made through the plug-in's entry point and
// driven only through its record, as a host drives it, with checks that stop the run
// (abort, which libFuzzer reports as a finding) when a property does not hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vst2/vst2.h"

namespace kravlon_fuzz {

// Reports the failed property with its place and aborts.
[[noreturn]] void fail(const char* property, const char* file, int line);

#define KRAVLON_FUZZ_REQUIRE(condition)                                                            \
    ((condition) ? static_cast<void>(0) : ::kravlon_fuzz::fail(#condition, __FILE__, __LINE__))

// What the host callback answers to audioMasterGetTime: the given record, or nothing.
void setHostTime(const vst2::VstTimeInfo* time);

// Longest display text the plug-in writes, before its terminator.
constexpr std::size_t kDisplayTextLimit = 31;

class Instance {
public:
    // Asks the entry point for a record; aborts when it gives none.
    Instance();
    // Closes the record with effClose.
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f);
    void setParameter(int32_t index, float value);
    float getParameter(int32_t index);
    int32_t numParams() const { return record->numParams; }
    int32_t numPrograms() const { return record->numPrograms; }

    // Rate, block size, then switched on: what a host does before it plays.
    void start(float sampleRate, int32_t blockSize);
    // A copy of what effGetChunk hands over; checks that it is there and readable.
    std::vector<uint8_t> chunk();
    bool loadChunk(const uint8_t* data, std::size_t size);
    // Every parameter's value, each checked to be a number within 0..1.
    std::vector<float> parameters();
    // The display text of a valid index, checked to be terminated within its limit.
    std::string displayText(int32_t index);
    // One block through processReplacing, in place or into separate buffers; checks that every
    // output sample is a number within full scale.
    void process(std::vector<float>& left, std::vector<float>& right, bool inPlace);

    vst2::AEffect* record = nullptr;
};

// Bit for bit, so that a NaN that should not be there is seen as a difference.
bool sameValues(const std::vector<float>& a, const std::vector<float>& b);

} // namespace kravlon_fuzz
