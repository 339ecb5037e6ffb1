// The editor's drawing into an image surface, compared with the stored pictures: the same on
// every target (x86_64 and, under qemu, both ARM builds), with every curve measured from the
// effects themselves. A picture that differs is written beside the test as *-actual.png.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>

#include "tests/ui/recording_controller.h"
#include "ui/editor.h"
#include "ui/editor_layout.h"

#ifndef KRAVLON_UI_REFERENCE_DIR
#error "KRAVLON_UI_REFERENCE_DIR must name tests/ui/reference"
#endif

namespace kravlon_ui_test {

namespace {

// Text goes through the system's FreeType: a channel may differ by a step of antialiasing
// between library builds, but no more than this many pixels may differ at all.
constexpr int32_t kChannelTolerance = 24;
constexpr double kDifferingShare = 0.002;

struct Comparison {
    int64_t differing = 0;
    int32_t largest = 0;
    bool sameSize = false;
};

Comparison compare(cairo_surface_t* actual, cairo_surface_t* expected) {
    Comparison result;
    const int32_t width = cairo_image_surface_get_width(actual);
    const int32_t height = cairo_image_surface_get_height(actual);
    result.sameSize = cairo_image_surface_get_width(expected) == width &&
                      cairo_image_surface_get_height(expected) == height;
    if (!result.sameSize) {
        return result;
    }
    cairo_surface_flush(actual);
    const unsigned char* a = cairo_image_surface_get_data(actual);
    const unsigned char* e = cairo_image_surface_get_data(expected);
    const int32_t strideA = cairo_image_surface_get_stride(actual);
    const int32_t strideE = cairo_image_surface_get_stride(expected);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            int32_t worst = 0;
            for (int32_t channel = 0; channel < 3; ++channel) {
                const int32_t d =
                    std::abs(a[y * strideA + x * 4 + channel] - e[y * strideE + x * 4 + channel]);
                worst = d > worst ? d : worst;
            }
            result.largest = worst > result.largest ? worst : result.largest;
            result.differing += worst > 0 ? 1 : 0;
        }
    }
    return result;
}

struct Scene {
    const char* name;
    double scale;
    void (*set)(kravlon_ui::Editor&, const kravlon_ui::ParameterIndices&);
};

const Scene kScenes[] = {
    {"single", 1.0,
     [](kravlon_ui::Editor& editor, const kravlon_ui::ParameterIndices& at) {
         editor.parameterChanged(at.effect, 2.0f); // "Tube" at the default "Mix"
         editor.levelsChanged(0.5f, 0.4f);
     }},
    {"link", 1.25,
     [](kravlon_ui::Editor& editor, const kravlon_ui::ParameterIndices& at) {
         editor.parameterChanged(at.mode, 1.0f);
         editor.parameterChanged(at.effect, 9.0f); // "808 Purr"
         editor.parameterChanged(at.amounts[0], 50.0f);
         editor.parameterChanged(at.amounts[9], 75.0f);
         editor.parameterChanged(at.amounts[15], 30.0f);
         editor.parameterChanged(at.output, -6.0f);
         editor.levelsChanged(0.9f, 1.2f);
     }},
};

// The scene's name in test listings.
void PrintTo(const Scene& scene, std::ostream* out) { *out << scene.name; }

class EditorDrawing : public ::testing::TestWithParam<Scene> {};

TEST_P(EditorDrawing, MatchesTheStoredPicture) {
    const Scene& scene = GetParam();
    static const kravlon_ui::PluginModel model;
    RecordingController controller(model);
    kravlon_ui::Editor editor(controller, model, false);
    scene.set(editor, model.indices());
    editor.measureNow();
    const auto width = static_cast<int32_t>(kravlon_ui::layout::kWidth * scene.scale);
    const auto height = static_cast<int32_t>(kravlon_ui::layout::kHeight * scene.scale);
    cairo_surface_t* actual = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(actual);
    editor.paint(cr, width, height);
    cairo_destroy(cr);
    EXPECT_TRUE(controller.calls.empty()); // drawing asks nothing of the plug-in

    const std::string reference =
        std::string(KRAVLON_UI_REFERENCE_DIR) + "/editor-" + scene.name + ".png";
    const std::string written = std::string("editor-") + scene.name + "-actual.png";
    cairo_surface_t* expected = cairo_image_surface_create_from_png(reference.c_str());
    if (cairo_surface_status(expected) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_write_to_png(actual, written.c_str());
        cairo_surface_destroy(expected);
        cairo_surface_destroy(actual);
        FAIL() << "cannot read " << reference << "; the drawing is in " << written;
    }
    const Comparison result = compare(actual, expected);
    const double share = static_cast<double>(result.differing) / (width * height);
    std::printf("%s: %lld pixels differ (largest channel step %d)\n", scene.name,
                static_cast<long long>(result.differing), result.largest);
    const bool same =
        result.sameSize && result.largest <= kChannelTolerance && share <= kDifferingShare;
    if (!same) {
        cairo_surface_write_to_png(actual, written.c_str());
        ADD_FAILURE() << "the drawing differs from " << reference << ": " << result.differing
                      << " pixels, largest step " << result.largest << "; see " << written;
    }
    cairo_surface_destroy(expected);
    cairo_surface_destroy(actual);
}

INSTANTIATE_TEST_SUITE_P(Scenes, EditorDrawing, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<Scene>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

} // namespace kravlon_ui_test
