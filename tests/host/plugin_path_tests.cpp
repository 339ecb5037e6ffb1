// How a tool finds the plug-in without a path: the build tree's module first, then the one
// installed beside the tool, and $KRAVLON_PLUGIN over both. Laid out in a scratch folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/vst2/plugin_path.h"

namespace kravlon_test {
namespace {

namespace fs = std::filesystem;

class PluginPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* saved = std::getenv("KRAVLON_PLUGIN");
        hadVariable = saved != nullptr;
        savedVariable = saved != nullptr ? saved : "";
        unsetenv("KRAVLON_PLUGIN");
        root = fs::temp_directory_path() /
               ("kravlon-plugin-path-" + std::to_string(static_cast<long>(getpid())));
        fs::remove_all(root);
        fs::create_directories(root / "bin");
    }
    void TearDown() override {
        fs::remove_all(root);
        if (hadVariable) {
            setenv("KRAVLON_PLUGIN", savedVariable.c_str(), 1);
        } else {
            unsetenv("KRAVLON_PLUGIN");
        }
    }
    std::string place(const std::string& relative) {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << "module";
        return toolDirectory() + "/../" + relative;
    }
    std::string toolDirectory() const { return (root / "bin").string(); }

    fs::path root;
    bool hadVariable = false;
    std::string savedVariable;
};

TEST_F(PluginPathTest, BuildTreeModuleComesBeforeTheInstalledOne) {
    const std::string installed = place("lib/vst/kravlon.so");
    EXPECT_EQ(vsthost::defaultPluginPath(toolDirectory()), installed);
    const std::string built = place("product/kravlon.so");
    EXPECT_EQ(vsthost::defaultPluginPath(toolDirectory()), built);
}

TEST_F(PluginPathTest, WithNoModuleTheBuildTreePathIsNamed) {
    EXPECT_EQ(vsthost::defaultPluginPath(toolDirectory()),
              toolDirectory() + "/../product/kravlon.so");
}

TEST_F(PluginPathTest, EnvironmentOverridesEveryCandidate) {
    place("product/kravlon.so");
    place("lib/vst/kravlon.so");
    setenv("KRAVLON_PLUGIN", "/somewhere/else.so", 1);
    EXPECT_EQ(vsthost::defaultPluginPath(toolDirectory()), "/somewhere/else.so");
    setenv("KRAVLON_PLUGIN", "", 1);
    EXPECT_EQ(vsthost::defaultPluginPath(toolDirectory()),
              toolDirectory() + "/../product/kravlon.so");
}

} // namespace
} // namespace kravlon_test
