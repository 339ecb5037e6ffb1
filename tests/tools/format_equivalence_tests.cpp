// kravlon-render through each format it loads: the VST 2 module, the VST 3 bundle and the LV2
// bundle give the same samples for the same command line (programs by name, effects alone,
// Link, other rates and blocks, a playing transport), and the same state chunk; the options a
// format has no place for are refused as a bad command line.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <string>
#include <vector>

#include "tests/tools/tool_test_support.h"

#if !defined(KRAVLON_VST3_PATH) || !defined(KRAVLON_LV2_PATH)
#error "KRAVLON_VST3_PATH and KRAVLON_LV2_PATH must name the built bundles"
#endif

namespace kravlon_test {
namespace {

const char* const kFormats[] = {KRAVLON_PLUGIN_PATH, KRAVLON_VST3_PATH, KRAVLON_LV2_PATH,
                                KRAVLON_CLAP_PATH};

class RenderFormats : public ::testing::Test {
protected:
    // The tool's status and messages through `plugin`.
    ToolRun run(const char* plugin, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--plugin", plugin});
        return runRenderTool(folder, arguments);
    }

    ScratchFolder folder;
};

TEST_F(RenderFormats, SameSettingsGiveTheSameSamplesInEveryFormat) {
    for (const int rate : {22050, 44100, 48000, 96000}) {
        ASSERT_TRUE(writeInt16File(folder / ("in-" + std::to_string(rate) + ".wav"),
                                   SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, rate,
                                   stereoTestSamples(static_cast<std::size_t>(rate) / 5)));
    }
    // LV2 reports no tail, so every case names its own. At 120 bpm and 48 kHz every
    // thirty-second note falls exactly on a sample, where a position rounded to a float (as
    // LV2's time:barBeat is) would move a gate edge by one sample. CLAP tells the position in
    // fixed point (2^-31 beat), rounded at each block's start: there such an edge may land a
    // sample away, so that case leaves CLAP out.
    const struct {
        std::vector<std::string> settings;
        int rate;
        bool edgesOnSamples = false;
    } cases[] = {
        {{"--program", "Warm Tube"}, 44100},
        {{"--program", "Bar-End Stutter", "--tempo", "93"}, 44100},
        {{"--effect", "Tube", "--mix", "100"}, 44100},
        {{"--effect", "12", "--mix", "80", "--block", "63"}, 48000},
        {{"--effect", "Stutter Drive", "--mix", "100", "--tempo", "137"}, 96000},
        {{"--effect", "Stutter Drive", "--mix", "100", "--tempo", "120"}, 48000, true},
        {{"--link", "Soft Clip=50,Fuzz=50,808 Purr=50,Stutter Drive=60,Blown Speaker=40", "--set",
          "Output=-6", "--tempo", "111"},
         44100},
        {{"--program", "Demon Double", "--set", "mix=70", "--block", "1000"}, 22050},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& word : c.settings) {
            line += " " + word;
        }
        SCOPED_TRACE(line + " at " + std::to_string(c.rate) + " Hz");
        std::vector<hostcore::StereoAudio> renders;
        for (const char* plugin : kFormats) {
            std::vector<std::string> arguments = c.settings;
            arguments.insert(arguments.end(),
                             {"--tail", "0.1", "in-" + std::to_string(c.rate) + ".wav", "out.wav"});
            const ToolRun result = run(plugin, arguments);
            ASSERT_EQ(result.status, 0) << plugin << "\n" << result.err;
            renders.push_back(readBack(folder / "out.wav"));
        }
        ASSERT_EQ(renders[0].frames(), static_cast<std::size_t>(c.rate) / 5 + c.rate / 10);
        EXPECT_NE(renders[0].left,
                  readBack(folder / ("in-" + std::to_string(c.rate) + ".wav")).left);
        for (std::size_t format = 1; format < renders.size(); ++format) {
            if (c.edgesOnSamples && kFormats[format] == std::string(KRAVLON_CLAP_PATH)) {
                continue;
            }
            EXPECT_EQ(renders[format].left, renders[0].left) << kFormats[format];
            EXPECT_EQ(renders[format].right, renders[0].right) << kFormats[format];
        }
    }
}

// The state chunk is the same bytes in every format, so a state saved through one loads
// through another; a VST 2 program file holds that chunk too.
TEST_F(RenderFormats, StateIsTheSameChunkInEveryFormat) {
    const std::vector<std::string> settings = {"--program", "808 Growl", "--effect",
                                               "Fuzz",      "--set",     "output=-3"};
    std::vector<std::vector<uint8_t>> states;
    for (const char* plugin : kFormats) {
        std::vector<std::string> arguments = settings;
        arguments.insert(arguments.end(), {"--state-out", "s.state"});
        const ToolRun result = run(plugin, arguments);
        ASSERT_EQ(result.status, 0) << plugin << "\n" << result.err;
        states.push_back(fileBytes(folder / "s.state"));
    }
    ASSERT_FALSE(states[0].empty());
    EXPECT_EQ(states[1], states[0]);
    EXPECT_EQ(states[2], states[0]);
    EXPECT_EQ(states[3], states[0]);

    // An LV2 port is found by its symbol too, and takes its plain value.
    const ToolRun bySymbol =
        run(KRAVLON_LV2_PATH, {"--set", "amt3=40", "--set", "output=-3", "--state-out", "p.state"});
    ASSERT_EQ(bySymbol.status, 0) << bySymbol.err;
    const ToolRun byName = run(
        KRAVLON_PLUGIN_PATH, {"--set", "Tube=40", "--set", "output=-3", "--state-out", "n.state"});
    ASSERT_EQ(byName.status, 0) << byName.err;
    EXPECT_EQ(fileBytes(folder / "p.state"), fileBytes(folder / "n.state"));

    std::vector<std::string> saving = settings;
    saving.insert(saving.end(), {"--fxp-out", "p.fxp"});
    ASSERT_EQ(run(KRAVLON_PLUGIN_PATH, saving).status, 0);
    const ToolRun fromProgram =
        run(KRAVLON_VST3_PATH, {"--fxp-in", "p.fxp", "--state-out", "vst3.state"});
    ASSERT_EQ(fromProgram.status, 0) << fromProgram.err;
    EXPECT_EQ(fileBytes(folder / "vst3.state"), states[0]);
    const ToolRun fromState =
        run(KRAVLON_VST3_PATH, {"--state-in", "s.state", "--state-out", "again.state"});
    ASSERT_EQ(fromState.status, 0) << fromState.err;
    EXPECT_EQ(fileBytes(folder / "again.state"), states[0]);
}

TEST_F(RenderFormats, OptionsAFormatHasNoPlaceForAreRefused) {
    ASSERT_TRUE(writeFileBytes(folder / "s.state", {1, 2, 3}));
    const struct {
        const char* plugin;
        std::vector<std::string> arguments;
        int status;
        const char* gist;
    } cases[] = {
        {KRAVLON_LV2_PATH, {"--state-in", "s.state"}, 2, "--state-in loads a state chunk"},
        {KRAVLON_LV2_PATH, {"--fxp-in", "p.fxp"}, 2, "--fxp-in loads a state chunk"},
        {KRAVLON_VST3_PATH, {"--fxp-out", "p.fxp"}, 2, "through the VST 3 plug-in"},
        {KRAVLON_LV2_PATH, {"--fxp-out", "p.fxp"}, 2, "through the LV2 plug-in"},
        {"missing.vst3", {"--list-programs"}, 1, "cannot load ./missing.vst3"},
        {"missing.lv2", {"--list-programs"}, 1, "cannot load ./missing.lv2"},
        {KRAVLON_VST3_PATH, {"--state-in", "s.state"}, 1, "refused the state in s.state"},
        {KRAVLON_LV2_PATH, {"--set", "mix=101"}, 1, "'Mix' takes 0 to 100 %, not '101'"},
        {KRAVLON_VST3_PATH, {"--set", "mix=101"}, 1, "'Mix' takes 0 to 100 %, not '101'"},
    };
    for (const auto& c : cases) {
        const ToolRun result = run(c.plugin, c.arguments);
        EXPECT_EQ(result.status, c.status) << c.plugin << " " << c.arguments[0] << "\n"
                                           << result.err;
        EXPECT_NE(result.err.find(c.gist), std::string::npos) << result.err;
        EXPECT_FALSE(fileExists(folder / "p.fxp"));
    }
}

} // namespace
} // namespace kravlon_test
