#include "host/clap/clap_render.h"

#include <cmath>
#include <vector>

namespace claphost {

namespace {

clap::BeatTime fixedPoint(double value) {
    return static_cast<clap::BeatTime>(
        std::llround(value * static_cast<double>(clap::kFixedPointFactor)));
}

} // namespace

clap::TransportEvent transportFrom(const hostcore::TimelinePosition& position, double sampleRate) {
    clap::TransportEvent transport{};
    transport.header = {sizeof(clap::TransportEvent), 0, clap::kCoreEventSpace,
                        clap::kEventTransport, 0};
    transport.flags = clap::kTransportHasTempo | clap::kTransportHasBeatsTimeline |
                      clap::kTransportHasSecondsTimeline | clap::kTransportHasTimeSignature |
                      clap::kTransportIsPlaying;
    transport.songPositionBeats = fixedPoint(position.quarterNotes);
    transport.songPositionSeconds = fixedPoint(position.samplePosition / sampleRate);
    transport.tempo = position.tempo;
    transport.barStart = fixedPoint(position.barStart);
    transport.barNumber = static_cast<int32_t>(position.barStart / position.beatsPerBar);
    transport.timeSignatureNumerator = static_cast<uint16_t>(position.beatsPerBar);
    transport.timeSignatureDenominator = static_cast<uint16_t>(position.beatUnit);
    return transport;
}

clap::TransportEvent transportAt(const hostcore::SteadyTimeline& timeline, double samplePosition) {
    return transportFrom(timeline.at(samplePosition), timeline.sampleRate);
}

hostcore::StereoAudio renderThrough(ClapPlugin& plugin, const hostcore::StereoAudio& input,
                                    int32_t blockSize, int32_t tailFrames,
                                    const hostcore::SteadyTimeline* timeline) {
    hostcore::StereoAudio output;
    output.sampleRate = input.sampleRate;
    if (blockSize < 1 || !plugin.start(input.sampleRate, static_cast<uint32_t>(blockSize))) {
        return output;
    }
    const std::size_t inputFrames = input.frames();
    const std::size_t total =
        inputFrames + static_cast<std::size_t>(tailFrames > 0 ? tailFrames : 0);
    output.left.assign(total, 0.0f);
    output.right.assign(total, 0.0f);
    std::vector<float> left(static_cast<std::size_t>(blockSize));
    std::vector<float> right(static_cast<std::size_t>(blockSize));
    for (std::size_t done = 0; done < total;) {
        const std::size_t frames =
            total - done < static_cast<std::size_t>(blockSize) ? total - done : blockSize;
        for (std::size_t i = 0; i < frames; ++i) {
            const std::size_t at = done + i;
            left[i] = at < inputFrames ? input.left[at] : 0.0f;
            right[i] = at < inputFrames ? input.right[at] : 0.0f;
        }
        clap::TransportEvent transport{};
        if (timeline != nullptr) {
            transport = transportAt(*timeline, static_cast<double>(done));
        }
        plugin.process(left.data(), right.data(), output.left.data() + done,
                       output.right.data() + done, static_cast<uint32_t>(frames),
                       timeline != nullptr ? &transport : nullptr);
        done += frames;
    }
    plugin.stop();
    return output;
}

} // namespace claphost
