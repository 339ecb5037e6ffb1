// The built module under the threads real hosts use: an audio thread processing blocks while a
// main thread selects programs and saves and loads chunks and an automation or editor thread
// sets and reads parameters and their texts. Built with ThreadSanitizer (the tsan preset) this
// suite shows every data race between them; in every build it checks what each thread sees.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/vst2/plugin_instance.h"
#include "tests/support/host_fixture.h"
#include "tests/support/signals.h"

namespace kravlon_test {
namespace {

constexpr int32_t kBlockSize = 128;
constexpr int32_t kBlocks = 1500;
constexpr int32_t kRounds = 200;  // rounds of program and chunk changes, at least
constexpr int32_t kProgramA = 0;  // Init: Single, Soft Clip at 50 %
constexpr int32_t kProgramB = 26; // Game Boy Lead: Link, three amounts

// Everything a thread can read of the plug-in's settings at one moment.
struct Setting {
    std::vector<float> values;
    std::vector<std::string> texts;
    std::vector<uint8_t> chunk;
};

// Processes blocks of noise on its own thread, at least kBlocks of them and until the main
// thread has counted kRounds `rounds`, calling `afterBlock` after each one, and raises `done`
// at the end; counts output samples that are not finite or beyond full scale.
class AudioThread {
public:
    template <typename AfterBlock>
    AudioThread(vsthost::PluginInstance& plugin, const std::atomic<int32_t>& rounds,
                std::atomic<bool>& done, AfterBlock afterBlock)
        : left(noise(kBlockSize, 3, 0.9f)), right(noise(kBlockSize, 5, 0.9f)), outLeft(kBlockSize),
          outRight(kBlockSize), thread([this, &plugin, &rounds, &done, afterBlock] {
              float* inputs[2] = {left.data(), right.data()};
              float* outputs[2] = {outLeft.data(), outRight.data()};
              for (int32_t block = 0; block < kBlocks || rounds.load() < kRounds; ++block) {
                  plugin.processReplacing(inputs, outputs, kBlockSize);
                  for (int32_t i = 0; i < kBlockSize; ++i) {
                      if (!(std::fabs(outLeft[i]) <= 1.0f && std::fabs(outRight[i]) <= 1.0f)) {
                          ++badSamples;
                      }
                  }
                  afterBlock();
              }
              done.store(true);
          }) {}

    void join() { thread.join(); }

    int64_t badSamples = 0;

private:
    std::vector<float> left, right, outLeft, outRight;
    std::thread thread;
};

class ConcurrentHostCalls : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        if (!HasFatalFailure()) {
            prepare(44100.0f, kBlockSize);
        }
    }

    Setting currentSetting() {
        Setting setting{parameters(*plugin), {}, plugin->getChunk()};
        for (int32_t i = 0; i < plugin->numParams(); ++i) {
            setting.texts.push_back(plugin->parameterDisplay(i));
        }
        return setting;
    }
};

// A program change or chunk load while blocks run leaves each parameter at its old or its new
// setting, never at anything in between, for the audio thread and for every other reader.
TEST_F(ConcurrentHostCalls, EachParameterIsOldOrNewWhileProgramsAndChunksChange) {
    plugin->setProgram(kProgramB);
    plugin->setParameter(kOutput, 0.25f);
    plugin->setParameter(kMix, 0.8f);
    const Setting b = currentSetting();
    plugin->setProgram(kProgramA);
    const Setting a = currentSetting();
    int32_t differing = 0;
    for (int32_t i = 0; i < kParamCount; ++i) {
        differing += a.values[i] != b.values[i] ? 1 : 0;
    }
    ASSERT_GE(differing, 8) << "the two settings must differ in many parameters";

    const auto isAOrB = [&](int32_t i, float value) {
        return value == a.values[i] || value == b.values[i];
    };
    std::atomic<bool> done{false};
    std::atomic<int32_t> rounds{0};
    int64_t audioMismatches = 0;
    AudioThread audio(*plugin, rounds, done, [&] {
        for (int32_t i = 0; i < kParamCount; ++i) {
            audioMismatches += isAOrB(i, plugin->getParameter(i)) ? 0 : 1;
        }
    });

    int64_t readerMismatches = 0;
    std::thread reader([&] {
        while (!done.load()) {
            for (int32_t i = 0; i < kParamCount; ++i) {
                readerMismatches += isAOrB(i, plugin->getParameter(i)) ? 0 : 1;
                const std::string text = plugin->parameterDisplay(i);
                readerMismatches += text == a.texts[i] || text == b.texts[i] ? 0 : 1;
            }
            readerMismatches += plugin->getProgram() == kProgramA ? 0 : 1;
            readerMismatches += plugin->currentProgramName() == "Init" ? 0 : 1;
        }
    });

    int64_t refusedChunks = 0;
    for (; !done.load(); rounds.fetch_add(1)) {
        refusedChunks += plugin->setChunk(b.chunk) == 1 ? 0 : 1;
        refusedChunks += plugin->setChunk(a.chunk) == 1 ? 0 : 1;
        refusedChunks += plugin->setChunk(b.chunk) == 1 ? 0 : 1;
        plugin->setProgram(kProgramA);
        refusedChunks += plugin->getChunk().size() == a.chunk.size() ? 0 : 1;
    }
    audio.join();
    reader.join();

    EXPECT_EQ(refusedChunks, 0);
    EXPECT_EQ(audioMismatches, 0);
    EXPECT_EQ(readerMismatches, 0);
    EXPECT_EQ(audio.badSamples, 0);
}

// Everything at once, with the values hosts should not send: the plug-in answers every call,
// keeps every value within 0..1 and every text within its limit, and its audio stays sane.
TEST_F(ConcurrentHostCalls, AutomationProgramsAndChunksAtOnce) {
    const std::vector<uint8_t> saved = plugin->getChunk();
    std::atomic<bool> done{false};
    std::atomic<int32_t> rounds{0};
    AudioThread audio(*plugin, rounds, done, [] {});

    int64_t automationFaults = 0;
    std::thread automation([&] {
        std::mt19937 random(0x6175746Fu);
        std::uniform_int_distribution<int32_t> index(-1, kParamCount);
        std::uniform_real_distribution<float> value(-0.25f, 1.25f);
        const float odd[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e-40f};
        for (uint32_t n = 0; !done.load(); ++n) {
            const int32_t i = index(random);
            plugin->setParameter(i, n % 16 == 0 ? odd[(n / 16) % 5] : value(random));
            const float read = plugin->getParameter(i);
            automationFaults += read >= 0.0f && read <= 1.0f ? 0 : 1;
            const vsthost::TextReply display = plugin->textReply(vst2::effGetParamDisplay, i);
            automationFaults += display.bytesWritten() <= 32 ? 0 : 1;
            if (n % 8 == 0) {
                plugin->string2parameter(i, n % 16 == 0 ? "-3.5" : "42");
            }
        }
    });

    int64_t stateFaults = 0;
    std::mt19937 random(0x73746174u);
    std::uniform_int_distribution<int32_t> program(-1, 32);
    for (; !done.load(); rounds.fetch_add(1)) {
        plugin->setProgram(program(random));
        const std::vector<uint8_t> chunk = plugin->getChunk();
        stateFaults += plugin->setChunk(chunk) == 1 ? 0 : 1;
        stateFaults += plugin->setChunk(saved) == 1 ? 0 : 1;
        stateFaults += plugin->currentProgramName().size() <= 24 ? 0 : 1;
        stateFaults += plugin->programName(program(random)).size() <= 24 ? 0 : 1;
        stateFaults += plugin->getProgram() >= 0 && plugin->getProgram() < 32 ? 0 : 1;
    }
    audio.join();
    automation.join();

    EXPECT_EQ(automationFaults, 0);
    EXPECT_EQ(stateFaults, 0);
    EXPECT_EQ(audio.badSamples, 0);

    // Afterwards the instance is whole: its state survives a round trip into a fresh one.
    const std::vector<uint8_t> last = plugin->getChunk();
    auto fresh = makeInstance(&host);
    ASSERT_TRUE(fresh->valid());
    ASSERT_EQ(fresh->setChunk(last), 1);
    EXPECT_EQ(parameters(*fresh), parameters(*plugin));
}

} // namespace
} // namespace kravlon_test
