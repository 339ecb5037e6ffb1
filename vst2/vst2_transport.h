// The host's time info, asked once per block, translated into the core's transport.
#pragma once

#include <cstdint>

#include "framework/process_context.h"
#include "vst2/vst2.h"

namespace plx {

// The fields asked of the host: positions, tempo, bars, cycle, metre.
constexpr intptr_t kTimeRequestFlags = vst2::kVstPpqPosValid | vst2::kVstTempoValid |
                                       vst2::kVstBarsValid | vst2::kVstCyclePosValid |
                                       vst2::kVstTimeSigValid;

// The transport of the host's answer; a field whose flag is clear keeps its default. Any
// thread; no allocation.
TransportInfo transportFrom(const vst2::VstTimeInfo& time);

// Asks the host for its time info (audioMasterGetTime with kTimeRequestFlags): null when there
// is no callback or the host answers null. Audio thread; no allocation.
inline const vst2::VstTimeInfo* askHostTime(vst2::audioMasterCallback callback,
                                            vst2::AEffect* record) {
    if (callback == nullptr) {
        return nullptr;
    }
    const intptr_t answer =
        callback(record, vst2::audioMasterGetTime, 0, kTimeRequestFlags, nullptr, 0.0f);
    return reinterpret_cast<const vst2::VstTimeInfo*>(answer);
}

} // namespace plx
