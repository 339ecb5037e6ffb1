// The editor's curve worker: measurements run on its own thread, and a newer request for a
// slot replaces one not yet started, so that a drag asks for many curves but waits for few.
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "ui/curve_worker.h"

namespace kravlon_ui_test {

namespace {

using kravlon_ui::CurveResult;
using kravlon_ui::CurveWorker;

// Measurements wait at a gate the test opens, so requests pile up behind the first.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int calls = 0;
    std::thread::id thread;
};

TEST(CurveWorker, MeasuresOffTheCallersThreadAndKeepsOnlyTheNewestRequestOfASlot) {
    Gate gate;
    CurveWorker worker([&gate](int32_t effect, double amount) {
        std::unique_lock<std::mutex> lock(gate.mutex);
        gate.thread = std::this_thread::get_id();
        ++gate.calls;
        gate.changed.notify_all();
        gate.changed.wait(lock, [&gate] { return gate.open; });
        return std::vector<kravlon_curve::CurvePoint>{{amount, static_cast<float>(effect)}};
    });
    worker.request(0, 3, 1.0);
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        gate.changed.wait(lock, [&gate] { return gate.calls == 1; });
    }
    for (int i = 1; i <= 10; ++i) {
        worker.request(16, 5, i / 10.0); // a drag: only the newest waiting request counts
    }
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.open = true;
    }
    gate.changed.notify_all();
    worker.waitUntilIdle();

    EXPECT_NE(gate.thread, std::this_thread::get_id());
    EXPECT_EQ(gate.calls, 2);
    std::map<int32_t, CurveResult> results;
    for (CurveResult& result : worker.takeFinished()) {
        results[result.slot] = result;
    }
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].effect, 3);
    EXPECT_EQ(results[16].amount, 1.0);
    EXPECT_EQ(results[16].curve.front().output, 5.0f);
    EXPECT_TRUE(worker.takeFinished().empty());
}

} // namespace

} // namespace kravlon_ui_test
