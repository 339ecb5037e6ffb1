#include "host/vst3/vst3_render.h"

#include "host/core/offline_render.h"
#include "host/vst3/hosted_vst3.h"

namespace vst3host {

vst3::ProcessContext contextAt(const hostcore::SteadyTimeline* timeline, double samplePosition,
                               double sampleRate) {
    if (timeline == nullptr) {
        return contextFor(nullptr, sampleRate);
    }
    const hostcore::TimelinePosition position = timeline->at(samplePosition);
    return contextFor(&position, sampleRate);
}

hostcore::StereoAudio renderThrough(Vst3Instance& plugin, const hostcore::StereoAudio& input,
                                    int32_t blockSize, int32_t tailFrames,
                                    const hostcore::SteadyTimeline* timeline) {
    HostedVst3 hosted(plugin, input.sampleRate, blockSize);
    hostcore::RenderSettings settings;
    settings.blockSize = blockSize;
    settings.tailFrames = tailFrames;
    hostcore::followTimeline(settings, timeline);
    return hostcore::renderThrough(hosted, input, settings);
}

} // namespace vst3host
