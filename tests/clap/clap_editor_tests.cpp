// The CLAP module's editor as hosts drive it, without a display: the gui extension offered for
// embedded X11 windows where the host has timers, refused cleanly without them or without a
// usable library (the plug-in the same), its sizes; edits reaching the host with the next
// flush or block, values the host set reaching the editor and never sent back, the levels.
// Opening it in a real window is scripts/check-editor.sh's part, under Xvfb.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/clap/clap_editor_fixture.h"
#include "tests/clap/clap_fixture.h"
#include "tests/support/signals.h"

namespace kravlon_clap_test {

namespace {

using Sent = claphost::OutputEventList::Parameter;
using Changes = std::vector<std::pair<int32_t, float>>;

bool sentEqual(const std::vector<Sent>& sent, const std::vector<Sent>& expected) {
    if (sent.size() != expected.size()) {
        return false;
    }
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (sent[i].type != expected[i].type || sent[i].id != expected[i].id ||
            sent[i].value != expected[i].value || sent[i].time != 0) {
            return false;
        }
    }
    return true;
}

// Unsets DISPLAY for its lifetime: the real editor then finds no X server to open a window on.
class NoDisplay {
public:
    NoDisplay() {
        const char* display = std::getenv("DISPLAY");
        had = display != nullptr;
        saved = had ? display : "";
        unsetenv("DISPLAY");
    }
    ~NoDisplay() {
        if (had) {
            setenv("DISPLAY", saved.c_str(), 1);
        }
    }

private:
    bool had = false;
    std::string saved;
};

class ClapEditor : public ClapModule {};

TEST_F(ClapEditor, TheBuiltEditorIsOfferedEmbeddedInX11WithItsSizesAndNeedsADisplayToOpen) {
    if (!KRAVLON_CLAP_EDITOR_BUILT) {
        GTEST_SKIP() << "this target is built without the editor";
    }
    const clap::PluginGui* gui = clap->gui;
    const clap::Plugin* plugin = clap->plugin;
    ASSERT_NE(gui, nullptr);
    ASSERT_NE(clap->timerSupport, nullptr);
    ASSERT_NE(clap->fdSupport, nullptr);
    EXPECT_TRUE(gui->isApiSupported(plugin, clap::kWindowApiX11, false));
    EXPECT_FALSE(gui->isApiSupported(plugin, clap::kWindowApiX11, true));
    EXPECT_FALSE(gui->isApiSupported(plugin, "wayland", false));
    EXPECT_FALSE(gui->isApiSupported(plugin, nullptr, false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui->getPreferredApi(plugin, &api, &floating));
    EXPECT_STREQ(api, clap::kWindowApiX11);
    EXPECT_FALSE(floating);
    EXPECT_FALSE(gui->create(plugin, clap::kWindowApiX11, true));

    uint32_t width = 0, height = 0;
    EXPECT_FALSE(gui->getSize(plugin, &width, &height)) << "a size before create";
    ASSERT_TRUE(gui->create(plugin, clap::kWindowApiX11, false));
    EXPECT_FALSE(gui->create(plugin, clap::kWindowApiX11, false)) << "a second editor";
    struct Scaled {
        double scale;
        bool taken;
        uint32_t width, height;
    };
    for (const Scaled& scaled : {Scaled{1.0, true, 800, 500}, Scaled{1.5, true, 1200, 750},
                                 Scaled{2.0, true, 1600, 1000}, Scaled{0.0, false, 1600, 1000},
                                 Scaled{8.0, false, 1600, 1000}, Scaled{1.0, true, 800, 500}}) {
        EXPECT_EQ(gui->setScale(plugin, scaled.scale), scaled.taken) << scaled.scale;
        ASSERT_TRUE(gui->getSize(plugin, &width, &height));
        EXPECT_EQ(width, scaled.width) << scaled.scale;
        EXPECT_EQ(height, scaled.height) << scaled.scale;
    }

    EXPECT_TRUE(gui->canResize(plugin));
    clap::GuiResizeHints hints{};
    ASSERT_TRUE(gui->getResizeHints(plugin, &hints));
    EXPECT_TRUE(hints.canResizeHorizontally && hints.canResizeVertically);
    EXPECT_TRUE(hints.preserveAspectRatio);
    EXPECT_EQ(uint64_t{hints.aspectRatioWidth} * 500, uint64_t{hints.aspectRatioHeight} * 800);
    // The largest editor at the aspect ratio within the size, and never below half size.
    struct Adjusted {
        uint32_t width, height, fitWidth, fitHeight;
    };
    for (const Adjusted& a :
         {Adjusted{1200, 100, 400, 250}, Adjusted{1000, 2000, 1000, 625},
          Adjusted{1600, 1000, 1600, 1000}, Adjusted{2000, 800, 1280, 800},
          Adjusted{0, 0, 400, 250}, Adjusted{UINT32_MAX, UINT32_MAX, UINT32_MAX / 2, 1342177279}}) {
        width = a.width;
        height = a.height;
        ASSERT_TRUE(gui->adjustSize(plugin, &width, &height));
        EXPECT_EQ(width, a.fitWidth) << a.width << "x" << a.height;
        EXPECT_EQ(height, a.fitHeight) << a.width << "x" << a.height;
    }
    ASSERT_TRUE(gui->setSize(plugin, 2000, 800));
    ASSERT_TRUE(gui->getSize(plugin, &width, &height));
    EXPECT_EQ(width, 1280u);
    EXPECT_EQ(height, 800u);

    {
        const NoDisplay none;
        const clap::Window window = x11Window();
        EXPECT_FALSE(gui->setParent(plugin, &window)) << "an editor without an X server";
    }
    EXPECT_TRUE(clap->record.timers.empty());
    EXPECT_TRUE(clap->record.fds.empty());
    EXPECT_FALSE(gui->setTransient(plugin, nullptr));
    gui->destroy(plugin);
    gui->destroy(plugin); // a second time changes nothing
    EXPECT_FALSE(gui->getSize(plugin, &width, &height));
}

TEST_F(ClapEditor, AHostWithoutTimersIsOfferedNoEditor) {
    claphost::HostOffers offers;
    offers.timers = false;
    claphost::ClapPlugin bare(clapLibrary(), "", offers);
    ASSERT_TRUE(bare.valid());
    ASSERT_NE(bare.gui, nullptr);
    EXPECT_FALSE(bare.gui->isApiSupported(bare.plugin, clap::kWindowApiX11, false));
    EXPECT_FALSE(bare.gui->create(bare.plugin, clap::kWindowApiX11, false));
    uint32_t width = 0, height = 0;
    EXPECT_FALSE(bare.gui->getSize(bare.plugin, &width, &height));
}

// A module whose editor library is missing, lacks the entry or speaks another version has no
// editor, and sounds exactly as the one beside its editor.
TEST_F(ClapEditor, WithoutAUsableLibraryThereIsNoEditorAndThePlugInIsTheSame) {
    const std::vector<float> left = kravlon_test::noise(512, 3, 0.8f);
    const std::vector<float> right = kravlon_test::noise(512, 5, 0.8f);
    const auto render = [&](claphost::ClapPlugin& plugin) {
        std::vector<float> out(1024);
        EXPECT_TRUE(plugin.start(kRate, 512));
        plugin.queueValue(kEffect, 6.0);
        plugin.queueValue(kMix, 80.0);
        plugin.process(left.data(), right.data(), out.data(), out.data() + 512, 512);
        return out;
    };
    const std::vector<float> expected = render(*clap);
    struct Case {
        EditorLibrary library;
        bool offered; // the file is there: only loading it tells
        const char* what;
    };
    for (const Case& c : {Case{EditorLibrary::None, false, "no library"},
                          Case{EditorLibrary::NoEntry, true, "no entry"},
                          Case{EditorLibrary::OldVersion, true, "another version"}}) {
        ModuleBesideEditor module(c.library);
        ASSERT_TRUE(module.library().loaded()) << module.library().error();
        claphost::ClapPlugin plugin(module.library());
        ASSERT_TRUE(plugin.valid()) << c.what;
        ASSERT_NE(plugin.gui, nullptr) << c.what;
        EXPECT_EQ(plugin.gui->isApiSupported(plugin.plugin, clap::kWindowApiX11, false), c.offered)
            << c.what;
        EXPECT_FALSE(plugin.gui->create(plugin.plugin, clap::kWindowApiX11, false)) << c.what;
        const clap::Window window = x11Window();
        EXPECT_FALSE(plugin.gui->setParent(plugin.plugin, &window)) << c.what;
        EXPECT_TRUE(plugin.record.timers.empty()) << c.what;
        EXPECT_TRUE(sameSamples(render(plugin), expected)) << c.what;
    }
}

class FakeEditor : public ClapModule {
protected:
    void SetUp() override {
        ClapModule::SetUp();
        beside = std::make_unique<ModuleBesideEditor>(EditorLibrary::Ok);
        ASSERT_TRUE(beside->library().loaded()) << beside->library().error();
        plugin = std::make_unique<claphost::ClapPlugin>(beside->library());
        ASSERT_TRUE(plugin->valid()) << plugin->error();
        ASSERT_TRUE(openEditor(*plugin));
        editor = beside->state();
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(editor->host, nullptr);
    }
    void TearDown() override {
        plugin.reset();
        beside.reset();
        ClapModule::TearDown();
    }

    // A click on the editor: a gesture with one value.
    void edit(int32_t parameter, float plain) {
        editor->host->beginGesture(editor->host->context, parameter);
        editor->host->setParameter(editor->host->context, parameter, plain);
        editor->host->endGesture(editor->host->context, parameter);
    }
    void processBlock(float level = 0.0f) {
        std::vector<float> in(256, level), out(512);
        plugin->process(in.data(), in.data(), out.data(), out.data() + 256, 256);
    }
    double valueOf(clap::Id id) {
        double value = 0.0;
        EXPECT_TRUE(plugin->value(id, value));
        return value;
    }

    std::unique_ptr<ModuleBesideEditor> beside;
    std::unique_ptr<claphost::ClapPlugin> plugin;
    kravlon_fake_editor::State* editor = nullptr;
};

TEST_F(FakeEditor, OpensInTheHostsWindowDrivenByItsTimerAndDescriptorAndClosesCleanly) {
    EXPECT_EQ(editor->parent, 0x1234u);
    EXPECT_EQ(editor->width, 800);
    EXPECT_EQ(editor->height, 500);
    ASSERT_EQ(plugin->record.timers.size(), 1u);
    EXPECT_GT(plugin->record.timers[0].milliseconds, 0u);
    EXPECT_LE(plugin->record.timers[0].milliseconds, 50u);
    ASSERT_EQ(plugin->record.fds.size(), 1u);
    EXPECT_EQ(plugin->record.fds[0], kravlon_fake_editor::kFakeFd);
    // Every value once, as the editor opens.
    ASSERT_EQ(editor->changes.size(), static_cast<std::size_t>(kParameters));
    EXPECT_EQ(editor->changes[kMix], (std::pair<int32_t, float>{kMix, 50.0f}));
    const clap::Window window = x11Window();
    EXPECT_FALSE(plugin->gui->setParent(plugin->plugin, &window)) << "opened twice";

    const int idles = editor->idles;
    plugin->fireTimers();
    plugin->serveFds();
    EXPECT_EQ(editor->idles, idles + 2);
    plugin->timerSupport->onTimer(plugin->plugin, 999); // not the editor's
    plugin->fdSupport->onFd(plugin->plugin, 3, clap::kPosixFdRead);
    EXPECT_EQ(editor->idles, idles + 2);

    // The grip's request, taken when the host accepts it and only then.
    editor->host->askResize(editor->host->context, 1600, 1000);
    plugin->record.acceptsResize = false;
    editor->host->askResize(editor->host->context, 1200, 750);
    const std::vector<std::pair<uint32_t, uint32_t>> asked{{1600, 1000}, {1200, 750}};
    EXPECT_EQ(plugin->record.resizeRequests, asked);
    EXPECT_EQ(editor->resizes, (std::vector<std::pair<int32_t, int32_t>>{{1600, 1000}}));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(plugin->gui->getSize(plugin->plugin, &width, &height));
    EXPECT_EQ(width, 1600u);
    EXPECT_EQ(height, 1000u);

    EXPECT_TRUE(plugin->gui->hide(plugin->plugin));
    plugin->gui->destroy(plugin->plugin);
    EXPECT_EQ(editor->closed, 1);
    EXPECT_TRUE(plugin->record.timers.empty());
    EXPECT_TRUE(plugin->record.fds.empty());
    // Opened again, as hosts do with each showing.
    ASSERT_TRUE(openEditor(*plugin));
    EXPECT_EQ(editor->opened, 2);
    EXPECT_EQ(plugin->record.timers.size(), 1u);
}

TEST_F(FakeEditor, EditsReachTheHostWithTheNextFlushWhenStoppedAndWithTheNextBlockWhenRunning) {
    edit(kMix, 70.0f);
    EXPECT_EQ(plugin->record.flushRequests, 3u);
    EXPECT_NEAR(valueOf(kMix), 50.0, 1e-4) << "the value goes through the host";
    plugin->flush();
    EXPECT_TRUE(
        sentEqual(plugin->sent().parameters, {{clap::kEventParamGestureBegin, 0, kMix, 0.0},
                                              {clap::kEventParamValue, 0, kMix, 70.0},
                                              {clap::kEventParamGestureEnd, 0, kMix, 0.0}}));
    EXPECT_NEAR(valueOf(kMix), 70.0, 1e-4);
    plugin->sent().clear();
    plugin->flush();
    EXPECT_TRUE(plugin->sent().parameters.empty()) << "sent once";

    ASSERT_TRUE(plugin->start(kRate, 256));
    edit(kEffect, 13.0f);
    editor->host->setParameter(editor->host->context, kFirstAmount + 2, 42.5f);
    EXPECT_EQ(plugin->record.flushRequests, 3u) << "a running host needs no flush request";
    processBlock();
    EXPECT_TRUE(sentEqual(plugin->sent().parameters,
                          {{clap::kEventParamGestureBegin, 0, kEffect, 0.0},
                           {clap::kEventParamValue, 0, kEffect, 13.0},
                           {clap::kEventParamGestureEnd, 0, kEffect, 0.0},
                           {clap::kEventParamValue, 0, kFirstAmount + 2, 42.5}}));
    EXPECT_NEAR(valueOf(kEffect), 13.0, 1e-4);
    EXPECT_NEAR(valueOf(kFirstAmount + 2), 42.5, 1e-4);
    plugin->sent().clear();
    processBlock();
    EXPECT_TRUE(plugin->sent().parameters.empty());

    // The editor's own edits are not told back to it.
    editor->changes.clear();
    plugin->fireTimers();
    EXPECT_TRUE(editor->changes.empty());

    // A host that takes no gestures still gets the values, and every edit after them.
    plugin->sent().refusesGestures = true;
    edit(kMix, 20.0f);
    processBlock();
    edit(kMix, 30.0f);
    processBlock();
    EXPECT_TRUE(sentEqual(plugin->sent().parameters, {{clap::kEventParamValue, 0, kMix, 20.0},
                                                      {clap::kEventParamValue, 0, kMix, 30.0}}));
    EXPECT_NEAR(valueOf(kMix), 30.0, 1e-4);
}

TEST_F(FakeEditor, ValuesTheHostSetsAreDrawnAndNeverSentBack) {
    editor->changes.clear();
    ASSERT_TRUE(plugin->start(kRate, 256));
    plugin->queueValue(kOutput, -6.0);
    plugin->queueValue(kFirstAmount, 33.0, 100);
    processBlock();
    EXPECT_TRUE(plugin->sent().parameters.empty());
    EXPECT_TRUE(editor->changes.empty()) << "told on the timer, not from the audio thread";
    plugin->fireTimers();
    EXPECT_EQ(editor->changes, (Changes{{kOutput, -6.0f}, {kFirstAmount, 33.0f}}));
    editor->changes.clear();
    plugin->fireTimers();
    EXPECT_TRUE(editor->changes.empty()) << "told once";
    // A modulation leaves the value as set.
    plugin->queueModulation(kMix, 20.0);
    processBlock();
    plugin->fireTimers();
    EXPECT_TRUE(editor->changes.empty());

    plugin->stop();
    plugin->queueValue(kEffect, 9.0);
    plugin->flush();
    plugin->fireTimers();
    EXPECT_EQ(editor->changes, (Changes{{kEffect, 9.0f}}));
    EXPECT_TRUE(plugin->sent().parameters.empty());
    EXPECT_EQ(plugin->record.flushRequests, 0u);

    // A program loaded, or a state, changes every value at once.
    editor->changes.clear();
    ASSERT_TRUE(plugin->loadProgram(5));
    plugin->fireTimers();
    EXPECT_EQ(editor->changes.size(), static_cast<std::size_t>(kParameters));
    EXPECT_TRUE(plugin->sent().parameters.empty());
}

TEST_F(FakeEditor, TheLevelsOfTheLastBlockReachTheEditorOnItsTimer) {
    ASSERT_TRUE(plugin->start(kRate, 256));
    plugin->fireTimers();
    const int calls = editor->levelCalls;
    processBlock(0.5f);
    plugin->fireTimers();
    EXPECT_EQ(editor->levelCalls, calls + 1);
    EXPECT_FLOAT_EQ(editor->input, 0.5f);
    EXPECT_GT(editor->output, 0.0f);
    plugin->fireTimers();
    EXPECT_EQ(editor->levelCalls, calls + 1) << "unchanged levels are not told again";
}

} // namespace

} // namespace kravlon_clap_test
