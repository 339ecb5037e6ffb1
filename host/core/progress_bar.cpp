#include "host/core/progress_bar.h"

#include <unistd.h>

#include <cstdio>

namespace hostcore {

namespace {

constexpr auto kQuietTime = std::chrono::milliseconds(1000);
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;
constexpr std::size_t kMaxLabel = 40;

} // namespace

ProgressBar::ProgressBar(std::size_t steps)
    : enabled_(isatty(STDERR_FILENO) == 1), steps_(steps > 0 ? steps : 1), start_(Clock::now()),
      lastDraw_(start_) {}

ProgressBar::~ProgressBar() { clear(); }

void ProgressBar::update(std::size_t step, std::size_t done, std::size_t total,
                         const std::string& label) {
    if (!enabled_) {
        return;
    }
    const Clock::time_point now = Clock::now();
    if (now - start_ < kQuietTime || (shown_ && now - lastDraw_ < kRedrawInterval)) {
        return;
    }
    lastDraw_ = now;
    const double part = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
    double fraction = (static_cast<double>(step) + part) / static_cast<double>(steps_);
    fraction = fraction < 0.0 ? 0.0 : (fraction > 1.0 ? 1.0 : fraction);
    const int filled = static_cast<int>(fraction * kBarWidth);
    char bar[kBarWidth + 1];
    for (int i = 0; i < kBarWidth; ++i) {
        bar[i] = i < filled ? '#' : '-';
    }
    bar[kBarWidth] = '\0';
    const std::string shortLabel =
        label.size() > kMaxLabel ? "..." + label.substr(label.size() - kMaxLabel + 3) : label;
    std::fprintf(stderr, "\r[%s] %3d%%  %zu/%zu  %s\033[K", bar, static_cast<int>(fraction * 100.0),
                 step + 1 > steps_ ? steps_ : step + 1, steps_, shortLabel.c_str());
    std::fflush(stderr);
    shown_ = true;
}

void ProgressBar::clear() {
    if (shown_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        shown_ = false;
    }
}

} // namespace hostcore
