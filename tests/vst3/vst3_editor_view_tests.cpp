// The editor's view as a VST 3 host asks for it, without a display: offered for "editor" when
// the editor library lies beside the module, never otherwise, and for X11 windows only. Opening
// it in a window is scripts/check-editor.sh's part, under Xvfb.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/vst3/vst3_fixture.h"
#include "vst3/plug_view.h"

namespace kravlon_vst3_test {

namespace {

namespace fs = std::filesystem;

bool editorBuilt() {
    return fs::exists(fs::path(KRAVLON_VST3_PATH) / "Contents" / KRAVLON_VST3_ARCH /
                      "kravlon-editor.so");
}

class EditorView : public BothModules {};

TEST_F(EditorView, IsOfferedForX11WindowsWhenTheLibraryIsBesideTheModule) {
    if (!editorBuilt()) {
        GTEST_SKIP() << "this target is built without the editor";
    }
    vst3::IEditController& controller = *vst3->controller;
    EXPECT_EQ(controller.createView("no such view"), nullptr);
    vst3::IPlugView* view = controller.createView("editor");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported(vst3::kPlatformTypeX11EmbedWindowID),
              vst3::kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported("HWND"), vst3::kResultFalse);
    vst3::ViewRect size{};
    ASSERT_EQ(view->getSize(&size), vst3::kResultOk);
    EXPECT_EQ(size.right - size.left, 800);
    EXPECT_EQ(size.bottom - size.top, 500);
    void* scaling = nullptr;
    ASSERT_EQ(
        view->queryInterface(
            reinterpret_cast<const char*>(vst3::kIPlugViewContentScaleSupportIid.bytes), &scaling),
        vst3::kResultOk);
    auto* scale = static_cast<vst3::IPlugViewContentScaleSupport*>(scaling);
    EXPECT_EQ(scale->setContentScaleFactor(1.5f), vst3::kResultOk);
    ASSERT_EQ(view->getSize(&size), vst3::kResultOk);
    EXPECT_EQ(size.right - size.left, 1200);
    EXPECT_EQ(size.bottom - size.top, 750);
    EXPECT_EQ(scale->setContentScaleFactor(0.0f), vst3::kResultFalse);
    scale->release();
    vst3::ViewRect wider{0, 0, 1200, 100};
    EXPECT_EQ(view->checkSizeConstraint(&wider), vst3::kResultTrue);
    EXPECT_EQ(wider.bottom, 750); // the editor's aspect ratio
    // Without the host's frame (and so its run loop) nothing could drive the editor.
    EXPECT_EQ(
        view->attached(reinterpret_cast<void*>(uintptr_t{1}), vst3::kPlatformTypeX11EmbedWindowID),
        vst3::kResultFalse);
    EXPECT_EQ(view->release(), 0u);
}

TEST_F(EditorView, AModuleWithoutTheLibraryHasNoEditorAndIsTheSamePlugIn) {
    // The bundle keeps its name (hosts find the module by it), in a folder of this test's own.
    const fs::path scratch =
        fs::temp_directory_path() / ("kravlon-no-editor-" + std::to_string(::getpid()));
    const fs::path bundle = scratch / "kravlon.vst3";
    const fs::path folder = bundle / "Contents" / KRAVLON_VST3_ARCH;
    fs::create_directories(folder);
    fs::copy_file(fs::path(KRAVLON_VST3_PATH) / "Contents" / KRAVLON_VST3_ARCH / "kravlon.so",
                  folder / "kravlon.so", fs::copy_options::overwrite_existing);
    {
        vst3host::Vst3Module module(bundle.string(), KRAVLON_VST3_ARCH);
        ASSERT_TRUE(module.loaded()) << module.error();
        vst3::PClassInfo info{};
        ASSERT_EQ(module.factory()->getClassInfo(0, &info), vst3::kResultOk);
        vst3host::Vst3Instance instance(*module.factory(), info.cid);
        ASSERT_TRUE(instance.valid());
        EXPECT_EQ(instance.controller->createView("editor"), nullptr);
        EXPECT_TRUE(instance.start(44100.0, 256));
        float left[64] = {0.5f}, right[64] = {}, outLeft[64], outRight[64];
        EXPECT_EQ(instance.process(left, right, outLeft, outRight, 64), vst3::kResultOk);
    }
    fs::remove_all(scratch);
}

} // namespace

} // namespace kravlon_vst3_test
