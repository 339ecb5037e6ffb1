// What every check needs to drive a plug-in as a host does: the module loaded through our host
// library, instances created through one ToolHost, buffers sized by the plug-in's own channel
// counts, and the lifecycle calls in the order hosts make them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/vst2/plugin_instance.h"
#include "host/vst2/plugin_library.h"
#include "host/vst2/tool_host.h"
#include "host/vst2/validator/check_report.h"
#include "host/vst2/validator/random.h"

namespace validator {

using Instance = std::unique_ptr<vsthost::PluginInstance>;

class PluginSession {
public:
    // Loads the module; on failure reports it and leaves loaded() false.
    PluginSession(const std::string& path, CheckReport& report);
    PluginSession(const PluginSession&) = delete;
    PluginSession& operator=(const PluginSession&) = delete;

    bool loaded() const { return library_.loaded(); }
    // A new instance after effOpen, or null (reported) when the plug-in returns no record.
    Instance create();
    vsthost::ToolHost& host() { return host_; }

private:
    CheckReport& report_;
    vsthost::PluginLibrary library_;
    vsthost::ToolHost host_;
};

// Input and output channels for blocks of up to `maxFrames`, at least one of each so that a
// plug-in without inputs still gets valid pointers.
class AudioBuffers {
public:
    AudioBuffers(int32_t inputs, int32_t outputs, int32_t maxFrames);

    int32_t inputCount() const { return inputCount_; }
    int32_t outputCount() const { return outputCount_; }
    int32_t maxFrames() const { return maxFrames_; }

    // Channel pointers starting `offset` frames into the buffers.
    float** inputs(int32_t offset = 0);
    float** outputs(int32_t offset = 0);

    // Deterministic test signal at up to `peak`: noise plus a sine, different per channel.
    void fillSignal(Random& random, float peak, int32_t frames);
    void fillConstant(float value, int32_t frames);
    void fillOutputs(float value);

private:
    int32_t inputCount_;
    int32_t outputCount_;
    int32_t maxFrames_;
    double phase_ = 0.0;
    std::vector<std::vector<float>> in_;
    std::vector<std::vector<float>> out_;
    std::vector<float*> inPointers_;
    std::vector<float*> outPointers_;
};

// Suspend, set the rate and the largest block, resume and start processing.
void prepare(vsthost::PluginInstance& instance, float sampleRate, int32_t maxBlock);
// Stop processing and suspend.
void unprepare(vsthost::PluginInstance& instance);

// processReplacing of `frames` frames starting `offset` frames into the buffers, marked as
// the plug-in's processing for the real-time counters.
void processBlock(vsthost::PluginInstance& instance, AudioBuffers& buffers, int32_t frames,
                  int32_t offset = 0);

} // namespace validator
