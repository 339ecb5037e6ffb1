#include "host/vst2/validator/sample_scan.h"

#include <cmath>
#include <cstring>

#include "host/vst2/validator/check_report.h"

namespace validator {

namespace {

constexpr uint32_t kExponentMask = 0x7F800000u;
constexpr uint32_t kMantissaMask = 0x007FFFFFu;

uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

SampleFault::Kind classify(float value) {
    const uint32_t bits = bitsOf(value);
    const uint32_t exponent = bits & kExponentMask;
    const uint32_t mantissa = bits & kMantissaMask;
    if (exponent == kExponentMask) {
        return mantissa != 0 ? SampleFault::Kind::NotANumber : SampleFault::Kind::Infinite;
    }
    if (exponent == 0) {
        return mantissa != 0 ? SampleFault::Kind::Subnormal : SampleFault::Kind::None;
    }
    return std::fabs(value) > kFullScale ? SampleFault::Kind::OverFullScale
                                         : SampleFault::Kind::None;
}

} // namespace

std::string SampleFault::describe() const {
    const char* what = "";
    switch (kind) {
    case Kind::None:
        return "no fault";
    case Kind::NotANumber:
        what = "NaN";
        break;
    case Kind::Infinite:
        what = value > 0 ? "+infinity" : "-infinity";
        break;
    case Kind::Subnormal:
        return format("subnormal %g at channel %d, frame %d", static_cast<double>(value), channel,
                      frame);
    case Kind::OverFullScale:
        return format("%.6g (%+.2f dBFS, above full scale) at channel %d, frame %d",
                      static_cast<double>(value), toDecibels(std::fabs(value)), channel, frame);
    }
    return format("%s at channel %d, frame %d", what, channel, frame);
}

SampleFault firstBadSample(float* const* channels, int32_t channelCount, int32_t frames) {
    SampleFault first;
    for (int32_t channel = 0; channel < channelCount; ++channel) {
        const float* samples = channels[channel];
        for (int32_t frame = 0; frame < frames; ++frame) {
            const SampleFault::Kind kind = classify(samples[frame]);
            if (kind != SampleFault::Kind::None) {
                SampleFault fault;
                fault.kind = kind;
                fault.value = samples[frame];
                fault.channel = channel;
                fault.frame = frame;
                if (fault.nonFinite()) {
                    return fault;
                }
                if (!first) {
                    first = fault;
                }
            }
        }
    }
    return first;
}

SampleFault worseFault(const SampleFault& kept, const SampleFault& found) {
    if (!kept || (found.nonFinite() && !kept.nonFinite())) {
        return found;
    }
    return kept;
}

void reportFault(CheckReport& report, const std::string& context, const SampleFault& fault) {
    if (fault.nonFinite()) {
        report.fail(context + ": " + fault.describe());
    } else if (fault) {
        report.warn(context + ": " + fault.describe());
    }
}

float peakLevel(float* const* channels, int32_t channelCount, int32_t frames) {
    float peak = 0.0f;
    for (int32_t channel = 0; channel < channelCount; ++channel) {
        for (int32_t frame = 0; frame < frames; ++frame) {
            const float magnitude = std::fabs(channels[channel][frame]);
            // NaN never wins this comparison; the sample scan reports it.
            if (magnitude > peak) {
                peak = magnitude;
            }
        }
    }
    return peak;
}

double rmsLevel(float* const* channels, int32_t channelCount, int32_t frames) {
    if (channelCount <= 0 || frames <= 0) {
        return 0.0;
    }
    double sum = 0.0;
    for (int32_t channel = 0; channel < channelCount; ++channel) {
        for (int32_t frame = 0; frame < frames; ++frame) {
            const double sample = channels[channel][frame];
            sum += sample * sample;
        }
    }
    return std::sqrt(sum / (static_cast<double>(channelCount) * frames));
}

double toDecibels(double level) { return level > 0.0 ? 20.0 * std::log10(level) : -999.0; }

} // namespace validator
