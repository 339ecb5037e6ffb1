// kravlon-render as users and scripts run it: bad command lines and values out of range fail
// with a clear message and write nothing; output folders and links; FLAC and WAV input give the
// same render; saved states and program files restore the same settings; a program file of
// another plug-in is refused; the tempo reaches the tempo-synced effect.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "host/vst2/plugin_instance.h"
#include "host/vst2/plugin_library.h"
#include "host/vst2/program_file.h"
#include "tests/tools/tool_test_support.h"

namespace kravlon_test {
namespace {

constexpr int kRate = 44100;
constexpr char kPeakId[] = {'P', 'E', 'A', 'K'};

class RenderTool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder.path().empty());
        ASSERT_TRUE(writeInt16File(folder / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, kRate,
                                   stereoTestSamples(kRate / 4)));
    }

    ToolRun run(const std::vector<std::string>& arguments) {
        return runRenderTool(folder, arguments);
    }

    // Runs the tool and expects success; the samples of `output` afterwards.
    hostcore::StereoAudio render(std::vector<std::string> arguments, const std::string& output) {
        arguments.push_back(output);
        const ToolRun result = run(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        return readBack(folder / output);
    }

    ScratchFolder folder;
};

// The unique id and version of the built plug-in, as a host reads them from its record.
void builtPluginIdentity(int32_t& id, int32_t& version) {
    vsthost::PluginLibrary library(KRAVLON_PLUGIN_PATH);
    vsthost::PluginInstance instance(library.entry(), nullptr);
    ASSERT_TRUE(instance.valid()) << library.error();
    id = instance.effect()->uniqueID;
    version = instance.effect()->version;
}

TEST_F(RenderTool, BadCommandLinesFailClearlyAndWriteNothing) {
    ASSERT_TRUE(writeInt16File(folder / "three.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, kRate,
                               std::vector<int16_t>(300, 0)));
    ASSERT_TRUE(writeFileBytes(folder / "text.wav", {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'}));
    ASSERT_TRUE(writeFileBytes(folder / "garbage.state", std::vector<uint8_t>(40, 0x5A)));
    int32_t id = 0;
    int32_t version = 0;
    builtPluginIdentity(id, version);
    vsthost::ProgramFile program;
    program.pluginId = id;
    program.name = "damaged";
    program.chunk = std::vector<uint8_t>(40, 0x5A);
    const std::vector<uint8_t> refusedChunk = vsthost::encodeProgramFile(program);
    ASSERT_EQ(mkdir((folder / "out").c_str(), 0755), 0);
    ASSERT_TRUE(writeFileBytes(folder / "refused.fxp", refusedChunk));
    ASSERT_TRUE(writeFileBytes(folder / "cut.fxp",
                               std::vector<uint8_t>(refusedChunk.begin(), refusedChunk.end() - 5)));

    const struct {
        std::vector<std::string> arguments;
        int status;
        const char* gist;
    } cases[] = {
        {{"--bogus"}, 2, "unknown option --bogus"},
        {{"--program"}, 2, "--program needs a value"},
        {{"--format", "mp3", "in.wav"}, 2, "--format takes float, wav16, wav24 or flac"},
        {{"--tempo", "fast", "in.wav"}, 2, "--tempo takes beats per minute"},
        {{"--tempo", "0", "in.wav"}, 2, "--tempo takes beats per minute"},
        {{"--tail", "-1", "in.wav"}, 2, "--tail takes seconds"},
        {{"--block", "0", "in.wav"}, 2, "--block takes"},
        {{"--mix", "50", "in.wav"}, 2, "--mix needs --effect"},
        {{"in.wav", "out/a.wav", "in.wav"}, 2, "give --out DIR"},
        {{"in.wav", "out/a.mp3"}, 2, "must end in .wav or .flac"},
        {{"--format", "wav16", "in.wav", "out/a.flac"}, 2, "does not fit"},
        {{"--rate", "48000", "in.wav"}, 2, "renders at its own"},
        {{"--all-programs", "--fxp-out", "out/p.fxp"}, 2, "not a batch"},
        {{"--state-in", "garbage.state", "--fxp-in", "cut.fxp"}, 2, "not both"},
        {{"missing.wav"}, 1, "cannot read missing.wav: No such file"},
        {{"--out", "out", "-", "-"}, 2, "can be read only once"},
        {{"in.wav", "missing/a.wav"},
         1,
         "the folder missing for the output missing/a.wav does not exist"},
        {{"text.wav"}, 1, "cannot read text.wav"},
        {{"three.wav"}, 1, "3 channels"},
        {{"--out", "out", "in.wav", "missing.flac"}, 1, "missing.flac"},
        {{"--program", "No Such Program", "in.wav"}, 1, "no program 'No Such Program'"},
        {{"--program", "999", "in.wav"}, 1, "no program '999'"},
        {{"--set", "loudness=3", "in.wav"}, 1, "no parameter named 'loudness'"},
        {{"--set", "output=loud", "in.wav"}, 1, "'Output' takes -24.0 to 12.0 dB, not 'loud'"},
        {{"--effect", "Kazoo", "in.wav"},
         1,
         "'Effect' takes 0 to 15 or an entry's name, not 'Kazoo'"},
        {{"--link", "Tube=many", "in.wav"}, 1, "'Tube' takes 0 to 100 %, not 'many'"},
        {{"--state-in", "missing.state", "in.wav"}, 1, "cannot read missing.state"},
        {{"--state-in", "garbage.state", "in.wav"}, 1, "refused the state in garbage.state"},
        {{"--fxp-in", "refused.fxp", "in.wav"}, 1, "refused the state in refused.fxp"},
        {{"--fxp-in", "cut.fxp", "in.wav"}, 1, "cut.fxp: truncated"},
        {{"--fxp-in", "in.wav", "in.wav"}, 1, "not a VST 2 program file"},
        {{"--plugin", "missing.so", "in.wav"}, 1, "cannot load ./missing.so"},
        {{"--plugin", "text.wav", "in.wav"}, 1, "cannot load ./text.wav"},
        {{"--plugin", KRAVLON_NOT_A_PLUGIN, "in.wav"}, 1, "is not a VST 2 plug-in"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"--state-out", "out/s.state"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        std::string line;
        for (const std::string& word : c.arguments) {
            line += " " + word;
        }
        const ToolRun result = run(arguments);
        EXPECT_EQ(result.status, c.status) << line << "\n" << result.err;
        EXPECT_NE(result.err.find(c.gist), std::string::npos) << line << "\n" << result.err;
        EXPECT_EQ(result.out, "") << line;
        EXPECT_EQ(folder.files("out"), std::vector<std::string>{}) << line;
    }
}

TEST_F(RenderTool, FlacInputRendersTheSameSamplesAsWav) {
    ASSERT_TRUE(writeInt16File(folder / "same.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, kRate,
                               stereoTestSamples(kRate / 4)));
    const ToolRun result = run({"--program", "Drum Smash", "--out", "out", "in.wav", "same.flac"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("out/in-render.wav: 44100 Hz"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("x real time"), std::string::npos) << result.out;
    const hostcore::StereoAudio fromWav = readBack(folder / "out/in-render.wav");
    const hostcore::StereoAudio fromFlac = readBack(folder / "out/same-render.wav");
    ASSERT_GT(fromWav.frames(), static_cast<std::size_t>(kRate / 4));
    EXPECT_EQ(fromFlac.left, fromWav.left);
    EXPECT_EQ(fromFlac.right, fromWav.right);
    EXPECT_NE(fromWav.left, readBack(folder / "in.wav").left);
}

TEST_F(RenderTool, SavedStateRendersIdentically) {
    const hostcore::StereoAudio saved = render({"--program", "Tube Push", "--set", "output=-3",
                                                "--state-out", "s.state", "--tail", "0", "in.wav"},
                                               "saved.wav");
    const hostcore::StereoAudio loaded =
        render({"--state-in", "s.state", "--tail", "0", "in.wav"}, "loaded.wav");
    const hostcore::StereoAudio plain = render({"--tail", "0", "in.wav"}, "plain.wav");
    ASSERT_EQ(saved.frames(), static_cast<std::size_t>(kRate / 4));
    EXPECT_EQ(loaded.left, saved.left);
    EXPECT_EQ(loaded.right, saved.right);
    EXPECT_NE(plain.left, saved.left);
    // The same render is the same file: nothing in it records when it was written (a float
    // WAV's PEAK chunk would carry the time).
    const std::vector<uint8_t> bytes = fileBytes(folder / "saved.wav");
    EXPECT_EQ(bytes, fileBytes(folder / "loaded.wav"));
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), kPeakId, kPeakId + 4), bytes.end());
}

TEST_F(RenderTool, ProgramFileRestoresTheStateAndAnotherPluginsIsRefused) {
    const std::vector<std::string> settings = {"--program", "808 Growl", "--set", "mix=70"};
    std::vector<std::string> saving = settings;
    saving.insert(saving.end(), {"--fxp-out", "p.fxp", "--state-out", "direct.state"});
    const ToolRun saved = run(saving);
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(folder.files(), (std::vector<std::string>{"direct.state", "in.wav", "p.fxp"}))
        << "saving alone renders nothing";

    vsthost::ProgramFile program;
    std::string error;
    ASSERT_TRUE(vsthost::readProgramFile(folder / "p.fxp", program, error)) << error;
    int32_t id = 0;
    int32_t version = 0;
    builtPluginIdentity(id, version);
    EXPECT_EQ(program.pluginId, id);
    EXPECT_EQ(program.pluginVersion, version);
    EXPECT_EQ(program.name, "808 Growl");

    const ToolRun loaded = run({"--fxp-in", "p.fxp", "--state-out", "restored.state"});
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(fileBytes(folder / "restored.state"), fileBytes(folder / "direct.state"));

    program.pluginId = id ^ 0x01010101;
    ASSERT_TRUE(vsthost::writeProgramFile(folder / "other.fxp", program, error)) << error;
    const std::vector<uint8_t> before = fileBytes(folder / "restored.state");
    const ToolRun refused =
        run({"--fxp-in", "other.fxp", "--state-out", "restored.state", "in.wav", "out.wav"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("not of"), std::string::npos) << refused.err;
    EXPECT_EQ(fileBytes(folder / "restored.state"), before);
    EXPECT_FALSE(fileExists(folder / "out.wav"));
}

TEST_F(RenderTool, ListsShowTheSettingsAsLoadedAndRenderNothing) {
    const ToolRun listed =
        run({"--program", "Warm Tube", "--set", "mix=70", "--list-programs", "--list-params"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    for (const char* line :
         {"program\tname\n", "\n0\tInit\n", "\n3\tWarm Tube\n",
          "\nindex\tname\ttext\tlabel\tmin\tmax\n", "\n0\tOutput\t0.0\tdB\t-24.0\t12.0\n",
          "\n3\tMix\t70\t%\t0\t100\n", "\n17\tStutter Drive\t0\t%\t0\t100\n"}) {
        EXPECT_NE(listed.out.find(line), std::string::npos) << line << "\n" << listed.out;
    }
    EXPECT_EQ(folder.files(), std::vector<std::string>{"in.wav"});
}

TEST_F(RenderTool, TempoMovesTheTempoSyncedEffect) {
    ASSERT_TRUE(writeInt16File(folder / "long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, kRate,
                               stereoTestSamples(kRate)));
    const std::vector<std::string> stutter = {"--effect", "Stutter Drive", "--mix", "100", "--tail",
                                              "0",        "long.wav"};
    auto withTempo = [&](const std::string& tempo, const std::string& output) {
        std::vector<std::string> arguments = stutter;
        if (!tempo.empty()) {
            arguments.insert(arguments.begin(), {"--tempo", tempo});
        }
        return render(arguments, output);
    };
    const hostcore::StereoAudio stopped = withTempo("", "stopped.wav");
    const hostcore::StereoAudio slow = withTempo("90", "slow.wav");
    const hostcore::StereoAudio fast = withTempo("150", "fast.wav");
    ASSERT_EQ(stopped.frames(), static_cast<std::size_t>(kRate));
    EXPECT_NE(slow.left, stopped.left);
    EXPECT_NE(fast.left, slow.left);
    EXPECT_EQ(withTempo("90", "again.wav").left, slow.left);
}

// One rule for every value out of range, options and parameters alike: refused, with the range
// in the message. The values at the ends of each range are taken.
TEST_F(RenderTool, ValuesOutOfRangeAreRefusedWithTheRange) {
    ASSERT_EQ(mkdir((folder / "out").c_str(), 0755), 0);
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char* gist; // empty: taken
    } cases[] = {
        {{"--rate", "7999"},
         2,
         "--rate takes a whole number of Hz from 8000 to 768000, not '7999'"},
        {{"--rate", "8000"}, 0, ""},
        {{"--rate", "768000"}, 0, ""},
        {{"--block", "65537"}, 2, "--block takes a whole number from 1 to 65536, not '65537'"},
        {{"--block", "65536"}, 0, ""},
        {{"--tempo", "999.5"}, 2, "--tempo takes beats per minute from 1 to 999, not '999.5'"},
        {{"--tempo", "1"}, 0, ""},
        {{"--tail", "600.1"}, 2, "--tail takes seconds from 0 to 600, not '600.1'"},
        {{"--tail", "0"}, 0, ""},
        {{"--effect", "Tube", "--mix", "200"}, 1, "'Mix' takes 0 to 100 %, not '200'"},
        {{"--effect", "Tube", "--mix", "-0.5"}, 1, "'Mix' takes 0 to 100 %, not '-0.5'"},
        {{"--effect", "Tube", "--mix", "100"}, 0, ""},
        {{"--set", "output=1e30"}, 1, "'Output' takes -24.0 to 12.0 dB, not '1e30'"},
        {{"--set", "output=-24.5"}, 1, "'Output' takes -24.0 to 12.0 dB, not '-24.5'"},
        {{"--set", "output=-24"}, 0, ""},
        {{"--set", "output=12"}, 0, ""},
        {{"--effect", "99"}, 1, "'Effect' takes 0 to 15 or an entry's name, not '99'"},
        {{"--set", "effect=15.7"}, 1, "'Effect' takes 0 to 15 or an entry's name, not '15.7'"},
        {{"--set", "effect=15"}, 0, ""},
        {{"--link", "Tube=101"}, 1, "'Tube' takes 0 to 100 %, not '101'"},
        {{"--link", "Tube=0,Fuzz=100"}, 0, ""},
        {{"--program", "32"}, 1, "no program '32': programs are 0 to 31"},
        {{"--program", "-1"}, 1, "no program '-1': programs are 0 to 31"},
        {{"--program", "31"}, 0, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--state-out", "out/s.state"});
        std::string line;
        for (const std::string& word : c.arguments) {
            line += " " + word;
        }
        const ToolRun result = run(arguments);
        EXPECT_EQ(result.status, c.status) << line << "\n" << result.err;
        if (c.status == 0) {
            EXPECT_EQ(result.err, "") << line;
            EXPECT_EQ(folder.files("out"), std::vector<std::string>{"s.state"}) << line;
            std::remove((folder / "out/s.state").c_str());
        } else {
            EXPECT_NE(result.err.find(c.gist), std::string::npos) << line << "\n" << result.err;
            EXPECT_EQ(folder.files("out"), std::vector<std::string>{}) << line;
        }
    }
}

// --out DIR is created; the folder of a file named on the command line must exist. An output
// that is a symbolic link is written through: the link stays, its target gets the render and
// keeps its permissions; a dangling link gets its target created.
TEST_F(RenderTool, OutputFoldersAndLinks) {
    const ToolRun created = run({"--tail", "0", "--out", "new/deeper", "in.wav"});
    ASSERT_EQ(created.status, 0) << created.err;
    EXPECT_EQ(folder.files("new/deeper"), std::vector<std::string>{"in-render.wav"});

    const hostcore::StereoAudio plain = render({"--tail", "0", "in.wav"}, "plain.wav");
    ASSERT_TRUE(writeFileBytes(folder / "target.wav", {'o', 'l', 'd'}));
    ASSERT_EQ(chmod((folder / "target.wav").c_str(), 0600), 0);
    ASSERT_EQ(symlink("target.wav", (folder / "link.wav").c_str()), 0);
    ASSERT_EQ(mkdir((folder / "sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("../made.wav", (folder / "sub/dangling.wav").c_str()), 0);
    render({"--tail", "0", "in.wav"}, "link.wav");
    render({"--tail", "0", "in.wav"}, "sub/dangling.wav");

    struct stat status {};
    ASSERT_EQ(lstat((folder / "link.wav").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    ASSERT_EQ(stat((folder / "target.wav").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(readBack(folder / "target.wav").left, plain.left);
    EXPECT_EQ(readBack(folder / "made.wav").left, plain.left);
    ASSERT_EQ(lstat((folder / "sub/dangling.wav").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    // No temporary file is left beside either.
    EXPECT_EQ(folder.files(), (std::vector<std::string>{"in.wav", "link.wav", "made.wav",
                                                        "plain.wav", "target.wav"}));
    EXPECT_EQ(folder.files("sub"), std::vector<std::string>{"dangling.wav"});
}

} // namespace
} // namespace kravlon_test
