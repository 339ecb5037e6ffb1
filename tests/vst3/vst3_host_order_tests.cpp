// The orders in which real hosts set up, switch on, restore and feed an instance (the table in
// docs/vst3-host-orders.md, one case a row): each gives the samples of the order the interface
// describes and leaves the state it was given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/vst3/vst3_fixture.h"

namespace kravlon_vst3_test {

namespace {

constexpr double kOrderRate = 48000.0;
constexpr int32_t kOrderBlocks = 24;

enum class Call {
    Arrange,       // setBusArrangements: stereo in, stereo out
    Buses,         // activateBus on the audio input and output
    Setup,         // setupProcessing at the case's rate and block size
    SetupFirst,    // setupProcessing at 44.1 kHz and 1024 samples, before the real one
    On,            // setActive(true)
    Off,           // setActive(false)
    Start,         // setProcessing(true)
    Stop,          // setProcessing(false)
    Sync,          // getState, then the controller's setComponentState with those bytes
    State,         // IComponent::setState with the saved state
    ToController,  // IEditController::setComponentState with the saved state
    ControllerOwn, // IEditController::setState with the controller's saved state
    ControllerEnd, // IEditController::setState on the stream the component read to its end
    Flush,         // process without samples or buses: parameter changes only
    Play,          // process, block after block
};

struct Order {
    const char* host; // and the situation
    std::vector<Call> calls;
};

bool restoresState(const std::vector<Call>& calls) {
    return std::find(calls.begin(), calls.end(), Call::State) != calls.end();
}

using C = Call;

class Vst3HostOrders : public BothModules {
protected:
    void SetUp() override {
        BothModules::SetUp();
        auto source = makeVst3();
        source->controller->setParamNormalized(kProgramChange, 9 / 31.0);
        for (const Setting& setting : settings) {
            source->controller->setParamNormalized(setting.id, setting.normalized);
        }
        saved = source->saveState();
        ASSERT_FALSE(saved.empty());
    }

    // The calls of `order` on a fresh instance (made as hosts make it: the component
    // initialized, the controller found on it and initialized), each accepted unless the host
    // ignores its answer. Play renders the signal; an order that restores no state sends the
    // settings with its first block instead.
    hostcore::StereoAudio run(const std::vector<Call>& order, std::vector<uint8_t>* stateAfter) {
        auto instance = makeVst3();
        const hostcore::StereoAudio input = testSignal(kOrderBlocks * kBlock, kOrderRate);
        hostcore::StereoAudio out = input;
        for (const Call call : order) {
            vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, kBlock, kOrderRate};
            vst3::ProcessSetup first{vst3::kRealtime, vst3::kSample32, 1024, 44100.0};
            vst3::SpeakerArrangement in = vst3::kStereo, outs = vst3::kStereo;
            vst3host::MemoryStream stream(saved);
            switch (call) {
            case Call::Arrange:
                EXPECT_EQ(instance->processor->setBusArrangements(&in, 1, &outs, 1),
                          vst3::kResultTrue);
                break;
            case Call::Buses:
                EXPECT_EQ(instance->component->activateBus(vst3::kAudio, vst3::kInput, 0, 1),
                          vst3::kResultOk);
                EXPECT_EQ(instance->component->activateBus(vst3::kAudio, vst3::kOutput, 0, 1),
                          vst3::kResultOk);
                break;
            case Call::Setup:
            case Call::SetupFirst:
                EXPECT_EQ(instance->processor->setupProcessing(call == Call::Setup ? setup : first),
                          vst3::kResultOk);
                break;
            case Call::On:
            case Call::Off:
                EXPECT_EQ(instance->component->setActive(call == Call::On), vst3::kResultOk);
                break;
            case Call::Start:
            case Call::Stop:
                EXPECT_EQ(instance->processor->setProcessing(call == Call::Start), vst3::kResultOk);
                break;
            case Call::Sync: {
                vst3host::MemoryStream current;
                EXPECT_EQ(instance->component->getState(&current), vst3::kResultOk);
                current.position = 0;
                EXPECT_EQ(instance->controller->setComponentState(&current), vst3::kResultOk);
                break;
            }
            case Call::State:
                EXPECT_EQ(instance->component->setState(&stream), vst3::kResultOk);
                break;
            case Call::ToController:
                EXPECT_EQ(instance->controller->setComponentState(&stream), vst3::kResultOk);
                break;
            case Call::ControllerOwn:
                EXPECT_EQ(instance->controller->setState(&stream), vst3::kResultOk);
                break;
            case Call::ControllerEnd:
                stream.position = saved.size();
                instance->controller->setState(&stream); // the host ignores the answer
                break;
            case Call::Flush: {
                vst3::ProcessData data{};
                data.symbolicSampleSize = vst3::kSample32;
                data.inputParameterChanges = &instance->inputChanges;
                EXPECT_EQ(instance->processor->process(data), vst3::kResultOk);
                break;
            }
            case Call::Play:
                if (!restoresState(order)) {
                    for (const Setting& setting : settings) {
                        instance->queueChange(setting.id, setting.normalized);
                    }
                    instance->queueChange(kProgramChange, 9 / 31.0);
                }
                for (int32_t b = 0; b < kOrderBlocks; ++b) {
                    const std::size_t at = static_cast<std::size_t>(b) * kBlock;
                    EXPECT_EQ(instance->process(&input.left[at], &input.right[at], &out.left[at],
                                                &out.right[at], kBlock),
                              vst3::kResultOk);
                }
                break;
            }
        }
        if (stateAfter != nullptr) {
            *stateAfter = instance->saveState();
        }
        return out;
    }

    const std::vector<Setting> settings{{0, 0.4}, {2, 1.0}, {6, 0.7}, {13, 0.6}};
    std::vector<uint8_t> saved;
};

// The order the interface describes, with and without a state to restore.
const std::vector<Call> kUsual{C::Arrange, C::Buses, C::Setup, C::State, C::ToController,
                               C::On,      C::Start, C::Play,  C::Stop,  C::Off};
const std::vector<Call> kUsualWithoutState{C::Arrange, C::Buses, C::Setup, C::On,
                                           C::Start,   C::Play,  C::Stop,  C::Off};

TEST_F(Vst3HostOrders, EachGivesTheSamplesOfTheUsualOrder) {
    const Order orders[] = {
        {"Carla's scanner",
         {C::On, C::Setup, C::Off, C::Buses, C::On, C::Start, C::Play, C::Stop, C::Off}},
        {"Ardour's scanner: on and off without a setup, then used as usual",
         {C::Arrange, C::On, C::Off, C::Setup, C::On, C::Start, C::Play, C::Stop, C::Off}},
        {"Carla, a plug-in added, then its state loaded",
         {C::Setup, C::Setup, C::On, C::Start, C::State, C::ControllerEnd, C::Play, C::Stop,
          C::Off}},
        {"Carla, a project loaded",
         {C::Setup, C::Setup, C::State, C::ControllerEnd, C::On, C::Start, C::Play, C::Stop,
          C::Off}},
        {"Carla, the engine's rate changed",
         {C::SetupFirst, C::On, C::Start, C::Stop, C::Off, C::Setup, C::On, C::Start, C::State,
          C::ControllerEnd, C::Play}},
        {"Ardour, a plug-in added, then a session's state loaded",
         {C::Sync, C::Setup, C::Buses, C::Arrange, C::On, C::Start, C::Stop, C::Off, C::State,
          C::ToController, C::ControllerOwn, C::On, C::Start, C::Play, C::Stop, C::Off}},
        {"Ardour, a session loaded, then the block size changed",
         {C::Sync, C::SetupFirst, C::Buses, C::Arrange, C::State, C::ToController, C::ControllerOwn,
          C::On, C::Start, C::Stop, C::Off, C::Setup, C::On, C::Start, C::Play}},
        {"Qtractor",
         {C::Setup, C::Buses, C::State, C::On, C::Start, C::Play, C::Stop, C::Off, C::Off}},
        {"JUCE's host (Tracktion Waveform, Element, pluginval ...)",
         {C::Sync, C::SetupFirst, C::Setup, C::Arrange, C::Buses, C::On, C::Start, C::State,
          C::ToController, C::ControllerOwn, C::Stop, C::Off, C::On, C::Start, C::Play, C::Stop,
          C::Off}},
        {"Audacity",
         {C::SetupFirst, C::Buses, C::Arrange, C::Sync, C::Setup, C::Buses, C::Arrange, C::State,
          C::ToController, C::ControllerOwn, C::On, C::Start, C::Flush, C::Play, C::Flush, C::Stop,
          C::Off}},
        {"sushi (Elk Audio OS)",
         {C::Buses, C::Sync, C::Setup, C::Arrange, C::On, C::Start, C::ToController, C::State,
          C::Play, C::Stop, C::Off}},
        {"set up again while on, not processing (no host known to do it)",
         {C::SetupFirst, C::On, C::Setup, C::Start, C::State, C::Play}},
    };
    const hostcore::StereoAudio usual = run(kUsual, nullptr);
    const hostcore::StereoAudio usualWithoutState = run(kUsualWithoutState, nullptr);
    ASSERT_TRUE(sameSamples(usual.left, usualWithoutState.left))
        << "a state restored and the same values sent with the first block sound alike";
    for (const Order& order : orders) {
        SCOPED_TRACE(order.host);
        std::vector<uint8_t> stateAfter;
        const hostcore::StereoAudio got = run(order.calls, &stateAfter);
        EXPECT_TRUE(sameSamples(got.left, usual.left));
        EXPECT_TRUE(sameSamples(got.right, usual.right));
        if (restoresState(order.calls)) {
            EXPECT_EQ(stateAfter, saved);
        }
    }
}

// A new rate that comes while blocks run waits for the next switch-on: until then the blocks
// go on as before, and afterwards the instance sounds as one set up at the new rate.
TEST_F(Vst3HostOrders, SetupWhileProcessingWaitsForTheNextSwitchOn) {
    const hostcore::StereoAudio input = testSignal(kOrderBlocks * kBlock, kOrderRate);
    const auto play = [&](vst3host::Vst3Instance& instance, int32_t from, int32_t to,
                          hostcore::StereoAudio& out) {
        for (int32_t b = from; b < to; ++b) {
            const std::size_t at = static_cast<std::size_t>(b) * kBlock;
            instance.process(&input.left[at], &input.right[at], &out.left[at], &out.right[at],
                             kBlock);
        }
    };
    const int32_t half = kOrderBlocks / 2;
    hostcore::StereoAudio steady = input;
    ASSERT_TRUE(vst3->start(kOrderRate, kBlock));
    play(*vst3, 0, kOrderBlocks, steady);

    auto changed = makeVst3();
    hostcore::StereoAudio out = input;
    ASSERT_TRUE(changed->start(kOrderRate, kBlock));
    play(*changed, 0, half, out);
    vst3::ProcessSetup faster{vst3::kRealtime, vst3::kSample32, 2 * kBlock, 96000.0};
    EXPECT_EQ(changed->processor->setupProcessing(faster), vst3::kResultOk);
    play(*changed, half, kOrderBlocks, out);
    EXPECT_TRUE(sameSamples(out.left, steady.left));
    EXPECT_TRUE(sameSamples(out.right, steady.right));

    changed->processor->setProcessing(0);
    changed->component->setActive(0);
    changed->component->setActive(1);
    changed->processor->setProcessing(1);
    play(*changed, 0, kOrderBlocks, out);
    auto fresh = makeVst3();
    hostcore::StereoAudio expected = input;
    ASSERT_TRUE(fresh->start(96000.0, 2 * kBlock));
    play(*fresh, 0, kOrderBlocks, expected);
    EXPECT_TRUE(sameSamples(out.left, expected.left));
    EXPECT_TRUE(sameSamples(out.right, expected.right));
}

} // namespace

} // namespace kravlon_vst3_test
