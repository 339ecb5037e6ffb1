// Two instances of one module at two sample rates, driven in the orders a host can produce,
// against each instance driven alone. Every instance takes the same script (kScript): it is
// created with a factory program, switched on, plays blocks under a playing transport, is
// switched off and on again (a new preparation where the format prepares then), plays on, and
// hears "mode" Single and "mix" 0, so every effect ramps down into its tail. A case says in
// which order the two instances take their steps, or that once created they run on two
// threads at once. The instance alone takes exactly its own steps, so any difference in its
// samples is what the other instance did to it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/core/stereo_audio.h"
#include "host/core/transport_timeline.h"
#include "tests/support/stereo_test_signal.h"

namespace kravlon_test {

// One instance of one format, as its host drives it; main thread unless noted.
class RateInstance {
public:
    virtual ~RateInstance() = default;
    // Switches on at the instance's rate, announcing the rate and the block size first.
    virtual void start() = 0;
    virtual void stop() = 0;
    // "mode" Single and "mix" 0, as the host sends them with the next block.
    virtual void silenceEffects() = 0;
    // One block that starts at frame `start` of the playing `timeline` (the audio thread of
    // this instance).
    virtual void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                         int32_t frames, const hostcore::SteadyTimeline& timeline,
                         double start) = 0;
};

// Makes an instance at `sampleRate` with factory program `program` (0..31) loaded.
using RateInstanceMaker =
    std::function<std::unique_ptr<RateInstance>(double sampleRate, int32_t program)>;

inline constexpr int32_t kScheduleBlock = 256;

// Every instance's script, one step a letter: 'c' created, 's' switched on, 'p' one block
// played, 'r' switched off and on again, 'm' "mode" Single and "mix" 0 sent. The effects run
// through a restart, then ramp down into their tails.
inline constexpr char kScript[] = "cspppppppprppppmpppppppp";
inline constexpr int32_t kScriptSteps = sizeof kScript - 1;

inline int32_t scriptBlocks() {
    int32_t blocks = 0;
    for (const char step : kScript) {
        blocks += step == 'p' ? 1 : 0;
    }
    return blocks;
}

struct ScheduleCase {
    const char* name;
    // 'a' or 'b': that instance takes its next step. Both scripts are taken whole.
    std::string order;
    // After the steps in `order` (which then create both), each instance takes the rest of
    // its script on a thread of its own, the two at once.
    bool concurrent = false;
};

inline std::string repeated(const std::string& steps, int32_t times) {
    std::string all;
    for (int32_t i = 0; i < times; ++i) {
        all += steps;
    }
    return all;
}

inline std::vector<ScheduleCase> scheduleCases() {
    const int32_t all = kScriptSteps;
    const int32_t rest = all - 2; // after 'c' and 's'
    const int32_t untilRestart = static_cast<int32_t>(std::string(kScript).find('r'));
    return {
        {"both created, then a switched on first",
         "abab" + repeated("a", rest) + repeated("b", rest)},
        {"both created, then b switched on first",
         "abba" + repeated("a", rest) + repeated("b", rest)},
        {"b created and switched on while a plays",
         repeated("a", 6) + "bb" + repeated("a", all - 6) + repeated("b", rest)},
        {"blocks alternate", "abab" + repeated("ab", rest)},
        {"restarts alternate with the other's blocks", repeated("a", untilRestart) +
                                                           repeated("b", untilRestart) +
                                                           repeated("ab", all - untilRestart)},
        {"b plays through before a is created", repeated("b", all) + repeated("a", all)},
        {"two threads at once", "ab", true},
    };
}

// One instance taking its script: its rate, program, input and what it has played so far.
class ScriptedInstance {
public:
    ScriptedInstance(const RateInstanceMaker& make, double sampleRate, int32_t program)
        : make_(make), rate_(sampleRate), program_(program),
          input_(stereoTestSignal(static_cast<std::size_t>(scriptBlocks()) * kScheduleBlock,
                                  sampleRate)),
          outLeft_(input_.frames()), outRight_(input_.frames()) {}

    // Takes the next step of the script.
    void next() {
        if (step_ == kScriptSteps) {
            ADD_FAILURE() << "a case takes more steps than the script has";
            return;
        }
        switch (kScript[step_++]) {
        case 'c':
            instance_ = make_(rate_, program_);
            break;
        case 's':
            instance_->start();
            break;
        case 'r':
            instance_->stop();
            instance_->start();
            break;
        case 'm':
            instance_->silenceEffects();
            break;
        default:
            playBlock();
            break;
        }
    }
    void finish() {
        while (step_ < kScriptSteps) {
            next();
        }
        instance_.reset();
    }
    // The first frame at which the two differ in either channel, by their bits; -1 if none.
    int64_t firstDifference(const ScriptedInstance& other) const {
        for (std::size_t i = 0; i < outLeft_.size(); ++i) {
            if (std::memcmp(&outLeft_[i], &other.outLeft_[i], sizeof(float)) != 0 ||
                std::memcmp(&outRight_[i], &other.outRight_[i], sizeof(float)) != 0) {
                return static_cast<int64_t>(i);
            }
        }
        return -1;
    }

private:
    void playBlock() {
        const std::size_t start = static_cast<std::size_t>(played_) * kScheduleBlock;
        // 150 beats a minute from beat 3 of a bar, so "Stutter Drive" gates from the start.
        const hostcore::SteadyTimeline timeline{rate_, 150.0, 3.0, 4};
        instance_->process(input_.left.data() + start, input_.right.data() + start,
                           outLeft_.data() + start, outRight_.data() + start, kScheduleBlock,
                           timeline, static_cast<double>(start));
        ++played_;
    }

    const RateInstanceMaker& make_;
    double rate_;
    int32_t program_;
    hostcore::StereoAudio input_;
    std::vector<float> outLeft_;
    std::vector<float> outRight_;
    std::unique_ptr<RateInstance> instance_;
    int32_t step_ = 0;
    int32_t played_ = 0;
};

// Takes both scripts in the order of `schedule`.
inline void runSchedule(const ScheduleCase& schedule, ScriptedInstance& a, ScriptedInstance& b) {
    for (const char who : schedule.order) {
        (who == 'a' ? a : b).next();
    }
    if (!schedule.concurrent) {
        a.finish();
        b.finish();
        return;
    }
    // Both threads wait for each other, so that their scripts overlap.
    std::atomic<int32_t> ready{0};
    const auto run = [&ready](ScriptedInstance& instance) {
        ready.fetch_add(1);
        while (ready.load() < 2) {
            std::this_thread::yield();
        }
        instance.finish();
    };
    std::thread first(run, std::ref(a));
    std::thread second(run, std::ref(b));
    first.join();
    second.join();
}

// Every case, every rate beside 44100 and every program: each of the two instances gives bit
// for bit the samples it gives alone.
inline void expectEachInstanceAsAlone(const RateInstanceMaker& make,
                                      const std::vector<int32_t>& programs) {
    const double rateA = 44100.0;
    for (const int32_t program : programs) {
        ScriptedInstance aloneA(make, rateA, program);
        aloneA.finish();
        for (const double rateB : {96000.0, 22050.0, 384000.0}) {
            ScriptedInstance aloneB(make, rateB, program);
            aloneB.finish();
            for (const ScheduleCase& schedule : scheduleCases()) {
                SCOPED_TRACE(std::string(schedule.name) + ", program " + std::to_string(program) +
                             ", b at " + std::to_string(static_cast<int64_t>(rateB)));
                ScriptedInstance a(make, rateA, program);
                ScriptedInstance b(make, rateB, program);
                runSchedule(schedule, a, b);
                EXPECT_EQ(a.firstDifference(aloneA), -1) << "a, at 44100";
                EXPECT_EQ(b.firstDifference(aloneB), -1) << "b";
            }
        }
    }
}

// Factory programs whose sound reads the rate: "Demon Double" (the pitch delay lines),
// "Digicore Blown 808" (filters of three effects in a chain) and "Glitch Riot" (with
// "Stutter Drive" on the beat clock).
inline const std::vector<int32_t> kRateDependentPrograms = {15, 20, 30};

} // namespace kravlon_test
