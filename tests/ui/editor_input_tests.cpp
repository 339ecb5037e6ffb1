// The editor as a user drives it, at scale 1 and at another scale: clicks, drags (fine with
// Shift), double-clicks, the wheel, the keyboard on the focused control, typed values with the
// parameter's own text rules, the program menu, and values the host sets, which are shown and
// never written back.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <memory>

#include "tests/ui/recording_controller.h"
#include "ui/editor.h"
#include "ui/editor_layout.h"

namespace kravlon_ui_test {

namespace {

using kravlon_ui::Control;
using kravlon_ui::Editor;
using kravlon_ui::Key;
namespace layout = kravlon_ui::layout;

class EditorInput : public ::testing::TestWithParam<double> {
protected:
    static const kravlon_ui::PluginModel& model() {
        static const kravlon_ui::PluginModel shared;
        return shared;
    }

    void SetUp() override {
        controller = std::make_unique<RecordingController>(model());
        editor = std::make_unique<Editor>(*controller, model(), false);
        // A paint fixes the scale and the offset the pointer is read with; the window is wider
        // than the aspect ratio, so the canvas is centred in it.
        const double scale = GetParam();
        width = static_cast<int32_t>(layout::kWidth * scale) + 40;
        height = static_cast<int32_t>(layout::kHeight * scale);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cairo_t* cr = cairo_create(surface);
        editor->paint(cr, width, height);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }

    // Window pixels of a canvas point.
    double px(double x) const { return 20.0 + x * GetParam(); }
    double py(double y) const { return y * GetParam(); }
    void click(double x, double y, uint32_t time = 1000) {
        editor->pointerPressed(px(x), py(y), 1, false, time);
        editor->pointerReleased(px(x), py(y), 1);
    }
    void drag(const layout::Rect& knob, double rise, bool shift) {
        time += 1000; // apart: never a double-click
        editor->pointerPressed(px(knob.cx()), py(knob.cy()), 1, shift, time);
        editor->pointerMoved(px(knob.cx()), py(knob.cy() - rise / 2), shift);
        editor->pointerMoved(px(knob.cx()), py(knob.cy() - rise), shift);
        editor->pointerReleased(px(knob.cx()), py(knob.cy() - rise), 1);
    }
    const kravlon_ui::ParameterIndices& at() const { return model().indices(); }

    std::unique_ptr<RecordingController> controller;
    std::unique_ptr<Editor> editor;
    int32_t width = 0, height = 0;
    uint32_t time = 100000;
};

TEST_P(EditorInput, AClickOnATileSelectsItsEffectInOneGesture) {
    const layout::Rect tile = layout::tile(13);
    click(tile.cx(), tile.cy());
    const std::vector<Call> expected = {{Call::Kind::Begin, at().effect, 0.0f},
                                        {Call::Kind::Set, at().effect, 13.0f},
                                        {Call::Kind::End, at().effect, 0.0f}};
    EXPECT_EQ(controller->calls, expected);
    EXPECT_EQ(editor->selectedEffect(), 13);
}

TEST_P(EditorInput, DragsMoveAKnobOverTwoHundredUnitsOrTenTimesFinerWithShift) {
    // Mix: 0 to 100 %, linear, from its default of 50 %.
    drag(layout::mainKnob(1), 40.0, false);
    EXPECT_NEAR(controller->lastSet(at().mix), 70.0f, 0.01f);
    drag(layout::mainKnob(1), 40.0, true);
    EXPECT_NEAR(controller->lastSet(at().mix), 72.0f, 0.01f);
    drag(layout::mainKnob(1), -400.0, false); // held at the end of the range
    EXPECT_EQ(controller->lastSet(at().mix), 0.0f);
    EXPECT_TRUE(controller->gesturesBalanced());
    EXPECT_EQ(editor->value(at().mix), 0.0f);
}

TEST_P(EditorInput, ADoubleClickRestoresTheDefaultAndTheWheelSteps) {
    const layout::Rect output = layout::mainKnob(0);
    drag(output, 100.0, false);
    ASSERT_NE(editor->value(at().output), 0.0f);
    click(output.cx(), output.cy(), 9000);
    click(output.cx(), output.cy(), 9200);
    EXPECT_EQ(controller->lastSet(at().output), 0.0f); // "Output" defaults to 0 dB

    const layout::Rect amount = layout::linkKnob(2);
    editor->wheel(px(amount.cx()), py(amount.cy()), 3, false);
    EXPECT_NEAR(controller->lastSet(at().amounts[2]), 3.0f, 1e-4f);
    editor->wheel(px(amount.cx()), py(amount.cy()), 1, true);
    EXPECT_NEAR(controller->lastSet(at().amounts[2]), 3.1f, 1e-4f);
    EXPECT_TRUE(controller->gesturesBalanced());
}

TEST_P(EditorInput, KeysWorkOnTheFocusedControl) {
    click(layout::tile(0).cx(), layout::tile(0).cy());
    editor->keyPressed(Key::Right, '\0', false);
    editor->keyPressed(Key::Down, '\0', false);
    EXPECT_EQ(editor->selectedEffect(), 5);
    editor->keyPressed(Key::Tab, '\0', false); // the tiles, then "Output"
    EXPECT_EQ(editor->focus(), (Control{Control::Kind::Knob, at().output}));
    editor->keyPressed(Key::End, '\0', false);
    EXPECT_EQ(controller->lastSet(at().output), 12.0f);
    editor->keyPressed(Key::Delete, '\0', false);
    EXPECT_EQ(controller->lastSet(at().output), 0.0f);
    editor->keyPressed(Key::BackTab, '\0', false);
    editor->keyPressed(Key::BackTab, '\0', false);
    editor->keyPressed(Key::BackTab, '\0', false);
    editor->keyPressed(Key::Space, '\0', false); // the "Mode" switch
    EXPECT_EQ(controller->lastSet(at().mode), 1.0f);
    EXPECT_TRUE(editor->linkMode());
    EXPECT_TRUE(controller->gesturesBalanced());
}

TEST_P(EditorInput, TypedValuesFollowTheParametersOwnTextRules) {
    const layout::Rect output = layout::mainKnob(0);
    click(output.cx(), output.cy());
    struct Case {
        const char* typed;
        bool taken;
        float plain;
    };
    const Case cases[] = {
        {"-6.5 dB", true, -6.5f},
        {"-100", true, -24.0f}, // held to the range
        {"loud", false, 0.0f},
        {"1e999", false, 0.0f}, // not a number; not finite
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        controller->calls.clear();
        editor->keyPressed(Key::Character, c.typed[0], false);
        for (const char* letter = c.typed + 1; *letter != '\0'; ++letter) {
            editor->keyPressed(*letter == ' ' ? Key::Space : Key::Character, *letter, false);
        }
        editor->keyPressed(Key::Enter, '\0', false);
        if (c.taken) {
            EXPECT_FALSE(editor->editing());
            EXPECT_EQ(controller->lastSet(at().output), c.plain);
        } else {
            EXPECT_TRUE(editor->editing()); // kept open to be corrected
            EXPECT_TRUE(controller->calls.empty());
            editor->keyPressed(Key::Escape, '\0', false);
        }
    }
    // Enter opens the field with the value's text, to be edited.
    click(layout::tile(0).cx(), layout::tile(0).cy());
    for (int32_t tab = 0; tab < 3; ++tab) {
        editor->keyPressed(Key::Tab, '\0', false); // to "Soft Clip"'s own amount
    }
    editor->keyPressed(Key::Enter, '\0', false);
    ASSERT_TRUE(editor->editing());
    for (int32_t i = 0; i < 8; ++i) {
        editor->keyPressed(Key::Backspace, '\0', false);
    }
    editor->keyPressed(Key::Character, '4', false);
    editor->keyPressed(Key::Character, '0', false);
    editor->keyPressed(Key::Enter, '\0', false);
    EXPECT_EQ(controller->lastSet(at().amounts[0]), 40.0f);
}

TEST_P(EditorInput, TheMenuSetsEveryValueOfAProgram) {
    click(layout::kProgramButton.cx(), layout::kProgramButton.cy());
    ASSERT_TRUE(editor->menuOpen());
    const layout::Rect item = layout::menuItem(20);
    click(item.cx(), item.cy());
    EXPECT_FALSE(editor->menuOpen());
    EXPECT_EQ(editor->matchingProgram(), 20);
    const std::vector<float> program = model().programValues(20);
    for (std::size_t i = 0; i < program.size(); ++i) {
        EXPECT_EQ(editor->value(static_cast<int32_t>(i)), program[i]) << i;
    }
    EXPECT_TRUE(controller->gesturesBalanced());
}

TEST_P(EditorInput, HostValuesAreShownAndNeverWrittenBack) {
    editor->parameterChanged(at().effect, 7.0f);
    editor->parameterChanged(at().mode, 1.0f);
    editor->parameterChanged(at().amounts[7], 55.0f);
    editor->parameterChanged(at().mix, std::nanf("")); // refused
    EXPECT_TRUE(editor->needsRedraw());
    EXPECT_TRUE(controller->calls.empty());
    EXPECT_EQ(editor->selectedEffect(), 7);
    EXPECT_TRUE(editor->linkMode());
    EXPECT_EQ(editor->value(at().mix), 50.0f);
}

TEST_P(EditorInput, TheGripAsksForSizesAtTheFixedAspectRatio) {
    const layout::Rect grip = layout::kResizeGrip;
    editor->pointerPressed(px(grip.cx()), py(grip.cy()), 1, false, 100);
    editor->pointerMoved(px(grip.cx()) + 160, py(grip.cy()) + 20, false);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(editor->takeResizeRequest(w, h));
    EXPECT_EQ(w, width + 160);
    EXPECT_NEAR(static_cast<double>(w) / h, layout::kWidth / layout::kHeight, 0.01);
    editor->pointerReleased(px(grip.cx()) + 160, py(grip.cy()) + 20, 1);
    EXPECT_FALSE(editor->takeResizeRequest(w, h));
}

INSTANTIATE_TEST_SUITE_P(Scales, EditorInput, ::testing::Values(1.0, 1.5));

} // namespace

} // namespace kravlon_ui_test
