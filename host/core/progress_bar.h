// A progress bar for long renders, drawn on standard error when that is a terminal and only
// once the job has run for about a second, so short renders and scripts see nothing of it.
// Main thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace hostcore {

class ProgressBar {
public:
    // A job of `steps` renders of equal weight.
    explicit ProgressBar(std::size_t steps);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Render `step` (from 0) has done `done` of its `total` frames; `label` names it.
    void update(std::size_t step, std::size_t done, std::size_t total, const std::string& label);
    // Erases the bar, so that a line printed next starts clean; the next update redraws it.
    void clear();

private:
    using Clock = std::chrono::steady_clock;

    bool enabled_;
    bool shown_ = false;
    std::size_t steps_;
    Clock::time_point start_;
    Clock::time_point lastDraw_;
};

} // namespace hostcore
