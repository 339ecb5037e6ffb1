#include "ui/curve_worker.h"

#include <utility>

namespace kravlon_ui {

CurveWorker::CurveWorker(Measure measure) : measure_(std::move(measure)) {
    thread_ = std::thread([this] { run(); });
}

CurveWorker::~CurveWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        pending_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void CurveWorker::request(int32_t slot, int32_t effect, double amount) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_[slot] = {effect, amount};
    }
    wake_.notify_one();
}

std::vector<CurveResult> CurveWorker::takeFinished() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(finished_, {});
}

void CurveWorker::waitUntilIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return pending_.empty() && !busy_; });
}

void CurveWorker::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (stopping_) {
            return;
        }
        const auto next = pending_.begin();
        const int32_t slot = next->first;
        const Pending job = next->second;
        pending_.erase(next);
        busy_ = true;
        lock.unlock();
        std::vector<kravlon_curve::CurvePoint> curve = measure_(job.effect, job.amount);
        lock.lock();
        busy_ = false;
        finished_.push_back({slot, job.effect, job.amount, std::move(curve)});
        if (pending_.empty()) {
            idle_.notify_all();
        }
    }
}

} // namespace kravlon_ui
