// A host whose parameter changes claim more queues, or a queue more points, than they hold: the
// block costs a bounded number of calls to the host, and the changes it really sent are
// applied as an honest host's are.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "tests/vst3/vst3_fixture.h"

namespace kravlon_vst3_test {

namespace {

// The changes all arrive in block 0; the seven blocks after it carry none, so they show whether
// the values taken there still hold.
constexpr int32_t kBlocks = 8;

// One change inside a block: its sample offset, counted from the block's start, and the normalized
// value from there on.
struct Point {
    int32_t offset;
    vst3::ParamValue value;
};

// One queue of points, claiming `claimedPoints` of them; every call is counted.
class LyingQueue final : public vst3::IParamValueQueue {
public:
    // The counter is kept by address, so it must outlive the queue and stay where it is; queues
    // given the same counter add to one total.
    LyingQueue(vst3::ParamID id, std::vector<Point> points, int32_t claimedPoints, int64_t& calls)
        : id(id), points(std::move(points)), claimedPoints(claimedPoints), calls(&calls) {}
    virtual ~LyingQueue() = default;
    vst3::tresult queryInterface(const vst3::TUID, void** object) override {
        *object = nullptr;
        return vst3::kNoInterface;
    }
    // The count is constant because the test owns the object: a release never deletes it.
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    vst3::ParamID getParameterId() override {
        ++*calls;
        return id;
    }
    // Gives the claim rather than points.size(), so a caller that loops up to this number could
    // make 2^31 - 1 getPoint calls.
    int32_t getPointCount() override {
        ++*calls;
        return claimedPoints;
    }
    // Real points fill the indices from 0 without gaps and each later index fails, so a caller can
    // find the true end by halving. A failed call counts too, and leaves offset and value
    // untouched.
    vst3::tresult getPoint(int32_t index, int32_t& offset, vst3::ParamValue& value) override {
        ++*calls;
        if (index < 0 || index >= static_cast<int32_t>(points.size())) {
            return vst3::kInvalidArgument;
        }
        offset = points[static_cast<std::size_t>(index)].offset;
        value = points[static_cast<std::size_t>(index)].value;
        return vst3::kResultOk;
    }
    vst3::tresult addPoint(int32_t, vst3::ParamValue, int32_t&) override {
        return vst3::kResultFalse;
    }

private:
    vst3::ParamID id;
    std::vector<Point> points;
    int32_t claimedPoints;
    int64_t* calls;
};

// The queues, claiming `claimedQueues` of them and answering null past the real ones.
class LyingChanges final : public vst3::IParameterChanges {
public:
    virtual ~LyingChanges() = default;
    vst3::tresult queryInterface(const vst3::TUID, void** object) override {
        *object = nullptr;
        return vst3::kNoInterface;
    }
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    int32_t getParameterCount() override {
        ++calls;
        return claimedQueues;
    }
    // The pointer leads into the vector, so the queues must all be added before a block runs;
    // growth would move them.
    vst3::IParamValueQueue* getParameterData(int32_t index) override {
        ++calls;
        return index >= 0 && index < static_cast<int32_t>(queues.size())
                   ? &queues[static_cast<std::size_t>(index)]
                   : nullptr;
    }
    vst3::IParamValueQueue* addParameterData(const vst3::ParamID&, int32_t&) override {
        return nullptr;
    }

    std::vector<LyingQueue> queues;
    int32_t claimedQueues = 0;
    // Shared with the queues, which hold its address: a copy of this object would have queues that
    // still count into the original.
    int64_t calls = 0;
};

class Vst3LyingCounts : public BothModules {
protected:
    // One block of `frames` samples with `changes` as the host's input changes.
    static void processWith(vst3host::Vst3Instance& instance, vst3::IParameterChanges* changes,
                            const hostcore::StereoAudio& input, hostcore::StereoAudio& out,
                            int32_t block) {
        // Block 3, for example, starts at sample 768; input and out must both reach to the end of
        // the block asked for.
        const std::size_t at = static_cast<std::size_t>(block) * kBlock;
        // The bus takes non-const pointers for either direction; the cast relies on the processor
        // only reading its input, which later blocks and cases use again.
        float* inputs[2] = {const_cast<float*>(&input.left[at]),
                            const_cast<float*>(&input.right[at])};
        float* outputs[2] = {&out.left[at], &out.right[at]};
        vst3::AudioBusBuffers inBus{};
        inBus.numChannels = 2;
        inBus.channelBuffers32 = inputs;
        vst3::AudioBusBuffers outBus{};
        outBus.numChannels = 2;
        outBus.channelBuffers32 = outputs;
        vst3::ProcessData data{};
        data.symbolicSampleSize = vst3::kSample32;
        data.numSamples = kBlock;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = changes;
        // A failed ASSERT leaves only this helper, so the test itself goes on to its next
        // statement.
        ASSERT_EQ(instance.processor->process(data), vst3::kResultOk);
    }
};

TEST_F(Vst3LyingCounts, CostBoundedCallsAndApplyTheRealChanges) {
    struct Queue {
        vst3::ParamID id;
        std::vector<Point> points;
    };
    // One, two and three points, at rising offsets below the block's 256 samples, so the search
    // for the end meets different lengths. 5 / 31.0 is step 5 of the 32 programs counted from 0.
    const std::vector<Queue> sent = {{kProgramChange, {{0, 5 / 31.0}}},
                                     {2, {{0, 0.2}, {100, 1.0}}},
                                     {6, {{0, 0.3}, {40, 0.5}, {200, 0.7}}}};
    struct Case {
        const char* host;
        bool lyingQueues, lyingPoints;
    };
    const Case cases[] = {{"claims 2^31 - 1 queues", true, false},
                          {"claims 2^31 - 1 points in each queue", false, true},
                          {"claims both", true, true}};

    const hostcore::StereoAudio input = testSignal(kBlocks * kBlock);
    // The honest run comes first and is rendered once; its samples and its controller's values
    // then serve all three cases.
    hostcore::StereoAudio expected = input;
    ASSERT_TRUE(vst3->start(kRate, kBlock));
    for (const Queue& queue : sent) {
        for (const Point& point : queue.points) {
            vst3->queueChange(queue.id, point.value, point.offset);
        }
    }
    for (int32_t b = 0; b < kBlocks; ++b) {
        const std::size_t at = static_cast<std::size_t>(b) * kBlock;
        vst3->process(&input.left[at], &input.right[at], &expected.left[at], &expected.right[at],
                      kBlock);
    }

    // A fresh instance and a fresh counter for each case, so neither values nor calls carry over
    // from the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        auto lied = makeVst3();
        ASSERT_TRUE(lied->start(kRate, kBlock));
        LyingChanges changes;
        for (const Queue& queue : sent) {
            const auto real = static_cast<int32_t>(queue.points.size());
            changes.queues.emplace_back(queue.id, queue.points, c.lyingPoints ? INT_MAX : real,
                                        changes.calls);
        }
        // Without the lie the claim is 3, the number of queues sent.
        changes.claimedQueues = c.lyingQueues ? INT_MAX : static_cast<int32_t>(sent.size());
        hostcore::StereoAudio out = input;
        // The calls are checked straight after this block, the only one given the changes. The
        // limit comes to 88 + 36 = 124.
        processWith(*lied, &changes, input, out, 0);
        // Per pass over at most one queue per id (22 of them): the queue and its id; per queue
        // sent, its count and a halving search of a block's 256 points.
        EXPECT_LT(changes.calls, 2 * 22 * 2 + 3 * 12);
        for (int32_t b = 1; b < kBlocks; ++b) {
            processWith(*lied, nullptr, input, out, b);
        }
        // The ids are spelled as ParamID because a braced list in a range-for needs a single type.
        // These values show only where each parameter ended; the samples compared below also cover
        // the way there.
        for (const vst3::ParamID id : {kProgramChange, vst3::ParamID{2}, vst3::ParamID{6}}) {
            EXPECT_EQ(lied->controller->getParamNormalized(id),
                      vst3->controller->getParamNormalized(id))
                << id;
        }
        EXPECT_TRUE(sameSamples(out.left, expected.left));
        EXPECT_TRUE(sameSamples(out.right, expected.right));
    }
}

} // namespace

} // namespace kravlon_vst3_test
