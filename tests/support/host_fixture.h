// A test fixture that loads the built kravlon.so exactly as a VST 2 host does and gives each
// test a fresh instance created through a ToolHost. The module is loaded once per process
// and stays loaded; each instance is closed with effClose at the end of its test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "host/vst2/plugin_instance.h"
#include "host/vst2/plugin_library.h"
#include "host/vst2/tool_host.h"

#ifndef KRAVLON_PLUGIN_PATH
#error "KRAVLON_PLUGIN_PATH must name the built kravlon.so"
#endif

namespace kravlon_test {

// Parameter indices of the product, as hosts see them.
enum Param : int32_t { kOutput = 0, kEffect = 1, kMode = 2, kMix = 3, kFirstAmount = 4 };
constexpr int32_t kParamCount = 20;

class HostFixture : public ::testing::Test {
protected:
    static vsthost::PluginLibrary& library() {
        static vsthost::PluginLibrary module(KRAVLON_PLUGIN_PATH);
        return module;
    }

    // A further instance through `instanceHost`, or with a null callback when it is null.
    static std::unique_ptr<vsthost::PluginInstance> makeInstance(vsthost::ToolHost* instanceHost) {
        return std::make_unique<vsthost::PluginInstance>(library().entry(), instanceHost);
    }

    // Every parameter's normalized value, in index order.
    static std::vector<float> parameters(vsthost::PluginInstance& instance) {
        std::vector<float> all;
        for (int32_t i = 0; i < instance.numParams(); ++i) {
            all.push_back(instance.getParameter(i));
        }
        return all;
    }

    void SetUp() override {
        ASSERT_TRUE(library().loaded()) << library().error();
        plugin = makeInstance(&host);
        ASSERT_TRUE(plugin->valid()) << "VSTPluginMain returned no record";
    }

    void TearDown() override { plugin.reset(); }

    // What a host does before playing: announce rate and block size, then switch on.
    void prepare(float sampleRate, int32_t blockSize) {
        plugin->setSampleRate(sampleRate);
        plugin->setBlockSize(blockSize);
        plugin->resume();
    }

    // Declared before the instance, so that it outlives it.
    vsthost::ToolHost host;
    std::unique_ptr<vsthost::PluginInstance> plugin;
};

} // namespace kravlon_test
