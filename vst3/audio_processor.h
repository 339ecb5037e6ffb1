// The audio half of a plug-in: bus arrangements, sample size, setup, and the process call
// with its block of buffers, parameter changes and transport.
#pragma once

#include "vst3/component.h"
#include "vst3/parameter_changes.h"
#include "vst3/process_data_context.h"

namespace vst3 {

using SpeakerArrangement = uint64_t;
constexpr SpeakerArrangement kSpeakerLeft = 1 << 0;
constexpr SpeakerArrangement kSpeakerRight = 1 << 1;
constexpr SpeakerArrangement kStereo = kSpeakerLeft | kSpeakerRight;

constexpr int32_t kRealtime = 0;
constexpr int32_t kPrefetch = 1;
constexpr int32_t kOffline = 2;

constexpr int32_t kSample32 = 0;
constexpr int32_t kSample64 = 1;

struct ProcessSetup {
    int32_t processMode;
    int32_t symbolicSampleSize;
    int32_t maxSamplesPerBlock;
    double sampleRate;
};

struct AudioBusBuffers {
    int32_t numChannels;
    uint64_t silenceFlags; // bit c set: channel c is silent
    union {
        float** channelBuffers32;
        double** channelBuffers64;
    };
};

class IEventList; // no event bus here: the pointers are never followed

struct ProcessData {
    int32_t processMode;
    int32_t symbolicSampleSize;
    int32_t numSamples;
    int32_t numInputs;
    int32_t numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

class IAudioProcessor : public FUnknown {
public:
    virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32_t numIns,
                                       SpeakerArrangement* outputs, int32_t numOuts) = 0;
    virtual tresult getBusArrangement(BusDirection direction, int32_t index,
                                      SpeakerArrangement& arrangement) = 0;
    virtual tresult canProcessSampleSize(int32_t symbolicSampleSize) = 0;
    virtual uint32_t getLatencySamples() = 0;
    virtual tresult setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult setProcessing(TBool state) = 0;
    virtual tresult process(ProcessData& data) = 0;
    virtual uint32_t getTailSamples() = 0;

protected:
    ~IAudioProcessor() = default;
};

constexpr Uid kIAudioProcessorIid = makeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);

} // namespace vst3
