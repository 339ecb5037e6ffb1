// At the end of the suite, cairo's and fontconfig's caches for the process (the fonts the
// drawing selected) are released, so that leak checkers see only what the editor itself
// leaves behind.
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

namespace kravlon_ui_test {

namespace {

class LibraryCaches : public ::testing::Environment {
public:
    void TearDown() override {
        cairo_debug_reset_static_data();
        FcFini();
    }
};

const auto* const kLibraryCaches = ::testing::AddGlobalTestEnvironment(new LibraryCaches);

} // namespace

} // namespace kravlon_ui_test
