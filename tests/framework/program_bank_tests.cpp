// The program bank from the framework's side: what selection writes and notifies, the reset
// request, programs shorter or longer than the parameter list, the empty bank, and names as
// the dispatcher hands them to a host.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/dialogue_test_plugin.h"
#include "vst2/record.h"
#include "vst2/vst2.h"

namespace dialogue_test {
namespace {

TEST(FrameworkProgramBank, SelectionWritesNotifiesInOrderThenRequestsAReset) {
    DialoguePlugin plugin;
    plugin.addProgram("Full", {-6.0f, 1.4f, 1.0f, 4.0f, 0.25f});
    plugin.addProgram("Clamped", {30.0f, 7.0f, 0.2f, -50.0f, 2.0f});
    struct Case {
        int32_t number;
        std::vector<float> cells;
        std::vector<Change> changes;
    };
    const Case cases[] = {
        {0,
         {0.5f, 0.7f, 1.0f, (4.0f - -2.7f) / (10.9f - -2.7f), 0.25f},
         {{kGain, -6.0f}, {kShape, 1.0f}, {kBypass, 1.0f}, {kSteps, 4.0f}, {kLongId, 0.25f}}},
        {1,
         {1.0f, 1.0f, 0.0f, 0.0f, 1.0f},
         {{kGain, 12.0f}, {kShape, 2.0f}, {kBypass, 0.0f}, {kSteps, -3.0f}, {kLongId, 1.0f}}},
    };
    for (const Case& c : cases) {
        plugin.changes.clear();
        plugin.setProgram(c.number);
        EXPECT_EQ(plugin.currentProgram, c.number);
        EXPECT_EQ(plugin.cells(), c.cells) << c.number;
        EXPECT_EQ(plugin.changes, c.changes) << c.number;
        EXPECT_TRUE(plugin.takeResetRequest()) << c.number;
    }
    plugin.changes.clear();
    plugin.setProgram(1);
    EXPECT_EQ(plugin.changes.size(), 5u);
    EXPECT_TRUE(plugin.takeResetRequest());
}

TEST(FrameworkProgramBank, ShortProgramsLeaveTheRestAndLongOnesStopAtTheLastParameter) {
    DialoguePlugin plugin;
    plugin.addProgram("Short", {-12.0f, 2.0f});
    plugin.addProgram("Long", {0.0f, 0.0f, 1.0f, 10.0f, 0.5f, 99.0f, 1.0f});
    plugin.addProgram("Empty", {});
    plugin.setParameter(kBypass, 1.0f);
    plugin.setParameter(kLongId, 0.75f);
    plugin.changes.clear();

    std::vector<float> expected = plugin.cells();
    plugin.setProgram(0);
    expected[kGain] = 12.0f / 36.0f;
    expected[kShape] = 1.0f;
    EXPECT_EQ(plugin.cells(), expected);
    EXPECT_EQ(plugin.changes, (std::vector<Change>{{kGain, -12.0f}, {kShape, 2.0f}}));

    plugin.changes.clear();
    plugin.setProgram(1);
    EXPECT_EQ(plugin.changes.size(), static_cast<std::size_t>(kTestParamCount));
    EXPECT_EQ(plugin.getParameter(kLongId), 0.5f);

    plugin.changes.clear();
    plugin.takeResetRequest();
    const std::vector<float> beforeEmpty = plugin.cells();
    plugin.setProgram(2);
    EXPECT_EQ(plugin.cells(), beforeEmpty);
    EXPECT_TRUE(plugin.changes.empty());
    EXPECT_EQ(plugin.currentProgram, 2);
    EXPECT_TRUE(plugin.resetPending());
}

TEST(FrameworkProgramBank, NumbersOutsideTheBankChangeNothing) {
    DialoguePlugin emptyBank;
    DialoguePlugin twoPrograms;
    twoPrograms.addProgram("One", {0.0f});
    twoPrograms.addProgram("Two", {12.0f});
    twoPrograms.setProgram(1);
    twoPrograms.takeResetRequest();
    twoPrograms.changes.clear();
    struct Case {
        DialoguePlugin* plugin;
        int32_t number;
        int32_t current;
    };
    const Case cases[] = {{&emptyBank, 0, 0},   {&emptyBank, 1, 0},    {&emptyBank, -1, 0},
                          {&twoPrograms, 2, 1}, {&twoPrograms, -1, 1}, {&twoPrograms, 1000, 1}};
    for (const Case& c : cases) {
        const std::vector<float> before = c.plugin->cells();
        c.plugin->setProgram(c.number);
        EXPECT_EQ(c.plugin->currentProgram, c.current) << c.number;
        EXPECT_EQ(c.plugin->cells(), before) << c.number;
        EXPECT_TRUE(c.plugin->changes.empty()) << c.number;
        EXPECT_FALSE(c.plugin->resetPending()) << c.number;
    }
}

TEST(FrameworkProgramBank, NamesAndCounts) {
    DialoguePlugin emptyBank;
    EXPECT_EQ(emptyBank.programCount(), 1);
    EXPECT_STREQ(emptyBank.programName(0), "Default");
    EXPECT_EQ(emptyBank.programName(1), nullptr);
    EXPECT_EQ(emptyBank.programName(-1), nullptr);
    EXPECT_STREQ(emptyBank.currentProgramName(), "Default");

    DialoguePlugin bank;
    bank.addProgram("First", {});
    bank.addProgram(nullptr, {});
    EXPECT_EQ(bank.programCount(), 2);
    EXPECT_STREQ(bank.programName(0), "First");
    EXPECT_STREQ(bank.programName(1), "");
    EXPECT_EQ(bank.programName(2), nullptr);
    EXPECT_STREQ(bank.currentProgramName(), "First");
    bank.currentProgram = 5;
    EXPECT_STREQ(bank.currentProgramName(), "");
    bank.currentProgram = -1;
    EXPECT_STREQ(bank.currentProgramName(), "");
}

// Program opcodes through the record: names cut to 24 characters, failures unwritten.
class ProgramOpcodes : public ::testing::Test {
protected:
    static plx::Plugin* makeWithPrograms() {
        auto* plugin = new DialoguePlugin();
        plugin->addProgram("A Program Name Longer Than Twenty-Four", {6.0f});
        plugin->addProgram("Short", {-6.0f});
        return plugin;
    }
    static plx::Plugin* makeEmpty() { return new DialoguePlugin(); }

    struct Opened {
        explicit Opened(plx::PluginFactory factory) : record(plx::createRecord(nullptr, factory)) {}
        ~Opened() { record->dispatcher(record, vst2::effClose, 0, 0, nullptr, 0.0f); }
        intptr_t dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr) {
            return record->dispatcher(record, opcode, index, value, ptr, 0.0f);
        }
        vst2::AEffect* record;
    };
};

TEST_F(ProgramOpcodes, NamesReachTheHostWithinTwentyFourCharacters) {
    Opened withPrograms(&makeWithPrograms);
    Opened empty(&makeEmpty);
    struct Case {
        Opened* opened;
        int32_t opcode;
        int32_t index;
        intptr_t result;
        const char* written; // null: nothing written
    };
    const Case cases[] = {
        {&withPrograms, vst2::effGetProgramName, 0, 0, "A Program Name Longer Th"},
        {&withPrograms, vst2::effGetProgramNameIndexed, 0, 1, "A Program Name Longer Th"},
        {&withPrograms, vst2::effGetProgramNameIndexed, 1, 1, "Short"},
        {&withPrograms, vst2::effGetProgramNameIndexed, 2, 0, nullptr},
        {&withPrograms, vst2::effGetProgramNameIndexed, -1, 0, nullptr},
        {&empty, vst2::effGetProgramName, 0, 0, "Default"},
        {&empty, vst2::effGetProgramNameIndexed, 0, 1, "Default"},
        {&empty, vst2::effGetProgramNameIndexed, 1, 0, nullptr},
    };
    for (const Case& c : cases) {
        unsigned char buffer[64];
        std::memset(buffer, 0xAB, sizeof(buffer));
        EXPECT_EQ(c.opened->dispatch(c.opcode, c.index, 0, buffer), c.result)
            << c.opcode << " " << c.index;
        const std::size_t length = c.written != nullptr ? std::strlen(c.written) + 1 : 0;
        if (c.written != nullptr) {
            EXPECT_EQ(std::memcmp(buffer, c.written, length), 0) << c.opcode << " " << c.index;
        }
        for (std::size_t i = length; i < sizeof(buffer); ++i) {
            ASSERT_EQ(buffer[i], 0xAB) << c.opcode << " " << c.index << " wrote byte " << i;
        }
    }
    EXPECT_EQ(withPrograms.record->numPrograms, 2);
    EXPECT_EQ(empty.record->numPrograms, 1);
    EXPECT_EQ(withPrograms.dispatch(vst2::effGetProgramNameIndexed, 1, 0, nullptr), 1);
}

TEST_F(ProgramOpcodes, SelectionTakesTheValueAsInt32) {
    Opened opened(&makeWithPrograms);
    auto* plugin = static_cast<DialoguePlugin*>(opened.record->object);
    const intptr_t one = sizeof(intptr_t) == 8 ? static_cast<intptr_t>((int64_t{1} << 32) + 1) : 1;
    EXPECT_EQ(opened.dispatch(vst2::effSetProgram, 0, one, nullptr), 0);
    EXPECT_EQ(opened.dispatch(vst2::effGetProgram, 0, 0, nullptr), 1);
    EXPECT_EQ(plugin->getParameter(kGain), 0.5f);
    EXPECT_TRUE(plugin->resetPending());

    char renamed[] = "Renamed";
    EXPECT_EQ(opened.dispatch(vst2::effSetProgramName, 0, 0, renamed), 0);
    EXPECT_STREQ(plugin->programName(1), "Short");
}

} // namespace
} // namespace dialogue_test
