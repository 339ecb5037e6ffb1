// Finds the first output sample that no host should receive: NaN, infinite, subnormal, or
// above full scale in magnitude. Samples are classified by their bits, so the processor's
// flush-to-zero and denormals-are-zero modes cannot hide a subnormal. NaN and infinity break
// every host's mix; a subnormal or a peak above full scale is unusual but legal (an EQ, a delay
// or a compressor's make-up gain may exceed full scale by design).
#pragma once

#include <cstdint>
#include <string>

namespace validator {

class CheckReport;

struct SampleFault {
    enum class Kind { None, NotANumber, Infinite, Subnormal, OverFullScale };
    Kind kind = Kind::None;
    float value = 0.0f;
    int32_t channel = 0;
    int32_t frame = 0;

    explicit operator bool() const { return kind != Kind::None; }
    // NaN or infinite: no host can use the sample.
    bool nonFinite() const { return kind == Kind::NotANumber || kind == Kind::Infinite; }
    // "NaN at channel 1, frame 17", "1.25 (above 1.0) at ...".
    std::string describe() const;
};

// Reports "context: what and where": a failure for a non-finite sample, else a warning.
void reportFault(CheckReport& report, const std::string& context, const SampleFault& fault);

// The largest magnitude an output sample may have.
constexpr float kFullScale = 1.0f;

// The first non-finite sample if there is one, else the first other fault.
SampleFault firstBadSample(float* const* channels, int32_t channelCount, int32_t frames);
// Of a fault kept so far and one just found, the one to keep: the first, unless only the new
// one is non-finite.
SampleFault worseFault(const SampleFault& kept, const SampleFault& found);

// Largest magnitude over all channels.
float peakLevel(float* const* channels, int32_t channelCount, int32_t frames);
// Root mean square over all channels.
double rmsLevel(float* const* channels, int32_t channelCount, int32_t frames);
// 20 log10(level), with -999 for zero.
double toDecibels(double level);

} // namespace validator
