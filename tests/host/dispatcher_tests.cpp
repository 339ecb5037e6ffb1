// The dispatcher as a host meets it: answers, texts and their limits, pins, parameter
// properties, typed values and the preparation opcodes, through the built module.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/vst2/plugin_instance.h"
#include "tests/support/dialogue_test_plugin.h"
#include "tests/support/host_fixture.h"
#include "vst2/record.h"
#include "vst2/vst2.h"

namespace kravlon_test {
namespace {

using dialogue_test::Change;
using dialogue_test::DialoguePlugin;
using dialogue_test::kBypass;
using dialogue_test::kGain;
using dialogue_test::kLongName;
using dialogue_test::kLongVendor;
using dialogue_test::kShape;
using dialogue_test::kSteps;

using DispatcherAnswers = HostFixture;
using DispatcherPins = HostFixture;
using DispatcherParameterProperties = HostFixture;
using DispatcherTypedValues = HostFixture;
using DispatcherTexts = HostFixture;

constexpr unsigned char kGuard = 0xAB;

struct Answer {
    int32_t opcode;
    intptr_t value;
    intptr_t expected;
};

TEST_F(DispatcherAnswers, PlainOpcodesAnswerAndChangeNothing) {
    ASSERT_NE(plugin->effect(), nullptr);
    const std::vector<uint8_t> before = plugin->getChunk();
    const Answer answers[] = {
        {vst2::effGetVstVersion, 0, 2400},
        {vst2::effGetVendorVersion, 0, 1500},
        {vst2::effGetPlugCategory, 0, 1},
        {vst2::effSetProcessPrecision, 0, 1},
        {vst2::effSetProcessPrecision, 1, 0},
        {vst2::effGetNumMidiInputChannels, 0, 0},
        {vst2::effGetNumMidiOutputChannels, 0, 0},
        {vst2::effOpen, 0, 0},
        {vst2::effSetBypass, 1, 0},
        {vst2::effSetSpeakerArrangement, 0, 0},
        {50, 0, 0},
        {vst2::effStartProcess, 0, 0},
        {vst2::effStopProcess, 0, 0},
        {vst2::effEditOpen, 0, 0},
        {9, 0, 0},
        {-1, 0, 0},
        {80, 0, 0},
        {1000, 0, 0},
    };
    for (const Answer& answer : answers) {
        EXPECT_EQ(plugin->dispatch(answer.opcode, 0, answer.value), answer.expected)
            << "opcode " << answer.opcode << " value " << answer.value;
    }

    char renamed[] = "Renamed";
    EXPECT_EQ(plugin->dispatch(vst2::effSetProgramName, 0, 0, renamed), 0);
    EXPECT_EQ(plugin->currentProgramName(), "Init");
    void* rect = nullptr;
    EXPECT_EQ(plugin->dispatch(vst2::effEditGetRect, 0, 0, &rect), 0);
    EXPECT_EQ(rect, nullptr);
    EXPECT_EQ(plugin->getChunk(), before);
}

TEST_F(DispatcherAnswers, RecordWithoutObjectAnswersZero) {
    ASSERT_NE(plugin->effect(), nullptr);
    vst2::AEffect orphan = *plugin->effect();
    orphan.object = nullptr;
    char text[64] = "untouched";
    for (int32_t opcode : {vst2::effGetVstVersion, vst2::effGetEffectName, vst2::effCanDo,
                           vst2::effGetVendorVersion, vst2::effClose}) {
        EXPECT_EQ(orphan.dispatcher(&orphan, opcode, 0, 0, text, 0.0f), 0) << opcode;
    }
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(plugin->effect()->dispatcher(nullptr, vst2::effGetVstVersion, 0, 0, nullptr, 0.0f),
              0);
}

// Each instance reports 0.2 s at 44100, the rate of an unprepared instance: another
// instance's preparation does not change it, nor does its own.
TEST_F(DispatcherAnswers, TailIsThatOfAFreshInstanceWhateverTheRates) {
    struct Case {
        float rate;
        bool mainsOn;
    };
    const Case cases[] = {
        {48000.0f, true},  {44100.0f, true}, {32000.0f, true},
        {96000.0f, false}, {1000.0f, true},  {384000.0f, true},
    };
    EXPECT_EQ(plugin->tailSize(), 8820);
    for (const Case& c : cases) {
        {
            const auto preparing = makeInstance(&host);
            preparing->setSampleRate(c.rate);
            if (c.mainsOn) {
                preparing->resume();
            } else {
                preparing->suspend();
            }
            EXPECT_EQ(preparing->tailSize(), 8820) << c.rate << (c.mainsOn ? " on" : " off");
        }
        const auto next = makeInstance(&host);
        EXPECT_EQ(next->tailSize(), 8820) << c.rate << (c.mainsOn ? " on" : " off");
    }
    plugin->setSampleRate(96000.0f);
    plugin->resume();
    EXPECT_EQ(plugin->tailSize(), 8820);
}

TEST_F(DispatcherAnswers, CapabilitiesAreExact) {
    struct Case {
        const char* capability;
        intptr_t expected;
    };
    const Case cases[] = {
        {"receiveVstTimeInfo", 1},
        {"bypass", -1},
        {"offline", -1},
        {"receiveVstEvents", -1},
        {"receiveVstMidiEvent", -1},
        {"sendVstEvents", -1},
        {"sendVstMidiEvent", -1},
        {"ReceiveVstTimeInfo", 0},
        {"receiveVstTimeInfo ", 0},
        {"", 0},
        {"plugAsChannelInsert", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plugin->canDo(c.capability), c.expected) << '"' << c.capability << '"';
    }
    EXPECT_EQ(plugin->dispatch(vst2::effCanDo), 0);
}

TEST_F(DispatcherAnswers, EventsAreAcceptedAndAutomationIsReported) {
    vst2::VstEvents none = {};
    EXPECT_EQ(plugin->dispatch(vst2::effProcessEvents, 0, 0, &none), 1);
    EXPECT_EQ(plugin->dispatch(vst2::effProcessEvents), 1);
    const std::pair<int32_t, intptr_t> automatable[] = {{0, 1}, {19, 1}, {20, 0}, {-1, 0}};
    for (const auto& [index, expected] : automatable) {
        EXPECT_EQ(plugin->dispatch(vst2::effCanBeAutomated, index), expected) << index;
    }
}

struct PinCase {
    int32_t opcode;
    int32_t index;
    intptr_t result;
    const char* label;
    const char* shortLabel;
    int32_t flags;
};

TEST_F(DispatcherPins, LabelsAndStereoPairs) {
    const PinCase cases[] = {
        {vst2::effGetInputProperties, 0, 1, "In 1", "In1", 3},
        {vst2::effGetInputProperties, 1, 1, "In 2", "In2", 1},
        {vst2::effGetInputProperties, 2, 0, nullptr, nullptr, 0},
        {vst2::effGetInputProperties, -1, 0, nullptr, nullptr, 0},
        {vst2::effGetOutputProperties, 0, 1, "Out 1", "Out1", 3},
        {vst2::effGetOutputProperties, 1, 1, "Out 2", "Out2", 1},
        {vst2::effGetOutputProperties, 2, 0, nullptr, nullptr, 0},
    };
    for (const PinCase& c : cases) {
        vst2::VstPinProperties pin;
        std::memset(&pin, kGuard, sizeof(pin));
        EXPECT_EQ(plugin->dispatch(c.opcode, c.index, 0, &pin), c.result) << c.index;
        if (c.result == 0) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(&pin);
            for (std::size_t i = 0; i < sizeof(pin); ++i) {
                ASSERT_EQ(bytes[i], kGuard) << "written at byte " << i;
            }
            continue;
        }
        EXPECT_STREQ(pin.label, c.label);
        EXPECT_STREQ(pin.shortLabel, c.shortLabel);
        EXPECT_EQ(pin.flags, c.flags);
        EXPECT_EQ(pin.arrangementType, 0);
        EXPECT_EQ(pin.label[63], 0);
        EXPECT_EQ(pin.future[0], 0);
    }
    EXPECT_EQ(plugin->dispatch(vst2::effGetInputProperties, 0, 0, nullptr), 0);
}

TEST_F(DispatcherParameterProperties, KindsGiveFlagsAndNormalizedSteps) {
    // No parameter claims an integer range: hosts would take it as the control range and send
    // values beyond 0..1. Stepped parameters give one entry's distance in 0..1 instead.
    struct Case {
        int32_t index;
        const char* label;
        const char* shortLabel;
        int32_t flags;
        float step;
    };
    const Case cases[] = {
        {kOutput, "Output", "Output", 0, 0.0f},
        {kEffect, "Effect", "Effect", vst2::kVstParameterUsesFloatStep, 1.0f / 15.0f},
        {kMode, "Mode", "Mode", vst2::kVstParameterUsesFloatStep, 1.0f},
        {kMix, "Mix", "Mix", 0, 0.0f},
        {kFirstAmount + 13, "Stutter Drive", "Stutter", 0, 0.0f},
        {kFirstAmount + 15, "Blown Speaker", "Blown S", 0, 0.0f},
    };
    for (const Case& c : cases) {
        vst2::VstParameterProperties properties;
        std::memset(&properties, kGuard, sizeof(properties));
        ASSERT_EQ(plugin->dispatch(vst2::effGetParameterProperties, c.index, 0, &properties), 1);
        EXPECT_STREQ(properties.label, c.label);
        EXPECT_STREQ(properties.shortLabel, c.shortLabel);
        EXPECT_EQ(properties.flags, c.flags) << c.label;
        EXPECT_EQ(properties.stepFloat, c.step) << c.label;
        EXPECT_EQ(properties.smallStepFloat, c.step) << c.label;
        EXPECT_EQ(properties.largeStepFloat, c.step) << c.label;
        EXPECT_EQ(properties.minInteger, 0) << c.label;
        EXPECT_EQ(properties.maxInteger, 0) << c.label;
        EXPECT_EQ(properties.stepInteger, 0) << c.label;
        EXPECT_EQ(properties.largeStepInteger, 0) << c.label;
        EXPECT_EQ(properties.displayIndex, 0);
        EXPECT_EQ(properties.category, 0);
        EXPECT_EQ(properties.categoryLabel[0], 0);
    }
    for (int32_t index : {-1, kParamCount}) {
        vst2::VstParameterProperties properties;
        std::memset(&properties, kGuard, sizeof(properties));
        EXPECT_EQ(plugin->dispatch(vst2::effGetParameterProperties, index, 0, &properties), 0);
        EXPECT_EQ(static_cast<unsigned char>(properties.label[0]), kGuard);
    }
    EXPECT_EQ(plugin->dispatch(vst2::effGetParameterProperties, kEffect, 0, nullptr), 0);
}

TEST_F(DispatcherTypedValues, TextSetsAParameterOnlyWhenItMeansOne) {
    struct Case {
        int32_t index;
        const char* text;
        intptr_t result;
        float normalizedAfter; // NaN: unchanged
    };
    const float unchanged = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {kEffect, "Tape", 1, 3.0f / 15.0f}, {kEffect, "Blown Speaker", 1, 1.0f},
        {kEffect, "tape", 0, unchanged},    {kEffect, "3", 0, unchanged},
        {kEffect, "Tape ", 0, unchanged},   {kEffect, "", 0, unchanged},
        {kMode, "Link", 1, 1.0f},           {kOutput, "-6", 1, 0.5f},
        {kOutput, "-6 dB", 1, 0.5f},        {kOutput, "  12", 1, 1.0f},
        {kOutput, "40", 1, 1.0f},           {kOutput, "abc", 0, unchanged},
        {kOutput, "", 0, unchanged},        {kOutput, "nan", 0, unchanged},
        {kOutput, "inf", 0, unchanged},     {kOutput, "-inf", 0, unchanged},
        {kOutput, "1e999", 0, unchanged},   {kOutput, "1e39", 0, unchanged},
        {kMix, "75 %", 1, 0.75f},           {kFirstAmount, "Tape", 0, unchanged},
        {kParamCount, "1", 0, unchanged},   {-1, "1", 0, unchanged},
    };
    for (const Case& c : cases) {
        const auto fresh = makeInstance(&host);
        const std::vector<float> before = parameters(*fresh);
        EXPECT_EQ(fresh->string2parameter(c.index, c.text), c.result)
            << c.index << " \"" << c.text << '"';
        std::vector<float> expected = before;
        if (!std::isnan(c.normalizedAfter)) {
            expected[static_cast<std::size_t>(c.index)] = c.normalizedAfter;
        }
        EXPECT_EQ(parameters(*fresh), expected) << c.index << " \"" << c.text << '"';
    }
    EXPECT_EQ(plugin->dispatch(vst2::effString2Parameter, kOutput, 0, nullptr), 0);
}

// Every text arrives terminated, within its limit, and nothing past the terminator is touched.
TEST_F(DispatcherTexts, TextsAreTerminatedWithinTheirLimits) {
    struct Case {
        int32_t opcode;
        int32_t index;
        std::size_t limit;
        const char* expected; // null: nothing may be written
    };
    const Case cases[] = {
        {vst2::effGetParamName, kOutput, 31, "Output"},
        {vst2::effGetParamName, kFirstAmount + 9, 31, "808 Purr"},
        {vst2::effGetParamLabel, kOutput, 31, "dB"},
        {vst2::effGetParamLabel, kEffect, 31, ""},
        {vst2::effGetParamLabel, kMix, 31, "%"},
        {vst2::effGetParamDisplay, kOutput, 31, "0.0"},
        {vst2::effGetParamDisplay, kEffect, 31, "Soft Clip"},
        {vst2::effGetParamDisplay, kMode, 31, "Single"},
        {vst2::effGetParamDisplay, kMix, 31, "50"},
        {vst2::effGetParamDisplay, kFirstAmount + 15, 31, "0"},
        {vst2::effGetParamName, kParamCount, 31, nullptr},
        {vst2::effGetParamLabel, -1, 31, nullptr},
        {vst2::effGetParamDisplay, kParamCount, 31, nullptr},
        {vst2::effGetEffectName, 0, 32, "Kravlon"},
        {vst2::effGetVendorString, 0, 64, "MORVANTIK"},
        {vst2::effGetProductString, 0, 64, "Kravlon"},
        {vst2::effGetProgramName, 0, 24, "Init"},
        {vst2::effGetProgramNameIndexed, 30, 24, "Glitch Riot"},
        {vst2::effGetProgramNameIndexed, 32, 24, nullptr},
    };
    for (const Case& c : cases) {
        unsigned char buffer[128];
        std::memset(buffer, kGuard, sizeof(buffer));
        plugin->dispatch(c.opcode, c.index, 0, buffer);
        if (c.expected == nullptr) {
            EXPECT_EQ(buffer[0], kGuard) << c.opcode << " " << c.index;
            continue;
        }
        const std::size_t length = std::strlen(c.expected);
        ASSERT_LE(length, c.limit);
        EXPECT_EQ(std::memcmp(buffer, c.expected, length + 1), 0) << c.opcode << " " << c.index;
        for (std::size_t i = length + 1; i < sizeof(buffer); ++i) {
            ASSERT_EQ(buffer[i], kGuard) << c.opcode << " wrote byte " << i;
        }
    }
}

TEST_F(DispatcherTexts, DisplayFollowsTheStoredValue) {
    struct Case {
        int32_t index;
        float normalized;
        const char* display;
    };
    const Case cases[] = {
        {kOutput, 0.0f, "-24.0"},
        {kOutput, 1.0f, "12.0"},
        {kOutput, 0.5f, "-6.0"},
        {kEffect, 0.5f, "Downsample"},
        {kEffect, 1.0f, "Blown Speaker"},
        {kMode, 0.49f, "Single"},
        {kMode, 0.5f, "Link"},
        {kMix, 0.333f, "33"},
    };
    for (const Case& c : cases) {
        plugin->setParameter(c.index, c.normalized);
        EXPECT_EQ(plugin->parameterDisplay(c.index), c.display)
            << c.index << " at " << c.normalized;
    }
}

// The same dispatcher driving a framework product whose texts exceed every host limit, and
// whose preparation calls are logged.
class DispatcherOfTestProduct : public ::testing::Test {
protected:
    void SetUp() override {
        record = plx::createRecord(nullptr,
                                   [] { return static_cast<plx::Plugin*>(new DialoguePlugin()); });
        ASSERT_NE(record, nullptr);
        plugin = static_cast<DialoguePlugin*>(record->object);
    }
    void TearDown() override { record->dispatcher(record, vst2::effClose, 0, 0, nullptr, 0.0f); }
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f) {
        return record->dispatcher(record, opcode, index, value, ptr, opt);
    }

    vst2::AEffect* record = nullptr;
    DialoguePlugin* plugin = nullptr;
};

TEST_F(DispatcherOfTestProduct, LongTextsAreCutToTheirLimits) {
    record->setParameter(record, kShape, 1.0f);
    const std::string gainName = "Gain Of The Whole Signal Path, In Decibels";
    struct Case {
        int32_t opcode;
        int32_t index;
        std::string expected;
    };
    const Case cases[] = {
        {vst2::effGetEffectName, 0, std::string(kLongName).substr(0, 32)},
        {vst2::effGetProductString, 0, kLongName},
        {vst2::effGetVendorString, 0, std::string(kLongVendor).substr(0, 64)},
        {vst2::effGetParamName, kGain, gainName.substr(0, 31)},
        {vst2::effGetParamLabel, kGain,
         std::string("decibels relative to the unity level").substr(0, 31)},
        {vst2::effGetParamDisplay, kShape,
         std::string("A Shape Whose Name Is Far Too Long To Show").substr(0, 31)},
    };
    for (const Case& c : cases) {
        unsigned char buffer[128];
        std::memset(buffer, kGuard, sizeof(buffer));
        dispatch(c.opcode, c.index, 0, buffer);
        EXPECT_EQ(std::memcmp(buffer, c.expected.c_str(), c.expected.size() + 1), 0)
            << c.opcode << ": " << reinterpret_cast<const char*>(buffer);
        for (std::size_t i = c.expected.size() + 1; i < sizeof(buffer); ++i) {
            ASSERT_EQ(buffer[i], kGuard) << c.opcode << " wrote byte " << i;
        }
    }

    vst2::VstParameterProperties properties;
    std::memset(&properties, kGuard, sizeof(properties));
    ASSERT_EQ(dispatch(vst2::effGetParameterProperties, kGain, 0, &properties), 1);
    EXPECT_EQ(properties.label, gainName);
    EXPECT_STREQ(properties.shortLabel, "Gain Of");
}

TEST_F(DispatcherOfTestProduct, PropertiesOfIntegerAndToggle) {
    struct Case {
        int32_t index;
        int32_t flags;
        float step;
    };
    const Case cases[] = {
        // One unit of the range -2.7..10.9 in the normalized range.
        {kSteps, vst2::kVstParameterUsesFloatStep, 1.0f / (10.9f + 2.7f)},
        {kBypass, vst2::kVstParameterIsSwitch, 0.0f},
        {kShape, vst2::kVstParameterUsesFloatStep, 0.5f},
    };
    for (const Case& c : cases) {
        vst2::VstParameterProperties properties;
        ASSERT_EQ(dispatch(vst2::effGetParameterProperties, c.index, 0, &properties), 1);
        EXPECT_EQ(properties.flags, c.flags) << c.index;
        EXPECT_EQ(properties.stepFloat, c.step) << c.index;
        EXPECT_EQ(properties.minInteger, 0) << c.index;
        EXPECT_EQ(properties.maxInteger, 0) << c.index;
    }
}

TEST_F(DispatcherOfTestProduct, RangesWithoutUsableStepsReportNoSteps) {
    // A range that is not finite, narrower than one step or empty gives no step a host could
    // divide by; a huge one gives a tiny but finite step.
    plx::ParamSpec& steps = plugin->params[static_cast<std::size_t>(kSteps)];
    struct Case {
        float minValue;
        float maxValue;
        int32_t flags;
        float step;
    };
    const Case cases[] = {
        {-1e20f, 3e9f, vst2::kVstParameterUsesFloatStep, 1.0f / 1e20f},
        {std::nanf(""), -2.9f, 0, 0.0f},
        {-std::numeric_limits<float>::infinity(), 3.0f, 0, 0.0f},
        {4.0f, 4.5f, 0, 0.0f},
        {10.0f, -2.0f, vst2::kVstParameterUsesFloatStep, 1.0f / 12.0f},
    };
    for (const Case& c : cases) {
        steps.minValue = c.minValue;
        steps.maxValue = c.maxValue;
        vst2::VstParameterProperties properties;
        ASSERT_EQ(dispatch(vst2::effGetParameterProperties, kSteps, 0, &properties), 1);
        EXPECT_EQ(properties.flags, c.flags) << c.minValue << ".." << c.maxValue;
        EXPECT_EQ(properties.stepFloat, c.step) << c.minValue << ".." << c.maxValue;
    }
}

TEST_F(DispatcherOfTestProduct, TypedValuesReportTheReadBackPlain) {
    struct Case {
        int32_t index;
        const char* text;
        Change reported;
    };
    const Case cases[] = {
        {kSteps, "4.6", {kSteps, 5.0f}},
        {kBypass, "0.7", {kBypass, 1.0f}},
        {kShape, "Square", {kShape, 1.0f}},
        {kGain, "-30 dB", {kGain, -24.0f}},
    };
    for (const Case& c : cases) {
        plugin->changes.clear();
        EXPECT_EQ(dispatch(vst2::effString2Parameter, c.index, 0, const_cast<char*>(c.text)), 1);
        EXPECT_EQ(plugin->changes, std::vector<Change>{c.reported}) << c.text;
    }
}

// Rate and block size are only recorded; the first resume prepares with them, later ones reset.
TEST_F(DispatcherOfTestProduct, PreparationWaitsForResume) {
    const intptr_t blockSize =
        sizeof(intptr_t) == 8 ? static_cast<intptr_t>((int64_t{1} << 32) + 64) : 64;
    plugin->markPrepared();
    EXPECT_EQ(dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f), 0);
    EXPECT_FALSE(plugin->isPrepared());
    plugin->markPrepared();
    EXPECT_EQ(dispatch(vst2::effSetBlockSize, 0, blockSize), 0);
    EXPECT_FALSE(plugin->isPrepared());
    EXPECT_EQ(plugin->sampleRate(), 48000.0);
    EXPECT_EQ(plugin->maxBlockSize(), 64);
    EXPECT_EQ(plugin->prepareCount, 0);

    struct Step {
        intptr_t mains;
        int32_t prepares;
        int32_t resets;
    };
    const Step steps[] = {{0, 0, 0}, {1, 1, 1}, {1, 1, 2}, {0, 1, 2}};
    for (const Step& step : steps) {
        EXPECT_EQ(dispatch(vst2::effMainsChanged, 0, step.mains), 0);
        EXPECT_EQ(plugin->prepareCount, step.prepares);
        EXPECT_EQ(plugin->resetCount, step.resets);
    }
    EXPECT_EQ(plugin->preparedRate, 48000.0);
    EXPECT_EQ(plugin->preparedBlockSize, 64);
    EXPECT_TRUE(plugin->isPrepared());
}

} // namespace
} // namespace kravlon_test
