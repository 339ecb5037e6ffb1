// What the generated description tells LV2 hosts, read back through lilv: the port layout that
// host sessions rely on (pinned here, it may only ever grow at the end), each control port's
// range, default and kind from the registry, the plug-in's identity, and the presets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/lv2/lv2_fixture.h"

namespace kravlon_lv2_test {

namespace {

constexpr const char* kLv2 = "http://lv2plug.in/ns/lv2core#";
constexpr const char* kMod = "http://moddevices.com/ns/mod#";
constexpr const char* kDoap = "http://usefulinc.com/ns/doap#";
constexpr const char* kRdfs = "http://www.w3.org/2000/01/rdf-schema#";
constexpr const char* kUnits = "http://lv2plug.in/ns/extensions/units#";

enum class Kind { AudioIn, AudioOut, Atom, Control, Level };

struct PinnedPort {
    uint32_t index;
    const char* symbol;
    Kind kind;
};

// Fixed forever: saved sessions address these ports by index and symbol.
constexpr PinnedPort kPinnedPorts[] = {
    {0, "in_l", Kind::AudioIn},     {1, "in_r", Kind::AudioIn},     {2, "out_l", Kind::AudioOut},
    {3, "out_r", Kind::AudioOut},   {4, "control", Kind::Atom},     {5, "output", Kind::Control},
    {6, "effect", Kind::Control},   {7, "mode", Kind::Control},     {8, "mix", Kind::Control},
    {9, "amt1", Kind::Control},     {10, "amt2", Kind::Control},    {11, "amt3", Kind::Control},
    {12, "amt4", Kind::Control},    {13, "amt5", Kind::Control},    {14, "amt6", Kind::Control},
    {15, "amt7", Kind::Control},    {16, "amt8", Kind::Control},    {17, "amt9", Kind::Control},
    {18, "amt10", Kind::Control},   {19, "amt11", Kind::Control},   {20, "amt12", Kind::Control},
    {21, "amt13", Kind::Control},   {22, "amt14", Kind::Control},   {23, "amt15", Kind::Control},
    {24, "amt16", Kind::Control},   {25, "enabled", Kind::Control}, {26, "level_in", Kind::Level},
    {27, "level_out", Kind::Level},
};

std::string uri(const char* prefix, const char* name) { return std::string(prefix) + name; }

class Description : public BothModules {};

TEST_F(Description, PortIndicesAndSymbolsArePinned) {
    const std::vector<lv2host::PortInfo> ports = bundle().ports();
    ASSERT_EQ(ports.size(), std::size(kPinnedPorts));
    for (const PinnedPort& pinned : kPinnedPorts) {
        const lv2host::PortInfo& port = ports[pinned.index];
        SCOPED_TRACE(pinned.symbol);
        EXPECT_EQ(port.symbol, pinned.symbol);
        EXPECT_EQ(port.isAudio, pinned.kind == Kind::AudioIn || pinned.kind == Kind::AudioOut);
        EXPECT_EQ(port.isAtom, pinned.kind == Kind::Atom);
        EXPECT_EQ(port.isControl, pinned.kind == Kind::Control || pinned.kind == Kind::Level);
        EXPECT_EQ(port.isInput, pinned.kind != Kind::AudioOut && pinned.kind != Kind::Level);
    }
}

TEST_F(Description, ControlPortsCarryTheRegistry) {
    const std::vector<lv2host::PortInfo> ports = bundle().ports();
    const Kravlon& product = registry();
    // The parameters, then the host's bypass switch, then the two levels the editor reads.
    ASSERT_EQ(ports.size(), 8u + static_cast<std::size_t>(product.parameterCount()));
    const lv2host::PortInfo& enabled =
        ports[5u + static_cast<std::size_t>(product.parameterCount())];
    EXPECT_EQ(enabled.symbol, "enabled");
    EXPECT_EQ(enabled.defaultValue, 1.0f);
    EXPECT_EQ(enabled.minimum, 0.0f);
    EXPECT_EQ(enabled.maximum, 1.0f);
    EXPECT_EQ(enabled.properties, std::vector<std::string>{uri(kLv2, "toggled")});
    EXPECT_EQ(enabled.designation, uri(kLv2, "enabled"));
    for (int32_t i = 0; i < product.parameterCount(); ++i) {
        const plx::ParamSpec& descriptor = product.params[static_cast<std::size_t>(i)];
        const lv2host::PortInfo& port = ports[5u + static_cast<std::size_t>(i)];
        SCOPED_TRACE(descriptor.id);
        EXPECT_EQ(port.symbol, descriptor.id);
        EXPECT_EQ(port.name, descriptor.name);
        EXPECT_EQ(port.minimum, descriptor.minValue);
        EXPECT_EQ(port.maximum, descriptor.maxValue);
        EXPECT_EQ(port.defaultValue, descriptor.defaultValue);
        // The VST 2 module's own name for the same index.
        EXPECT_EQ(vst->parameterName(i), descriptor.name);
        const std::string unit = descriptor.unit == "dB"  ? kUnits + std::string("db")
                                 : descriptor.unit == "%" ? kUnits + std::string("pc")
                                                          : "";
        EXPECT_EQ(port.unit, unit);
        const bool choice = descriptor.kind == plx::ParamKind::Choice;
        // Sorted, as the host lists them.
        const std::vector<std::string> enumeration{uri(kLv2, "enumeration"), uri(kLv2, "integer")};
        EXPECT_EQ(port.properties, choice ? enumeration : std::vector<std::string>{});
        EXPECT_EQ(port.scalePoints, descriptor.choices);
    }
}

TEST_F(Description, PluginClassFeaturesAndExtensions) {
    const std::string rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
    const std::vector<std::string> types = bundle().pluginValues(rdfType.c_str());
    EXPECT_NE(std::find(types.begin(), types.end(), uri(kLv2, "DistortionPlugin")), types.end());
    const std::vector<std::string> optional =
        bundle().pluginValues(uri(kLv2, "optionalFeature").c_str());
    EXPECT_NE(std::find(optional.begin(), optional.end(), uri(kLv2, "hardRTCapable")),
              optional.end());
    EXPECT_TRUE(bundle().pluginValues(uri(kLv2, "requiredFeature").c_str()).empty());
    EXPECT_EQ(bundle().pluginValues(uri(kLv2, "extensionData").c_str()),
              std::vector<std::string>{"http://lv2plug.in/ns/ext/state#interface"});
}

TEST_F(Description, IdentityIsWhatTheBoardsAndHostsShow) {
    struct Expected {
        std::string property;
        std::string value;
    };
    const Expected expected[] = {
        {uri(kDoap, "name"), "Kravlon"},  {uri(kMod, "brand"), "MORVANTIK"},
        {uri(kMod, "label"), "Kravlon"},  {uri(kLv2, "minorVersion"), "10"},
        {uri(kLv2, "microVersion"), "0"},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.property);
        EXPECT_EQ(bundle().pluginValues(e.property.c_str()), std::vector<std::string>{e.value});
    }
    EXPECT_EQ(bundle().pluginValues(uri(kRdfs, "comment").c_str()).size(), 1u);
    EXPECT_EQ(vst->vendorString(), "MORVANTIK");
}

TEST_F(Description, PresetsAreTheFactoryProgramsAndDefault) {
    std::vector<std::string> labels = bundle().presetLabels();
    std::vector<std::string> expected{"Default"};
    for (int32_t p = 0; p < vst->numPrograms(); ++p) {
        expected.push_back(vst->programName(p));
    }
    std::sort(labels.begin(), labels.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(labels, expected);
    EXPECT_EQ(expected.size(), 33u);

    // "Default" puts every parameter's port at its default, whatever was set before, and
    // leaves the bypass switch as it is.
    lv2->setControl("mix", 80.0f);
    lv2->setControl("amt4", 30.0f);
    lv2->setControl("enabled", 0.0f);
    ASSERT_TRUE(lv2->applyPreset("Default"));
    for (const lv2host::PortInfo& port : bundle().ports()) {
        if (port.isControl) {
            const float expected = port.symbol == "enabled" ? 0.0f : port.defaultValue;
            EXPECT_EQ(lv2->control(port.symbol), expected) << port.symbol;
        }
    }
    EXPECT_FALSE(lv2->applyPreset("No Such Preset"));
}

} // namespace

} // namespace kravlon_lv2_test
