// What a CLAP host sees of kravlon.clap before and around an instance: the one export, the
// entry, one plug-in in the factory with its fixed id, features, vendor and version, its ports,
// latency, tail and render modes, and the factory programs its preset provider lists and loads.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/clap/clap_preset_index.h"
#include "tests/clap/clap_fixture.h"

#ifndef KRAVLON_VERSION_TEXT
#error "KRAVLON_VERSION_TEXT must give the product's version"
#endif

namespace kravlon_clap_test {

namespace {

class ClapModuleTests : public ClapModule {};

TEST_F(ClapModuleTests, OneEntryOnePluginWithItsIdentity) {
    claphost::ClapLibrary& library = clapLibrary();
    EXPECT_NE(library.symbol("clap_entry"), nullptr);
    EXPECT_EQ(library.symbol("VSTPluginMain"), nullptr);
    EXPECT_EQ(library.symbol("GetPluginFactory"), nullptr);
    EXPECT_EQ(library.entry()->clapVersion.major, 1u);
    EXPECT_EQ(library.entry()->getFactory("no.such.factory"), nullptr);
    EXPECT_EQ(library.entry()->getFactory(nullptr), nullptr);
    EXPECT_NE(library.entry()->getFactory("clap.preset-discovery-factory/draft-2"), nullptr);

    const clap::PluginFactory* factory = library.plugins();
    ASSERT_EQ(factory->getPluginCount(factory), 1u);
    EXPECT_EQ(factory->getPluginDescriptor(factory, 1), nullptr);
    const clap::PluginDescriptor* descriptor = factory->getPluginDescriptor(factory, 0);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->clapVersion.major, 1u);
    EXPECT_STREQ(descriptor->id, kPluginId);
    EXPECT_STREQ(descriptor->name, "Kravlon");
    EXPECT_STREQ(descriptor->vendor, "MORVANTIK");
    EXPECT_STREQ(descriptor->version, KRAVLON_VERSION_TEXT);
    std::vector<std::string> features;
    for (const char* const* feature = descriptor->features; *feature != nullptr; ++feature) {
        features.emplace_back(*feature);
    }
    EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "distortion", "stereo"}));

    // The factory makes only its own plug-in, and only for a host it understands.
    const clap::Host* host = nullptr;
    EXPECT_EQ(factory->createPlugin(factory, host, kPluginId), nullptr);
    clap::Host future{{1, 9, 0}, nullptr, "h", "v", "", "1", nullptr, nullptr, nullptr, nullptr};
    clap::Host ancient = future;
    ancient.clapVersion = {0, 9, 0};
    EXPECT_EQ(factory->createPlugin(factory, &ancient, kPluginId), nullptr);
    EXPECT_EQ(factory->createPlugin(factory, &future, "com.morvantik.other"), nullptr);
    EXPECT_EQ(factory->createPlugin(factory, &future, nullptr), nullptr);
    const clap::Plugin* made = factory->createPlugin(factory, &future, kPluginId);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->init(made)) << "a host without extensions is served";
    made->destroy(made);
}

TEST_F(ClapModuleTests, PortsLatencyTailAndRender) {
    ASSERT_NE(clap->audioPorts, nullptr);
    for (const bool isInput : {true, false}) {
        SCOPED_TRACE(isInput ? "input" : "output");
        ASSERT_EQ(clap->audioPorts->count(clap->plugin, isInput), 1u);
        clap::AudioPortInfo port{};
        ASSERT_TRUE(clap->audioPorts->get(clap->plugin, 0, isInput, &port));
        EXPECT_EQ(port.id, 0u);
        EXPECT_STREQ(port.name, isInput ? "Input" : "Output");
        EXPECT_EQ(port.flags, clap::kAudioPortIsMain);
        EXPECT_EQ(port.channelCount, 2u);
        EXPECT_STREQ(port.portType, "stereo");
        EXPECT_EQ(port.inPlacePair, 0u);
        EXPECT_FALSE(clap->audioPorts->get(clap->plugin, 1, isInput, &port));
        // The VST 2 module takes no MIDI; neither does this one.
        ASSERT_NE(clap->notePorts, nullptr);
        EXPECT_EQ(clap->notePorts->count(clap->plugin, isInput), 0u);
    }
    EXPECT_EQ(vst2->canDo("receiveVstMidiEvent"), -1);

    ASSERT_NE(clap->latency, nullptr);
    EXPECT_EQ(clap->latency->get(clap->plugin), 0u);
    // Each module reports the tail at the rate it last ran at: both run at one rate first.
    ASSERT_TRUE(clap->start(kRate, 512));
    clap->stop();
    renderVst2(testSignal(64), 64, 0, 0.0);
    clap = makeClap();
    vst2 = makeVst2();
    ASSERT_NE(clap->tail, nullptr);
    EXPECT_EQ(clap->tail->get(clap->plugin), static_cast<uint32_t>(vst2->tailSize()));
    ASSERT_NE(clap->render, nullptr);
    EXPECT_FALSE(clap->render->hasHardRealtimeRequirement(clap->plugin));
    EXPECT_TRUE(clap->render->set(clap->plugin, clap::kRenderOffline));
    EXPECT_TRUE(clap->render->set(clap->plugin, clap::kRenderRealtime));
    EXPECT_FALSE(clap->render->set(clap->plugin, 2));
    EXPECT_EQ(clap->plugin->getExtension(clap->plugin, "clap.note-name"), nullptr);
    EXPECT_EQ(clap->plugin->getExtension(clap->plugin, nullptr), nullptr);
    EXPECT_NE(clap->plugin->getExtension(clap->plugin, "clap.preset-load.draft/2"), nullptr);
}

// A preset browser lists the 32 factory programs by the VST 2 module's names, inside the
// plug-in, as factory content of this plug-in; each loads the program's values.
TEST_F(ClapModuleTests, FactoryProgramsAreListedAndLoaded) {
    const claphost::PresetIndex index = claphost::indexPresets(clapLibrary());
    EXPECT_TRUE(index.errors.empty()) << index.errors.front();
    EXPECT_EQ(index.providerIds,
              (std::vector<std::string>{"com.morvantik.kravlon.factory-programs"}));
    ASSERT_EQ(index.presets.size(), static_cast<std::size_t>(kPrograms));
    for (int32_t p = 0; p < kPrograms; ++p) {
        SCOPED_TRACE(p);
        const claphost::IndexedPreset& preset = index.presets[static_cast<std::size_t>(p)];
        EXPECT_EQ(preset.name, vst2->programName(p));
        EXPECT_EQ(preset.loadKey, std::to_string(p));
        EXPECT_EQ(preset.pluginIds, (std::vector<std::string>{std::string("clap:") + kPluginId}));
        EXPECT_EQ(preset.flags, clap::kPresetIsFactoryContent);
        EXPECT_EQ(preset.creators, (std::vector<std::string>{"MORVANTIK"}));
    }
    EXPECT_EQ(clap->programCount(), kPrograms);
    EXPECT_EQ(clap->programNames().back(), vst2->programName(kPrograms - 1));
    EXPECT_FALSE(clap->loadProgram(kPrograms));

    vst2->setProgram(20);
    ASSERT_TRUE(clap->loadProgram(20));
    EXPECT_EQ(clap->record.presetsLoaded, (std::vector<std::string>{"20"}));
    EXPECT_EQ(clap->record.parameterRescans, 1u);
    EXPECT_EQ(clap->record.lastRescanFlags, clap::kParamRescanValues);
    EXPECT_EQ(clap->saveState(), vst2->getChunk());

    const clap::PluginPresetLoad* load = clap->presetLoad;
    for (const char* key : {"32", "-1", "", "1x", " 1", "99999999999999999999"}) {
        EXPECT_FALSE(load->fromLocation(clap->plugin, clap::kPresetLocationPlugin, nullptr, key))
            << key;
    }
    EXPECT_FALSE(load->fromLocation(clap->plugin, clap::kPresetLocationPlugin, nullptr, nullptr));
    EXPECT_FALSE(load->fromLocation(clap->plugin, clap::kPresetLocationFile, "/tmp/x", "1"));
    EXPECT_EQ(clap->record.presetErrors.size(), 8u);
    EXPECT_EQ(clap->saveState(), vst2->getChunk());
}

// The provider answers only for presets inside the plug-in, and a receiver may stop it.
TEST_F(ClapModuleTests, PresetProviderRefusesOtherLocationsAndStopsWhenAsked) {
    const clap::PresetDiscoveryFactory* factory = clapLibrary().presets();
    ASSERT_NE(factory, nullptr);
    ASSERT_EQ(factory->count(factory), 1u);
    EXPECT_EQ(factory->getDescriptor(factory, 1), nullptr);
    const clap::PresetIndexer indexer{
        clap::kVersion,
        "test",
        "",
        "",
        "",
        nullptr,
        [](const clap::PresetIndexer*, const clap::PresetFiletype*) { return true; },
        [](const clap::PresetIndexer*, const clap::PresetLocation*) { return true; },
        nullptr,
        nullptr};
    EXPECT_EQ(factory->create(factory, &indexer, "no.such.provider"), nullptr);
    EXPECT_EQ(factory->create(factory, nullptr, "com.morvantik.kravlon.factory-programs"), nullptr);
    const clap::PresetProvider* provider =
        factory->create(factory, &indexer, "com.morvantik.kravlon.factory-programs");
    ASSERT_NE(provider, nullptr);
    ASSERT_TRUE(provider->init(provider));
    int begun = 0;
    clap::PresetMetadataReceiver receiver{};
    receiver.receiverData = &begun;
    receiver.beginPreset = [](const clap::PresetMetadataReceiver* r, const char*, const char*) {
        return ++*static_cast<int*>(r->receiverData) < 3;
    };
    EXPECT_FALSE(provider->getMetadata(provider, clap::kPresetLocationFile, "/tmp", &receiver));
    EXPECT_EQ(begun, 0);
    EXPECT_TRUE(provider->getMetadata(provider, clap::kPresetLocationPlugin, nullptr, &receiver));
    EXPECT_EQ(begun, 3);
    provider->destroy(provider);
}

} // namespace

} // namespace kravlon_clap_test
