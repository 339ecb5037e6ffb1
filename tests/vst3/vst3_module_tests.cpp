// What a VST 3 host checks before and around processing: the module's exports and factory, the
// buses it offers and the arrangements it refuses, setup and activation, latency and tail,
// the silence flags, and how a program change reaches the host's controls.
#include <gtest/gtest.h>

#include <filesystem>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/vst3/host_text.h"
#include "tests/vst3/vst3_fixture.h"
#include "vst3/plug_view.h"

namespace kravlon_vst3_test {

namespace {

std::string hex(const char* bytes) {
    static const char* const kDigits = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

class Vst3ModuleChecks : public BothModules {};

TEST_F(Vst3ModuleChecks, FactoryDescribesOneDistortionClass) {
    vst3::IPluginFactory& factory = *vst3Module().factory();
    vst3::PFactoryInfo about{};
    ASSERT_EQ(factory.getFactoryInfo(&about), vst3::kResultOk);
    EXPECT_STREQ(about.vendor, "MORVANTIK");
    ASSERT_EQ(factory.countClasses(), 1);
    ASSERT_NE(vst3Module().factory2(), nullptr);
    ASSERT_NE(vst3Module().factory3(), nullptr);
    vst3::PClassInfo2 info{};
    ASSERT_EQ(vst3Module().factory2()->getClassInfo2(0, &info), vst3::kResultOk);
    EXPECT_EQ(hex(info.cid), "BEC51D6590BA443F850D666C642C7AAA");
    EXPECT_STREQ(info.category, "Audio Module Class");
    EXPECT_STREQ(info.name, vst2->effectName().c_str());
    EXPECT_STREQ(info.subCategories, "Fx|Distortion");
    EXPECT_STREQ(info.vendor, "MORVANTIK");
    const intptr_t version = vst2->vendorVersion();
    EXPECT_EQ(std::string(info.version), std::to_string(version / 1000) + "." +
                                             std::to_string(version / 100 % 10) + "." +
                                             std::to_string(version / 10 % 10));
    vst3::PClassInfoW wide{};
    ASSERT_EQ(vst3Module().factory3()->getClassInfoUnicode(0, &wide), vst3::kResultOk);
    EXPECT_EQ(vst3host::fromUtf16(wide.name, 64), info.name);
    EXPECT_EQ(vst3host::fromUtf16(wide.version, 64), info.version);
    EXPECT_NE(factory.getClassInfo(1, nullptr), vst3::kResultOk);

    // The bundle's description names the same class.
    std::ifstream file(std::string(KRAVLON_VST3_PATH) + "/Contents/Resources/moduleinfo.json");
    std::stringstream text;
    text << file.rdbuf();
    const std::string json = text.str();
    const std::string cidKey = "\"CID\": \"";
    const std::size_t cid = json.find(cidKey);
    ASSERT_NE(cid, std::string::npos);
    EXPECT_EQ(json.substr(cid + cidKey.size(), 32), hex(info.cid));
    EXPECT_NE(json.find("\"Version\": \"" + std::string(info.version) + "\""), std::string::npos);

    // Another class id, or an interface the object lacks, makes nothing.
    char otherId[16] = {};
    void* made = reinterpret_cast<void*>(1);
    EXPECT_NE(factory.createInstance(otherId, otherId, &made), vst3::kResultOk);
    EXPECT_EQ(made, nullptr);
    made = reinterpret_cast<void*>(1);
    EXPECT_NE(factory.createInstance(classId(), otherId, &made), vst3::kResultOk);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(vst3Module().symbol("VSTPluginMain"), nullptr);
}

TEST_F(Vst3ModuleChecks, OneStereoBusEachWayAndNothingElse) {
    vst3::IComponent& component = *vst3->component;
    EXPECT_EQ(component.getBusCount(vst3::kAudio, vst3::kInput), 1);
    EXPECT_EQ(component.getBusCount(vst3::kAudio, vst3::kOutput), 1);
    EXPECT_EQ(component.getBusCount(vst3::kEvent, vst3::kInput), 0);
    EXPECT_EQ(component.getBusCount(vst3::kEvent, vst3::kOutput), 0);
    for (const vst3::BusDirection direction : {vst3::kInput, vst3::kOutput}) {
        vst3::BusInfo bus{};
        ASSERT_EQ(component.getBusInfo(vst3::kAudio, direction, 0, bus), vst3::kResultOk);
        EXPECT_EQ(bus.channelCount, 2);
        EXPECT_EQ(bus.busType, vst3::kMain);
        EXPECT_NE(bus.flags & vst3::BusInfo::kDefaultActive, 0u);
        EXPECT_NE(component.getBusInfo(vst3::kAudio, direction, 1, bus), vst3::kResultOk);
        EXPECT_NE(component.getBusInfo(vst3::kEvent, direction, 0, bus), vst3::kResultOk);
    }

    struct Arrangement {
        const char* name;
        std::vector<vst3::SpeakerArrangement> inputs, outputs;
    };
    const vst3::SpeakerArrangement mono = 1u << 19;
    const vst3::SpeakerArrangement surround = 0x3F;
    const Arrangement refused[] = {
        {"mono in", {mono}, {vst3::kStereo}},
        {"mono out", {vst3::kStereo}, {mono}},
        {"5.1", {surround}, {surround}},
        {"a second input", {vst3::kStereo, vst3::kStereo}, {vst3::kStereo}},
        {"no buses", {}, {}}};
    for (const Arrangement& a : refused) {
        SCOPED_TRACE(a.name);
        std::vector<vst3::SpeakerArrangement> in = a.inputs, out = a.outputs;
        EXPECT_EQ(vst3->processor->setBusArrangements(in.data(), static_cast<int32_t>(in.size()),
                                                      out.data(), static_cast<int32_t>(out.size())),
                  vst3::kResultFalse);
        vst3::SpeakerArrangement offered = 0;
        ASSERT_EQ(vst3->processor->getBusArrangement(vst3::kInput, 0, offered), vst3::kResultOk);
        EXPECT_EQ(offered, vst3::kStereo);
        ASSERT_EQ(vst3->processor->getBusArrangement(vst3::kOutput, 0, offered), vst3::kResultOk);
        EXPECT_EQ(offered, vst3::kStereo);
    }
    vst3::SpeakerArrangement stereo[] = {vst3::kStereo, vst3::kStereo};
    EXPECT_EQ(vst3->processor->setBusArrangements(&stereo[0], 1, &stereo[1], 1), vst3::kResultTrue);
}

TEST_F(Vst3ModuleChecks, SetupLatencyTailAndSampleSize) {
    vst3::IAudioProcessor& processor = *vst3->processor;
    EXPECT_EQ(processor.canProcessSampleSize(vst3::kSample32), vst3::kResultTrue);
    EXPECT_EQ(processor.canProcessSampleSize(vst3::kSample64), vst3::kResultFalse);
    EXPECT_EQ(processor.getLatencySamples(), 0u);
    EXPECT_EQ(processor.getTailSamples(), static_cast<uint32_t>(vst2->tailSize()));
    struct Setup {
        vst3::ProcessSetup setup;
        bool accepted;
    };
    const Setup setups[] = {{{vst3::kRealtime, vst3::kSample32, 512, 48000.0}, true},
                            {{vst3::kRealtime, vst3::kSample64, 512, 48000.0}, false},
                            {{vst3::kRealtime, vst3::kSample32, 0, 48000.0}, false},
                            {{vst3::kRealtime, vst3::kSample32, 512, 0.0}, false},
                            {{vst3::kRealtime, vst3::kSample32, 512, std::nan("")}, false}};
    for (const Setup& s : setups) {
        vst3::ProcessSetup setup = s.setup;
        EXPECT_EQ(processor.setupProcessing(setup) == vst3::kResultOk, s.accepted);
    }
    ASSERT_TRUE(vst3->start(44100.0, 512));
    vst3::ProcessSetup whileOn{vst3::kRealtime, vst3::kSample32, 64, 96000.0};
    EXPECT_EQ(processor.setupProcessing(whileOn), vst3::kResultOk);
}

// A block without samples only hands over changes; a block without outputs writes nothing;
// 64-bit blocks are refused; silent output is flagged as such.
TEST_F(Vst3ModuleChecks, OddBlocksAndSilenceFlags) {
    ASSERT_TRUE(vst3->start(kRate, kBlock));
    std::vector<float> silence(kBlock, 0.0f), left(kBlock), right(kBlock);
    vst3->queueChange(3, 0.25);
    EXPECT_EQ(vst3->process(silence.data(), silence.data(), left.data(), right.data(), 0),
              vst3::kResultOk);
    EXPECT_FLOAT_EQ(static_cast<float>(vst3->controller->getParamNormalized(3)), 0.25f);

    vst3::ProcessData empty{};
    empty.symbolicSampleSize = vst3::kSample32;
    empty.numSamples = kBlock;
    EXPECT_EQ(vst3->processor->process(empty), vst3::kResultOk);
    empty.symbolicSampleSize = vst3::kSample64;
    EXPECT_EQ(vst3->processor->process(empty), vst3::kResultFalse);

    ASSERT_EQ(vst3->process(silence.data(), silence.data(), left.data(), right.data(), kBlock),
              vst3::kResultOk);
    EXPECT_EQ(vst3->lastSilenceFlags, 3u);
    const std::vector<float> tone = kravlon_test::sine(440.0, kRate, kBlock, 0.5f);
    ASSERT_EQ(vst3->process(tone.data(), silence.data(), left.data(), right.data(), kBlock),
              vst3::kResultOk);
    EXPECT_EQ(vst3->lastSilenceFlags & 1u, 0u);
}

// Blocks before the instance is switched on, which the interface does not allow, are answered
// as not initialized and are silent, set up or not; the changes they bring count. Switched on
// afterwards, the instance sounds as one that never had them.
TEST_F(Vst3ModuleChecks, BlocksBeforeSwitchingOnAreSilent) {
    const hostcore::StereoAudio input = testSignal(4 * kBlock);
    hostcore::StereoAudio out = input;
    const auto block = [&](vst3host::Vst3Instance& instance, int32_t b) {
        const std::size_t at = static_cast<std::size_t>(b) * kBlock;
        return instance.process(&input.left[at], &input.right[at], &out.left[at], &out.right[at],
                                kBlock);
    };
    vst3->queueChange(6, 0.8);
    EXPECT_EQ(vst3->process(nullptr, nullptr, nullptr, nullptr, 0), vst3::kNotInitialized);
    EXPECT_FLOAT_EQ(static_cast<float>(vst3->controller->getParamNormalized(6)), 0.8f);
    EXPECT_EQ(block(*vst3, 0), vst3::kNotInitialized);
    vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, kBlock, kRate};
    ASSERT_EQ(vst3->processor->setupProcessing(setup), vst3::kResultOk);
    EXPECT_EQ(block(*vst3, 1), vst3::kNotInitialized);
    EXPECT_EQ(vst3->lastSilenceFlags, 3u);
    for (std::size_t i = 0; i < 2 * kBlock; ++i) {
        ASSERT_EQ(out.left[i], 0.0f) << i;
        ASSERT_EQ(out.right[i], 0.0f) << i;
    }

    ASSERT_TRUE(vst3->start(kRate, kBlock));
    block(*vst3, 2);
    block(*vst3, 3);
    const std::vector<float> late(out.left.begin() + 2 * kBlock, out.left.end());
    auto fresh = makeVst3();
    fresh->queueChange(6, 0.8);
    ASSERT_TRUE(fresh->start(kRate, kBlock));
    block(*fresh, 2);
    block(*fresh, 3);
    EXPECT_TRUE(
        sameSamples(late, std::vector<float>(out.left.begin() + 2 * kBlock, out.left.end())));
}

// The host that set a program hears of the new values from the next block's output changes,
// never through restartComponent from inside its own call (a host may hold the lock that
// restartComponent takes while it sets the program).
TEST_F(Vst3ModuleChecks, ProgramValuesReachTheHostFromTheNextBlock) {
    ASSERT_TRUE(vst3->start(kRate, kBlock));
    std::vector<float> in(kBlock, 0.0f), left(kBlock), right(kBlock);
    vst2->setProgram(12);
    ASSERT_EQ(vst3->controller->setParamNormalized(kProgramChange, 12 / 31.0), vst3::kResultOk);
    EXPECT_TRUE(vst3->handler.restarts.empty());
    EXPECT_TRUE(vst3->handler.edits.empty());
    vst3->queueChange(kProgramChange, 12 / 31.0);
    vst3->process(in.data(), in.data(), left.data(), right.data(), kBlock);
    for (vst3::ParamID id = 0; id < kParameters; ++id) {
        vst3::ParamValue reported = -1.0;
        ASSERT_TRUE(vst3->outputChanges.lastValue(id, reported)) << id;
        EXPECT_FLOAT_EQ(static_cast<float>(reported), vst2->getParameter(static_cast<int32_t>(id)));
    }
    vst3->process(in.data(), in.data(), left.data(), right.data(), kBlock);
    EXPECT_EQ(vst3->outputChanges.count, 0) << "the values are reported once";

    // A program chosen by automation, on the audio thread, is reported the same way.
    vst3->queueChange(kProgramChange, 3 / 31.0);
    vst3->process(in.data(), in.data(), left.data(), right.data(), kBlock);
    // The program's values, beside the output's level if the program is heard in silence.
    int32_t programValues = 0;
    for (int32_t q = 0; q < vst3->outputChanges.count; ++q) {
        programValues += vst3->outputChanges.queues[q].id < kParameters ? 1 : 0;
    }
    EXPECT_EQ(programValues, kParameters);
    EXPECT_NEAR(vst3->controller->getParamNormalized(kProgramChange), 3 / 31.0, 1e-9);
    EXPECT_TRUE(vst3->handler.restarts.empty());
}

// The bypass parameter is the core's soft bypass: a fade to the exact dry input over 25 ms,
// then the input itself, and the effects back when it is switched off.
TEST_F(Vst3ModuleChecks, BypassFadesToTheExactDryInput) {
    constexpr int32_t kBlocks = 20;
    constexpr std::size_t kFadeSamples = 1103; // 25 ms at 44.1 kHz, the last one exactly dry
    const hostcore::StereoAudio input = testSignal(3 * kBlocks * kBlock);
    hostcore::StereoAudio out = input;
    const auto play = [&](int32_t firstBlock) {
        for (int32_t b = firstBlock; b < firstBlock + kBlocks; ++b) {
            const std::size_t at = static_cast<std::size_t>(b) * kBlock;
            vst3->process(&input.left[at], &input.right[at], &out.left[at], &out.right[at], kBlock);
        }
    };
    ASSERT_TRUE(vst3->start(kRate, kBlock));
    for (const Setting& setting : {Setting{2, 1.0}, Setting{6, 0.8}, Setting{13, 0.7}}) {
        vst3->queueChange(setting.id, setting.normalized);
    }
    play(0);
    vst3->queueChange(kBypass, 1.0);
    play(kBlocks);
    const std::size_t off = kBlocks * kBlock;
    EXPECT_NE(out.left[off + 10], input.left[off + 10]) << "a cut, not a fade";
    for (std::size_t i = off + kFadeSamples - 1; i < 2 * off; ++i) {
        ASSERT_EQ(out.left[i], input.left[i]) << "sample " << i;
        ASSERT_EQ(out.right[i], input.right[i]) << "sample " << i;
    }
    EXPECT_EQ(vst3->controller->getParamNormalized(kBypass), 1.0);
    vst3->controller->setParamNormalized(kBypass, 0.0);
    play(2 * kBlocks);
    EXPECT_NE(out.left.back(), input.left.back()) << "the effects did not come back";
}

TEST_F(Vst3ModuleChecks, InterfacesOfTheOneObject) {
    struct Query {
        vst3::Uid iid;
        bool offered;
    };
    const Query queries[] = {{vst3::kFUnknownIid, true},          {vst3::kIPluginBaseIid, true},
                             {vst3::kIComponentIid, true},        {vst3::kIAudioProcessorIid, true},
                             {vst3::kIEditControllerIid, true},   {vst3::kIUnitInfoIid, true},
                             {vst3::kIPluginFactoryIid, false},   {vst3::kIBStreamIid, false},
                             {vst3::kIComponentHandlerIid, false}};
    for (const Query& q : queries) {
        void* object = reinterpret_cast<void*>(1);
        const vst3::tresult result =
            vst3->component->queryInterface(reinterpret_cast<const char*>(q.iid.bytes), &object);
        EXPECT_EQ(result == vst3::kResultOk, q.offered);
        if (q.offered) {
            ASSERT_NE(object, nullptr);
            static_cast<vst3::FUnknown*>(object)->release();
        } else {
            EXPECT_EQ(object, nullptr);
        }
    }
    EXPECT_EQ(vst3->component->queryInterface(nullptr, nullptr), vst3::kInvalidArgument);
    vst3::TUID controllerId;
    EXPECT_NE(vst3->component->getControllerClassId(controllerId), vst3::kResultOk);
    // The editor's view exists exactly when its library lies beside the module
    // (editor_view_tests.cpp).
    vst3::IPlugView* view = vst3->controller->createView("editor");
    EXPECT_EQ(view != nullptr,
              std::filesystem::exists(std::filesystem::path(KRAVLON_VST3_PATH) / "Contents" /
                                      KRAVLON_VST3_ARCH / "kravlon-editor.so"));
    if (view != nullptr) {
        view->release();
    }
}

} // namespace

} // namespace kravlon_vst3_test
