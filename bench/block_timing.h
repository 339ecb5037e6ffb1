// How both benchmark tools time a plug-in, whatever its format: a warm-up, then `repeats`
// stretches of about `seconds` of audio each, as nanoseconds per frame. The runner has
// runBlocks(n), which processes n consecutive blocks. Main thread; allocates.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

struct Timing {
    double minimum = 0.0; // nanoseconds per frame
    double median = 0.0;
};

template <class Runner>
Timing timeBlocks(Runner& runner, int32_t block, int32_t repeats, double seconds, double sampleRate,
                  double warmUpSeconds) {
    const int64_t blocks = std::max<int64_t>(1, static_cast<int64_t>(seconds * sampleRate / block));
    runner.runBlocks(
        std::max<int64_t>(1, static_cast<int64_t>(warmUpSeconds * sampleRate / block)));
    std::vector<double> perFrame;
    for (int32_t r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        runner.runBlocks(blocks);
        const auto end = std::chrono::steady_clock::now();
        const double ns = std::chrono::duration<double, std::nano>(end - start).count();
        perFrame.push_back(ns / static_cast<double>(blocks * block));
    }
    std::sort(perFrame.begin(), perFrame.end());
    return Timing{perFrame.front(), perFrame[perFrame.size() / 2]};
}
