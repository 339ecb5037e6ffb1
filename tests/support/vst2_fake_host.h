// A stand-in for a VST 2 host's callback in shell tests: answers audioMasterVersion with a
// chosen number and audioMasterGetTime with a chosen VstTimeInfo (or none), and remembers the
// time requests. One instance is current at a time; the callback has no context argument.
#pragma once

#include <cstdint>

#include "vst2/vst2.h"

namespace plx_test {

struct HostRequest {
    vst2::AEffect* record;
    int32_t index;
    intptr_t value;
    void* ptr;
    float opt;
};

class FakeHost {
public:
    FakeHost() { current = this; }
    ~FakeHost() { current = nullptr; }
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    static intptr_t callback(vst2::AEffect* record, int32_t opcode, int32_t index, intptr_t value,
                             void* ptr, float opt) {
        FakeHost* host = current;
        if (host == nullptr) {
            return 0;
        }
        if (opcode == vst2::audioMasterVersion) {
            host->lastVersionRequest = {record, index, value, ptr, opt};
            ++host->versionRequests;
            return host->versionAnswer;
        }
        if (opcode == vst2::audioMasterGetTime) {
            host->lastTimeRequest = {record, index, value, ptr, opt};
            ++host->timeRequests;
            return host->answerTime ? reinterpret_cast<intptr_t>(&host->time) : 0;
        }
        return 0;
    }

    intptr_t versionAnswer = 2400;
    int32_t versionRequests = 0;
    HostRequest lastVersionRequest = {};
    vst2::VstTimeInfo time = {};
    bool answerTime = true;
    int32_t timeRequests = 0;
    HostRequest lastTimeRequest = {};

private:
    static inline FakeHost* current = nullptr;
};

} // namespace plx_test
