// The built kravlon.so as a host meets it: what VSTPluginMain returns, the parameter texts a
// host shows, and the record's parameter and process functions at their edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "host/vst2/plugin_instance.h"
#include "host/vst2/tool_host.h"
#include "tests/support/host_fixture.h"
#include "vst2/vst2.h"

namespace kravlon_test {
namespace {

using vsthost::PluginInstance;
using vsthost::TextReply;
using vsthost::ToolHost;

constexpr int32_t kParameterCount = 20;
constexpr int32_t kBadIndices[] = {-1, kParameterCount, std::numeric_limits<int32_t>::min(),
                                   std::numeric_limits<int32_t>::max()};

using EntryPointTest = HostFixture;

TEST_F(EntryPointTest, RecordDescribesTheProduct) {
    const vst2::AEffect& record = *plugin->effect();
    EXPECT_EQ(record.magic, 0x56737450);
    EXPECT_EQ(record.flags, 0x30);
    EXPECT_EQ(record.uniqueID, 0x5A71376B);
    EXPECT_EQ(record.version, 1500);
    EXPECT_EQ(record.initialDelay, 0);
    EXPECT_EQ(record.numInputs, 2);
    EXPECT_EQ(record.numOutputs, 2);
    EXPECT_EQ(record.numParams, kParameterCount);
    EXPECT_EQ(record.numPrograms, 32);
    EXPECT_EQ(record.ioRatio, 1.0f);
    EXPECT_NE(record.object, nullptr);
    EXPECT_NE(record.dispatcher, nullptr);
    EXPECT_NE(record.setParameter, nullptr);
    EXPECT_NE(record.getParameter, nullptr);
    EXPECT_NE(record.processReplacing, nullptr);
    EXPECT_EQ(record.processDoubleReplacing, nullptr);
    EXPECT_EQ(record.process, nullptr);
}

TEST_F(EntryPointTest, AsksTheHostVersionOnceBeforeTheRecordExists) {
    ASSERT_GE(host.loggedCount(), 1u);
    const vsthost::HostCall& first = host.loggedCall(0);
    EXPECT_EQ(first.opcode, vst2::audioMasterVersion);
    EXPECT_TRUE(first.effectWasNull);
    EXPECT_EQ(first.index, 0);
    EXPECT_EQ(first.value, 0);
    EXPECT_EQ(host.count(vst2::audioMasterVersion), 1);
}

TEST_F(EntryPointTest, VersionAnswerDecidesWhetherARecordIsReturned) {
    struct Case {
        intptr_t version;
        bool recordReturned;
    };
    const Case cases[] = {{0, false}, {1, true}, {2400, true}};
    for (const Case& c : cases) {
        ToolHost other;
        other.setVersionAnswer(c.version);
        const auto instance = makeInstance(&other);
        EXPECT_EQ(instance->valid(), c.recordReturned) << "version answer " << c.version;
        EXPECT_EQ(other.count(vst2::audioMasterVersion), 1) << "version answer " << c.version;
    }
}

TEST_F(EntryPointTest, NullCallbackStillGivesAWorkingRecord) {
    const auto instance = makeInstance(nullptr);
    ASSERT_TRUE(instance->valid());
    EXPECT_EQ(instance->effect()->magic, vst2::kEffectMagic);
    EXPECT_EQ(instance->effectName(), "Kravlon");
    instance->setParameter(3, 0.25f);
    EXPECT_EQ(instance->getParameter(3), 0.25f);

    // Without a callback there is no transport to ask for; the block still runs.
    instance->setSampleRate(48000.0f);
    instance->setBlockSize(64);
    instance->resume();
    std::vector<float> inLeft(64, 0.25f), inRight(64, -0.25f), outLeft(64), outRight(64);
    float* inputs[] = {inLeft.data(), inRight.data()};
    float* outputs[] = {outLeft.data(), outRight.data()};
    instance->processReplacing(inputs, outputs, 64);
    for (int i = 0; i < 64; ++i) {
        ASSERT_TRUE(std::isfinite(outLeft[i]) && std::isfinite(outRight[i])) << "sample " << i;
    }
}

struct ParameterText {
    const char* name;
    const char* label;
    const char* display;
};

TEST_F(EntryPointTest, ParameterTextsAtTheirDefaults) {
    const ParameterText expected[kParameterCount] = {
        {"Output", "dB", "0.0"},  {"Effect", "", "Soft Clip"}, {"Mode", "", "Single"},
        {"Mix", "%", "50"},       {"Soft Clip", "%", "0"},     {"Hard Clip", "%", "0"},
        {"Tube", "%", "0"},       {"Tape", "%", "0"},          {"Fuzz", "%", "0"},
        {"Fold", "%", "0"},       {"Rectify", "%", "0"},       {"Bitcrush", "%", "0"},
        {"Downsample", "%", "0"}, {"808 Purr", "%", "0"},      {"Crunch", "%", "0"},
        {"Destroy", "%", "0"},    {"Demon Vox", "%", "0"},     {"Stutter Drive", "%", "0"},
        {"Radio Fry", "%", "0"},  {"Blown Speaker", "%", "0"},
    };
    for (int32_t index = 0; index < kParameterCount; ++index) {
        EXPECT_EQ(plugin->parameterName(index), expected[index].name) << "parameter " << index;
        EXPECT_EQ(plugin->parameterLabel(index), expected[index].label) << "parameter " << index;
        EXPECT_EQ(plugin->parameterDisplay(index), expected[index].display)
            << "parameter " << index;
    }
}

TEST_F(EntryPointTest, DisplayTextsFollowTheNormalizedValue) {
    struct Case {
        int32_t index;
        float normalized;
        const char* display;
    };
    const Case cases[] = {
        {0, 0.0f, "-24.0"},
        {0, 1.0f, "12.0"},
        {0, 0.5f, "-6.0"},
        {0, 0.25f, "-15.0"},
        {1, 0.0f, "Soft Clip"},
        {1, 1.0f, "Blown Speaker"},
        {1, 0.5f, "Downsample"},
        {1, 0.03f, "Soft Clip"},
        {1, 0.034f, "Hard Clip"},
        {1, 3.0f / 15.0f, "Tape"},
        {1, 9.0f / 15.0f, "808 Purr"},
        {2, 1.0f, "Link"},
        {2, 0.5f, "Link"},
        {2, 0.49f, "Single"},
        {3, 0.0f, "0"},
        {3, 1.0f, "100"},
        {3, 0.333f, "33"},
        {19, 0.5f, "50"},
        // Percent texts are printed with "%.0f", which rounds an exact half to even.
        {4, 0.125f, "12"},
    };
    for (const Case& c : cases) {
        plugin->setParameter(c.index, c.normalized);
        EXPECT_EQ(plugin->parameterDisplay(c.index), c.display)
            << "parameter " << c.index << " at " << c.normalized;
    }
}

TEST_F(EntryPointTest, ParameterTextsStayWithinTheirLimit) {
    const int32_t opcodes[] = {vst2::effGetParamName, vst2::effGetParamLabel,
                               vst2::effGetParamDisplay};
    for (int32_t opcode : opcodes) {
        for (int32_t index = 0; index < kParameterCount; ++index) {
            const TextReply reply = plugin->textReply(opcode, index);
            EXPECT_LE(reply.bytesWritten(), 32u) << "opcode " << opcode << " index " << index;
            EXPECT_EQ(reply.bytes[reply.text().size()], '\0')
                << "opcode " << opcode << " index " << index;
        }
        for (int32_t index : kBadIndices) {
            const TextReply reply = plugin->textReply(opcode, index);
            EXPECT_EQ(reply.result, 0) << "opcode " << opcode << " index " << index;
            EXPECT_EQ(reply.bytesWritten(), 0u) << "opcode " << opcode << " index " << index;
        }
    }
}

TEST_F(EntryPointTest, SetParameterClampsIntoTheUnitRange) {
    struct Case {
        float given;
        float stored;
    };
    const Case cases[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.25f, 0.25f}, {1.0f, 1.0f},
                          {0.0f, 0.0f}, {1e30f, 1.0f}, {-1e30f, 0.0f}};
    const int32_t indices[] = {0, 1, 2, 3, 19};
    for (int32_t index : indices) {
        for (const Case& c : cases) {
            plugin->setParameter(index, c.given);
            EXPECT_EQ(plugin->getParameter(index), c.stored)
                << "parameter " << index << " given " << c.given;
        }
    }
}

TEST_F(EntryPointTest, IndicesOutOfRangeChangeNothingAndReadZero) {
    std::vector<float> before(kParameterCount);
    for (int32_t index = 0; index < kParameterCount; ++index) {
        before[index] = plugin->getParameter(index);
    }
    for (int32_t index : kBadIndices) {
        plugin->setParameter(index, 0.7f);
        EXPECT_EQ(plugin->getParameter(index), 0.0f) << "index " << index;
    }
    for (int32_t index = 0; index < kParameterCount; ++index) {
        EXPECT_EQ(plugin->getParameter(index), before[index]) << "parameter " << index;
    }
}

TEST_F(EntryPointTest, NonFiniteValuesAreIgnored) {
    const float values[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    for (int32_t index : {0, 1, 3}) {
        plugin->setParameter(index, 0.3f);
        for (float value : values) {
            plugin->setParameter(index, value);
            EXPECT_EQ(plugin->getParameter(index), 0.3f)
                << "parameter " << index << " given " << value;
        }
    }
}

TEST_F(EntryPointTest, ProcessWithoutFramesLeavesOutputsUntouched) {
    prepare(44100.0f, 64);
    constexpr float kPattern = -7.25f;
    std::vector<float> inLeft(64, 0.5f), inRight(64, 0.5f);
    float* inputs[] = {inLeft.data(), inRight.data()};
    for (int32_t frames : {0, -1, -64, std::numeric_limits<int32_t>::min()}) {
        std::vector<float> outLeft(64, kPattern), outRight(64, kPattern);
        float* outputs[] = {outLeft.data(), outRight.data()};
        host.clear();
        plugin->processReplacing(inputs, outputs, frames);
        EXPECT_EQ(outLeft, std::vector<float>(64, kPattern)) << frames << " frames";
        EXPECT_EQ(outRight, std::vector<float>(64, kPattern)) << frames << " frames";
        EXPECT_EQ(host.count(vst2::audioMasterGetTime), 0) << frames << " frames";
    }
}

TEST_F(EntryPointTest, EveryBlockAsksTheTransportThroughItsRecord) {
    prepare(44100.0f, 32);
    std::vector<float> inLeft(32, 0.0f), inRight(32, 0.0f), outLeft(32), outRight(32);
    float* inputs[] = {inLeft.data(), inRight.data()};
    float* outputs[] = {outLeft.data(), outRight.data()};
    host.clear();
    constexpr int kBlocks = 5000;
    for (int block = 0; block < kBlocks; ++block) {
        plugin->processReplacing(inputs, outputs, block % 2 == 0 ? 32 : 1);
    }
    EXPECT_EQ(host.count(vst2::audioMasterGetTime), kBlocks);
    // The log keeps its first entries once full and goes on counting.
    EXPECT_EQ(host.callCount(), static_cast<std::size_t>(kBlocks));
    ASSERT_EQ(host.loggedCount(), ToolHost::kLogCapacity);
    for (std::size_t i = 0; i < host.loggedCount(); ++i) {
        const vsthost::HostCall& call = host.loggedCall(i);
        ASSERT_EQ(call.opcode, vst2::audioMasterGetTime) << "call " << i;
        ASSERT_FALSE(call.effectWasNull) << "call " << i;
        ASSERT_EQ(call.value, 0x3E00) << "call " << i;
    }
}

TEST_F(EntryPointTest, ClosedInstanceIsNeverTouchedAgain) {
    plugin->close();
    EXPECT_FALSE(plugin->valid());
    EXPECT_EQ(plugin->dispatch(vst2::effGetVendorVersion), 0);
    EXPECT_EQ(plugin->getParameter(0), 0.0f);
    EXPECT_EQ(plugin->effectName(), "");
    plugin->close();
}

} // namespace
} // namespace kravlon_test
