#include "ui/effect_curve.h"

namespace kravlon_curve {

namespace {

constexpr double kPeriodSeconds = 0.02;
constexpr int32_t kSettlePeriods = 50;

int64_t period() { return static_cast<int64_t>(kPeriodSeconds * kCurveRate); }
int64_t settle() { return kSettlePeriods * period(); }
int64_t rise() { return period() / 2; }

} // namespace

double curveInput(int64_t frame) {
    const double phase = static_cast<double>(frame % period()) / static_cast<double>(period());
    return phase < 0.5 ? -1.0 + 4.0 * phase : 3.0 - 4.0 * phase;
}

int64_t curveFrames() { return settle() + rise() + 1; }

std::vector<CurvePoint> curveFromOutput(const std::vector<float>& output) {
    if (static_cast<int64_t>(output.size()) < curveFrames()) {
        return {};
    }
    std::vector<CurvePoint> curve;
    curve.reserve(kCurvePoints);
    for (int32_t point = 0; point < kCurvePoints; ++point) {
        const int64_t frame = settle() + rise() * point / (kCurvePoints - 1);
        curve.push_back({curveInput(frame), output[static_cast<std::size_t>(frame)]});
    }
    return curve;
}

} // namespace kravlon_curve
