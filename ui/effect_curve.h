// An effect's transfer curve, measured by running it: a full-scale 50 Hz triangle whose rising
// half is the ramp from -1 to 1 that is drawn; a second of whole periods before it lets the
// effect settle on the same signal. A ramp this quick keeps the level followers and so the
// make-up gain steady across it, and it passes the 12 Hz DC blockers, where a ramp over
// seconds would be followed by the gain and blocked as an offset, so that every curve came out
// nearly straight. The pictures in docs/effects and the editor both draw what this measures.
#pragma once

#include <cstdint>
#include <vector>

namespace kravlon_curve {

constexpr double kCurveRate = 48000.0;
constexpr int32_t kCurvePoints = 481;

struct CurvePoint {
    double input;
    float output;
};

// The input signal at sample `frame`, the same on both channels.
double curveInput(int64_t frame);
// How many samples to run: the settling time, then the ramp.
int64_t curveFrames();
// The curve out of the left output of an effect fed curveInput for curveFrames() samples at
// kCurveRate; empty when `output` is shorter.
std::vector<CurvePoint> curveFromOutput(const std::vector<float>& output);

} // namespace kravlon_curve
