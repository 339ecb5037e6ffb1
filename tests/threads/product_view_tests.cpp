// What a product reads inside process while the host selects programs and loads chunks from
// another thread: every parameter it reads is at the old or the new setting, never at a value
// neither had, over parameters of every kind and mapping. Driven through the record as
// a host drives it, with a small product that checks each value it reads. In the first rounds,
// after each value a program or chunk writes, the writer waits until process has read
// everything again, so every state the writes pass through is seen from the audio thread; the
// later rounds run freely.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "framework/plugin.h"
#include "vst2/record.h"
#include "vst2/vst2.h"

namespace {

constexpr int32_t kBlockSize = 64;
constexpr int32_t kBlocks = 4000;
constexpr int32_t kRounds = 150;      // program and chunk changes, at least
constexpr int32_t kSteppedRounds = 4; // of them with the writer waiting after each value
constexpr int32_t kReadsPerBlock = 4;

plx::ParamSpec probeDescriptor(plx::ParamKind kind, const std::string& id, float low, float high,
                               float curve, bool logarithmic) {
    plx::ParamSpec descriptor;
    descriptor.kind = kind;
    descriptor.id = id;
    descriptor.name = id;
    descriptor.minValue = low;
    descriptor.maxValue = high;
    descriptor.defaultValue = low;
    descriptor.curve = curve;
    descriptor.logarithmic = logarithmic;
    return descriptor;
}

class ProbePlugin final : public plx::Plugin {
public:
    static constexpr int32_t kCopies = 4;

    ProbePlugin()
        : Plugin(plx::PluginInfo{"Probe", "Thread Tests", 0x50726F62, 1, false, 2, 2, false, false,
                                 0, 0}) {
        for (int32_t copy = 0; copy < kCopies; ++copy) {
            const std::string n = std::to_string(copy);
            addParameter(
                probeDescriptor(plx::ParamKind::Continuous, "lin" + n, -24.0f, 12.0f, 1.0f, false));
            addParameter(
                probeDescriptor(plx::ParamKind::Continuous, "skew" + n, 0.0f, 100.0f, 0.3f, false));
            addParameter(probeDescriptor(plx::ParamKind::Continuous, "log" + n, 20.0f, 20000.0f,
                                         1.0f, true));
            addParameter(
                probeDescriptor(plx::ParamKind::Integer, "int" + n, -3.0f, 9.0f, 1.0f, false));
            addParameter(
                probeDescriptor(plx::ParamKind::Toggle, "toggle" + n, 0.0f, 1.0f, 1.0f, false));
            addParameter(plx::makeChoiceParam(("choice" + n).c_str(), "Choice",
                                              {"One", "Two", "Three", "Four", "Five"}, 0));
        }
        const float a[] = {-18.5f, 12.5f, 55.0f, 3.0f, 0.0f, 1.0f};
        const float b[] = {9.25f, 87.5f, 4100.0f, -2.0f, 1.0f, 4.0f};
        std::vector<float> programA, programB;
        for (int32_t copy = 0; copy < kCopies; ++copy) {
            programA.insert(programA.end(), std::begin(a), std::end(a));
            programB.insert(programB.end(), std::begin(b), std::end(b));
        }
        addProgram("A", programA);
        addProgram("B", programB);
    }

    // Audio thread: reads every parameter a few times over the block, as products do.
    void process(const plx::ProcessContext&) override {
        readAll(kReadsPerBlock);
        passes.fetch_add(1);
    }

    // Audio thread, at the start of the block after a change: checked like any other read.
    void reset() override { readAll(1); }

    // Thread of the writer: while the audio thread runs, the value it reports must be one of
    // the two as well, and when stepping, it waits until process has read every parameter
    // after this write.
    void parameterChanged(int32_t index, float plain) override {
        if (!audioRunning.load()) {
            return;
        }
        notifiedMismatches += isAOrB(index, plain) ? 0 : 1;
        if (!stepping.load()) {
            return;
        }
        const int64_t target = passes.load() + 2;
        while (passes.load() < target && audioRunning.load()) {
            std::this_thread::yield();
        }
    }

    bool isAOrB(int32_t index, float plain) const {
        const auto k = static_cast<std::size_t>(index);
        return plain == a[k] || plain == b[k];
    }

    std::vector<float> a, b; // the plain values of the two settings, filled before any thread
    std::atomic<bool> audioRunning{false};
    std::atomic<bool> stepping{false};
    std::atomic<int64_t> passes{0};
    int64_t mismatches = 0;         // written by the audio thread, read after it has joined
    int64_t notifiedMismatches = 0; // written by the writer thread

private:
    void readAll(int32_t times) {
        for (int32_t read = 0; read < times; ++read) {
            for (int32_t i = 0; i < parameterCount(); ++i) {
                mismatches += isAOrB(i, plainValue(i)) ? 0 : 1;
            }
        }
    }
};

plx::Plugin* makeProbe() { return new ProbePlugin(); }

TEST(ProductView, EachParameterIsOldOrNewWhileProgramsAndChunksChange) {
    vst2::AEffect* record = plx::createRecord(nullptr, &makeProbe);
    ASSERT_NE(record, nullptr);
    auto* probe = static_cast<ProbePlugin*>(record->object);
    const auto dispatch = [record](int32_t opcode, intptr_t value = 0, void* ptr = nullptr,
                                   int32_t index = 0) {
        return record->dispatcher(record, opcode, index, value, ptr, 0.0f);
    };
    const auto settingOf = [&](int32_t program, std::vector<float>& plain) {
        dispatch(vst2::effSetProgram, program);
        for (int32_t i = 0; i < probe->parameterCount(); ++i) {
            plain.push_back(probe->plainValue(i));
        }
        void* data = nullptr;
        const intptr_t size = dispatch(vst2::effGetChunk, 0, &data);
        const auto* bytes = static_cast<const uint8_t*>(data);
        return std::vector<uint8_t>(bytes, bytes + size);
    };
    std::vector<uint8_t> chunkB = settingOf(1, probe->b);
    std::vector<uint8_t> chunkA = settingOf(0, probe->a);
    for (int32_t i = 0; i < probe->parameterCount(); ++i) {
        ASSERT_NE(probe->a[i], probe->b[i]) << i;
    }
    dispatch(vst2::effMainsChanged, 1);

    std::atomic<bool> done{false};
    std::atomic<int32_t> rounds{0};
    probe->audioRunning.store(true);
    std::thread audio([&] {
        std::vector<float> left(kBlockSize, 0.25f), right(kBlockSize, -0.25f);
        std::vector<float> outLeft(kBlockSize), outRight(kBlockSize);
        float* inputs[2] = {left.data(), right.data()};
        float* outputs[2] = {outLeft.data(), outRight.data()};
        for (int32_t block = 0; block < kBlocks || rounds.load() < kRounds; ++block) {
            record->processReplacing(record, inputs, outputs, kBlockSize);
        }
        probe->audioRunning.store(false);
        done.store(true);
    });

    int64_t readerMismatches = 0;
    std::thread reader([&] {
        char text[256];
        while (!done.load()) {
            for (int32_t i = 0; i < probe->parameterCount(); ++i) {
                const float value = record->getParameter(record, i);
                const float plain =
                    probe->params[static_cast<std::size_t>(i)].normalizedToPlain(value);
                readerMismatches += probe->isAOrB(i, plain) ? 0 : 1;
                dispatch(vst2::effGetParamDisplay, 0, text, i);
            }
            dispatch(vst2::effGetProgramName, 0, text);
            const intptr_t program = dispatch(vst2::effGetProgram);
            readerMismatches += program == 0 || program == 1 ? 0 : 1;
            std::this_thread::yield();
        }
    });

    int64_t refused = 0;
    const auto load = [&](std::vector<uint8_t>& chunk) {
        const auto size = static_cast<intptr_t>(chunk.size());
        refused += dispatch(vst2::effSetChunk, size, chunk.data()) == 1 ? 0 : 1;
    };
    for (int32_t round = 0; !done.load(); round = rounds.fetch_add(1) + 1) {
        probe->stepping.store(round < kSteppedRounds);
        dispatch(vst2::effSetProgram, round % 2);
        load(chunkB);
        load(chunkA);
        void* data = nullptr;
        refused += dispatch(vst2::effGetChunk, 0, &data) > 0 ? 0 : 1;
    }
    audio.join();
    reader.join();

    EXPECT_EQ(probe->mismatches, 0);
    EXPECT_EQ(probe->notifiedMismatches, 0);
    EXPECT_EQ(readerMismatches, 0);
    EXPECT_EQ(refused, 0);
    dispatch(vst2::effClose);
}

} // namespace
