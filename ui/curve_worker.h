// Measures effect curves on a thread of its own, so that the host's UI thread never waits on
// the few milliseconds a measurement takes. Requests are keyed by slot: a newer request for a
// slot replaces one not yet started, so a drag asks for many curves but waits for few.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "ui/effect_curve.h"

namespace kravlon_ui {

struct CurveResult {
    int32_t slot;
    int32_t effect;
    double amount;
    std::vector<kravlon_curve::CurvePoint> curve;
};

class CurveWorker {
public:
    using Measure = std::function<std::vector<kravlon_curve::CurvePoint>(int32_t, double)>;

    explicit CurveWorker(Measure measure);
    ~CurveWorker(); // drops what is pending, waits for the measurement under way
    CurveWorker(const CurveWorker&) = delete;
    CurveWorker& operator=(const CurveWorker&) = delete;

    void request(int32_t slot, int32_t effect, double amount);
    // The curves finished since the last call, oldest first.
    std::vector<CurveResult> takeFinished();
    // Blocks until nothing is pending or under way (for drawing tests).
    void waitUntilIdle();

private:
    struct Pending {
        int32_t effect;
        double amount;
    };
    void run();

    Measure measure_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::map<int32_t, Pending> pending_;
    std::vector<CurveResult> finished_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace kravlon_ui
