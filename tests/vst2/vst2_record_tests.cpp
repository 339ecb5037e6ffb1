#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>

#include "framework/parameter_descriptor.h"
#include "tests/support/recording_plugin.h"
#include "tests/support/vst2_fake_host.h"
#include "vst2/record.h"
#include "vst2/vst2.h"
#include "vst2/vst2_instance.h"

namespace {

using plx_test::FakeHost;
using plx_test::RecordingPlugin;

int factoryCalls = 0;
bool makeSynth = false;

plx::Plugin* makeRecorder() {
    ++factoryCalls;
    plx::PluginInfo info = RecordingPlugin::testInfo();
    info.isSynth = makeSynth;
    auto* plugin = new RecordingPlugin(info);
    for (int i = 0; i < 3; ++i) {
        plx::ParamSpec descriptor;
        descriptor.defaultValue = 0.25f;
        plugin->addParameter(descriptor);
    }
    return plugin;
}

plx::Plugin* throwingFactory() {
    ++factoryCalls;
    throw std::runtime_error("construction failed");
}

plx::Plugin* nullFactory() {
    ++factoryCalls;
    return nullptr;
}

void destroy(vst2::AEffect* record) {
    delete static_cast<plx::Plugin*>(record->object);
    std::free(record);
}

class Vst2Record : public ::testing::Test {
protected:
    Vst2Record() {
        factoryCalls = 0;
        makeSynth = false;
    }

    FakeHost host;
};

TEST_F(Vst2Record, AHostAnsweringVersionZeroGetsNothing) {
    host.versionAnswer = 0;
    EXPECT_EQ(plx::createRecord(&FakeHost::callback, &makeRecorder), nullptr);
    EXPECT_EQ(host.versionRequests, 1);
    EXPECT_EQ(factoryCalls, 0);
}

TEST_F(Vst2Record, FailedConstructionGivesNull) {
    EXPECT_EQ(plx::createRecord(&FakeHost::callback, &throwingFactory), nullptr);
    EXPECT_EQ(plx::createRecord(&FakeHost::callback, &nullFactory), nullptr);
    EXPECT_EQ(plx::createRecord(&FakeHost::callback, nullptr), nullptr);
    EXPECT_EQ(factoryCalls, 2);
}

TEST_F(Vst2Record, AsksTheVersionWithoutARecord) {
    vst2::AEffect* record = plx::createRecord(&FakeHost::callback, &makeRecorder);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(host.versionRequests, 1);
    EXPECT_EQ(host.lastVersionRequest.record, nullptr);
    EXPECT_EQ(host.lastVersionRequest.index, 0);
    EXPECT_EQ(host.lastVersionRequest.value, 0);
    EXPECT_EQ(host.lastVersionRequest.ptr, nullptr);
    EXPECT_EQ(host.lastVersionRequest.opt, 0.0f);
    EXPECT_NE(record->object, nullptr);
    EXPECT_EQ(plx::instanceOf(*record).hostCallback, &FakeHost::callback);
    destroy(record);
}

TEST_F(Vst2Record, FieldsDescribeThePlugin) {
    struct FlagCase {
        bool synth;
        int32_t flags;
    };
    for (const FlagCase c : {FlagCase{false, 0x30}, FlagCase{true, 0x130}}) {
        makeSynth = c.synth;
        vst2::AEffect* record = plx::createRecord(nullptr, &makeRecorder);
        ASSERT_NE(record, nullptr);
        auto* plugin = static_cast<plx::Plugin*>(record->object);
        ASSERT_NE(plugin, nullptr);
        const plx::PluginInfo info = RecordingPlugin::testInfo();
        EXPECT_EQ(record->magic, 0x56737450);
        EXPECT_NE(record->dispatcher, nullptr);
        EXPECT_EQ(record->process, nullptr);
        EXPECT_NE(record->setParameter, nullptr);
        EXPECT_NE(record->getParameter, nullptr);
        EXPECT_EQ(record->numPrograms, plugin->programCount());
        EXPECT_EQ(record->numParams, 3);
        EXPECT_EQ(record->numInputs, info.numInputs);
        EXPECT_EQ(record->numOutputs, info.numOutputs);
        EXPECT_EQ(record->flags, c.flags);
        EXPECT_EQ(record->resvd1, 0);
        EXPECT_EQ(record->resvd2, 0);
        EXPECT_EQ(record->initialDelay, info.initialDelay);
        EXPECT_EQ(record->realQualities, 0);
        EXPECT_EQ(record->offQualities, 0);
        EXPECT_EQ(record->ioRatio, 1.0f);
        EXPECT_EQ(record->user, nullptr);
        EXPECT_EQ(record->uniqueID, info.uniqueId);
        EXPECT_EQ(record->version, info.version);
        EXPECT_NE(record->processReplacing, nullptr);
        EXPECT_EQ(record->processDoubleReplacing, nullptr);
        for (char byte : record->future) {
            EXPECT_EQ(byte, 0);
        }
        EXPECT_EQ(plx::instanceOf(*record).hostCallback, nullptr);
        destroy(record);
    }
}

TEST_F(Vst2Record, ParameterFunctionsReachTheObject) {
    vst2::AEffect* record = plx::createRecord(nullptr, &makeRecorder);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getParameter(record, 1), 0.25f);
    record->setParameter(record, 1, 1.5f);
    EXPECT_EQ(record->getParameter(record, 1), 1.0f);
    record->setParameter(record, 1, -0.2f);
    EXPECT_EQ(record->getParameter(record, 1), 0.0f);
    record->setParameter(record, -1, 0.7f);
    record->setParameter(record, 3, 0.7f);
    EXPECT_EQ(record->getParameter(record, -1), 0.0f);
    EXPECT_EQ(record->getParameter(record, 3), 0.0f);
    EXPECT_EQ(static_cast<RecordingPlugin*>(record->object)->changes.size(), 2u);
    destroy(record);
}

TEST_F(Vst2Record, ProcessNeedsFrames) {
    vst2::AEffect* record = plx::createRecord(nullptr, &makeRecorder);
    ASSERT_NE(record, nullptr);
    auto* plugin = static_cast<RecordingPlugin*>(record->object);
    float left[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float right[4] = {2.0f, 2.0f, 2.0f, 2.0f};
    float* inputs[2] = {left, right};
    float silentLeft[4] = {9.0f, 9.0f, 9.0f, 9.0f};
    float silentRight[4] = {9.0f, 9.0f, 9.0f, 9.0f};
    float* outputs[2] = {silentLeft, silentRight};
    for (int32_t frames : {0, -4}) {
        record->processReplacing(record, inputs, outputs, frames);
    }
    EXPECT_EQ(plugin->callCount, 0);
    EXPECT_EQ(silentLeft[3], 9.0f);
    record->processReplacing(record, inputs, outputs, 4);
    EXPECT_EQ(plugin->count(plx_test::Call::Process), 1);
    EXPECT_EQ(plugin->lastContext.sampleCount, 4);
    EXPECT_EQ(silentLeft[3], 0.0f);
    destroy(record);
}

TEST_F(Vst2Record, FunctionsWithoutAnObjectDoNothing) {
    vst2::AEffect* record = plx::createRecord(nullptr, &makeRecorder);
    ASSERT_NE(record, nullptr);
    auto* plugin = static_cast<RecordingPlugin*>(record->object);
    record->object = nullptr;
    float samples[4] = {9.0f, 9.0f, 9.0f, 9.0f};
    float* channels[2] = {samples, samples};
    record->setParameter(record, 0, 0.9f);
    EXPECT_EQ(record->getParameter(record, 0), 0.0f);
    record->processReplacing(record, channels, channels, 4);
    EXPECT_EQ(samples[0], 9.0f);
    EXPECT_EQ(plugin->callCount, 0);
    EXPECT_TRUE(plugin->changes.empty());
    EXPECT_EQ(plugin->getParameter(0), 0.25f);
    delete plugin;
    std::free(record);
}

} // namespace
