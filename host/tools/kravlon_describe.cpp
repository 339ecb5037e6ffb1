// kravlon-describe: prints what a host sees of a plug-in module: its names and numbers, pins,
// capabilities, every parameter with its text and properties, and every program name.
// Usage: kravlon-describe [path/to/kravlon.so]
#include <cstdio>
#include <string>

#include "host/vst2/plugin_instance.h"
#include "host/vst2/plugin_library.h"
#include "host/vst2/plugin_path.h"
#include "host/vst2/tool_host.h"

using namespace vsthost;

namespace {

const char* const kCapabilities[] = {
    "receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents",
    "sendVstMidiEvent", "receiveVstTimeInfo",  "bypass",
    "offline",
};

std::string fourCharacters(int32_t id) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((static_cast<uint32_t>(id) >> shift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

std::string flagNames(int32_t flags) {
    struct Named {
        int32_t flag;
        const char* name;
    };
    const Named names[] = {
        {vst2::effFlagsHasEditor, "HasEditor"},
        {vst2::effFlagsCanReplacing, "CanReplacing"},
        {vst2::effFlagsProgramChunks, "ProgramChunks"},
        {vst2::effFlagsIsSynth, "IsSynth"},
        {vst2::effFlagsNoSoundInStop, "NoSoundInStop"},
        {vst2::effFlagsCanDoubleReplacing, "CanDoubleReplacing"},
    };
    std::string text;
    for (const Named& named : names) {
        if ((flags & named.flag) != 0) {
            text += text.empty() ? "" : " ";
            text += named.name;
        }
    }
    return text.empty() ? "none" : text;
}

void printPins(PluginInstance& plugin, const char* kind, int32_t count, bool inputs) {
    for (int32_t pin = 0; pin < count; ++pin) {
        vst2::VstPinProperties properties;
        const intptr_t filled = inputs ? plugin.inputProperties(pin, properties)
                                       : plugin.outputProperties(pin, properties);
        if (filled == 0) {
            std::printf("  %s %d: no properties\n", kind, pin);
            continue;
        }
        properties.label[sizeof(properties.label) - 1] = '\0';
        properties.shortLabel[sizeof(properties.shortLabel) - 1] = '\0';
        std::printf("  %s %d: \"%s\" short \"%s\" flags 0x%X%s%s\n", kind, pin, properties.label,
                    properties.shortLabel, static_cast<unsigned>(properties.flags),
                    (properties.flags & vst2::kVstPinIsActive) != 0 ? " active" : "",
                    (properties.flags & vst2::kVstPinIsStereo) != 0 ? " stereo" : "");
    }
}

void printParameters(PluginInstance& plugin) {
    std::printf("parameters: %d\n", plugin.numParams());
    std::printf("  %3s  %-16s %-5s %-16s %-6s %-10s %s\n", "#", "name", "label", "display", "value",
                "automate", "properties");
    for (int32_t index = 0; index < plugin.numParams(); ++index) {
        const std::string name = plugin.parameterName(index);
        const std::string label = plugin.parameterLabel(index);
        const std::string display = plugin.parameterDisplay(index);
        const float value = plugin.getParameter(index);
        const bool automatable = plugin.dispatch(vst2::effCanBeAutomated, index) != 0;
        vst2::VstParameterProperties properties;
        std::string propertyText = "none";
        if (plugin.parameterProperties(index, properties) != 0) {
            char buffer[128];
            const bool integer = (properties.flags & vst2::kVstParameterUsesIntegerMinMax) != 0;
            if (integer) {
                std::snprintf(buffer, sizeof(buffer), "flags 0x%02X min %d max %d",
                              static_cast<unsigned>(properties.flags), properties.minInteger,
                              properties.maxInteger);
            } else if ((properties.flags & vst2::kVstParameterUsesFloatStep) != 0) {
                std::snprintf(buffer, sizeof(buffer), "flags 0x%02X step %.9g",
                              static_cast<unsigned>(properties.flags),
                              static_cast<double>(properties.stepFloat));
            } else {
                std::snprintf(buffer, sizeof(buffer), "flags 0x%02X",
                              static_cast<unsigned>(properties.flags));
            }
            propertyText = buffer;
        }
        std::printf("  %3d  %-16s %-5s %-16s %-6.4f %-10s %s\n", index, name.c_str(), label.c_str(),
                    display.c_str(), static_cast<double>(value), automatable ? "yes" : "no",
                    propertyText.c_str());
    }
}

void printPrograms(PluginInstance& plugin) {
    std::printf("programs: %d (current %d, \"%s\")\n", plugin.numPrograms(), plugin.getProgram(),
                plugin.currentProgramName().c_str());
    for (int32_t program = 0; program < plugin.numPrograms(); ++program) {
        bool found = false;
        const std::string name = plugin.programName(program, &found);
        std::printf("  %2d  %s\n", program, found ? name.c_str() : "(no name)");
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 ||
        (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help"))) {
        std::fprintf(stderr, "usage: kravlon-describe [path/to/kravlon.so]\n");
        return argc > 2 ? 2 : 0;
    }
    const std::string path = argc == 2 ? argv[1] : defaultPluginPath();
    PluginLibrary library(path);
    if (!library.loaded()) {
        std::fprintf(stderr, "kravlon-describe: cannot load %s: %s\n", path.c_str(),
                     library.error().c_str());
        return 1;
    }
    ToolHost host;
    PluginInstance plugin(library.entry(), &host);
    if (!plugin.valid()) {
        std::fprintf(stderr, "kravlon-describe: %s returned no effect record\n", path.c_str());
        return 1;
    }
    const vst2::AEffect& record = *plugin.effect();
    if (record.magic != vst2::kEffectMagic) {
        std::fprintf(stderr, "kravlon-describe: %s returned a record with magic 0x%08X\n",
                     path.c_str(), static_cast<unsigned>(record.magic));
        return 1;
    }
    plugin.open();

    std::printf("module: %s\n", path.c_str());
    std::printf("effect name: \"%s\"\n", plugin.effectName().c_str());
    std::printf("vendor: \"%s\"\n", plugin.vendorString().c_str());
    std::printf("product: \"%s\"\n", plugin.productString().c_str());
    std::printf("vendor version: %ld\n", static_cast<long>(plugin.vendorVersion()));
    std::printf("record version: %d\n", record.version);
    std::printf("interface version: %ld\n",
                static_cast<long>(plugin.dispatch(vst2::effGetVstVersion)));
    std::printf("unique ID: 0x%08X '%s'\n", static_cast<unsigned>(record.uniqueID),
                fourCharacters(record.uniqueID).c_str());
    std::printf("category: %ld\n", static_cast<long>(plugin.dispatch(vst2::effGetPlugCategory)));
    std::printf("flags: 0x%X (%s)\n", static_cast<unsigned>(record.flags),
                flagNames(record.flags).c_str());
    std::printf("process functions: replacing %s, double %s, accumulating %s\n",
                record.processReplacing != nullptr ? "yes" : "no",
                record.processDoubleReplacing != nullptr ? "yes" : "no",
                record.process != nullptr ? "yes" : "no");
    std::printf("initial delay: %d samples\n", record.initialDelay);
    std::printf("tail size: %ld samples\n", static_cast<long>(plugin.tailSize()));
    std::printf("inputs: %d, outputs: %d\n", record.numInputs, record.numOutputs);
    printPins(plugin, "input", record.numInputs, true);
    printPins(plugin, "output", record.numOutputs, false);
    std::printf("MIDI channels: in %ld, out %ld\n",
                static_cast<long>(plugin.dispatch(vst2::effGetNumMidiInputChannels)),
                static_cast<long>(plugin.dispatch(vst2::effGetNumMidiOutputChannels)));
    std::printf("can do:\n");
    for (const char* capability : kCapabilities) {
        std::printf("  %-20s %ld\n", capability, static_cast<long>(plugin.canDo(capability)));
    }
    printParameters(plugin);
    printPrograms(plugin);
    return 0;
}
