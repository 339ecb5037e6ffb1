#include "lv2/description.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "lv2/port_layout.h"

namespace plx::lv2 {

namespace {

constexpr const char* kDefaultPresetName = "Default";

struct NamedPreset {
    std::string name;
    std::vector<float> values; // plain values in parameter order, complete
};

// Turtle's short string: quotes, backslashes and line ends escaped.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out + "\"";
}

// The shortest decimal that reads back as the same float, always with a decimal point, so the
// text is the same on every build machine.
std::string decimal(float value) {
    char text[64];
    for (int digits = 1; digits <= 12; ++digits) {
        std::snprintf(text, sizeof text, "%.*f", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) {
            return text;
        }
    }
    throw std::runtime_error("no decimal text for a port value");
}

bool validSymbol(const std::string& symbol) {
    if (symbol.empty() || (symbol[0] >= '0' && symbol[0] <= '9')) {
        return false;
    }
    for (char c : symbol) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && c != '_' && !(c >= '0' && c <= '9')) {
            return false;
        }
    }
    return true;
}

// The units extension's unit for a registry unit label; empty for none.
std::string unitFor(const ParamSpec& descriptor) {
    if (descriptor.unit.empty()) {
        return {};
    }
    if (descriptor.unit == "dB") {
        return "units:db";
    }
    if (descriptor.unit == "%") {
        return "units:pc";
    }
    if (descriptor.unit == "Hz") {
        return "units:hz";
    }
    if (descriptor.unit == "ms") {
        return "units:ms";
    }
    if (descriptor.unit == "s") {
        return "units:s";
    }
    throw std::runtime_error("no LV2 unit for \"" + descriptor.unit + "\" of parameter " +
                             descriptor.id);
}

std::string slug(const std::string& name) {
    std::string out;
    bool gap = false;
    for (char c : name) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        const bool upper = c >= 'A' && c <= 'Z';
        if (keep || upper) {
            if (gap && !out.empty()) {
                out += '-';
            }
            out += upper ? static_cast<char>(c - 'A' + 'a') : c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return out;
}

// The boards cut longer texts: the brand to 11 characters, the label to 16.
constexpr std::size_t kLongestBrand = 11;
constexpr std::size_t kLongestLabel = 16;

void checkIdentity(const BundleIdentity& identity) {
    if (std::string(identity.brand).size() > kLongestBrand) {
        throw std::runtime_error("the brand is longer than 11 characters");
    }
    if (std::string(identity.label).size() > kLongestLabel) {
        throw std::runtime_error("the label is longer than 16 characters");
    }
}

void checkDescribable(const Plugin& plugin) {
    if (plugin.info.numInputs != kAudioChannels || plugin.info.numOutputs != kAudioChannels) {
        throw std::runtime_error("the LV2 shell describes stereo plug-ins only");
    }
    for (const ParamSpec& descriptor : plugin.params) {
        if (!validSymbol(descriptor.id)) {
            throw std::runtime_error("parameter id \"" + descriptor.id +
                                     "\" is not an LV2 port symbol");
        }
        for (const FixedPort& port : kAudioPorts) {
            if (descriptor.id == port.symbol) {
                throw std::runtime_error("parameter id \"" + descriptor.id +
                                         "\" is the symbol of a fixed port");
            }
        }
        if (descriptor.id == kTransportPort.symbol || descriptor.id == kEnabledPortInfo.symbol ||
            descriptor.id == kInputLevelPortInfo.symbol ||
            descriptor.id == kOutputLevelPortInfo.symbol) {
            throw std::runtime_error("parameter id \"" + descriptor.id +
                                     "\" is the symbol of a fixed port");
        }
    }
}

// A program's value as a port value: the bank maps it to the same stored value as the port
// does, so only what lies outside the port's range (where both clamp) needs bringing in.
float withinRange(const ParamSpec& descriptor, float plain) {
    if (!(plain == plain)) {
        return descriptor.defaultValue;
    }
    const float low =
        descriptor.minValue < descriptor.maxValue ? descriptor.minValue : descriptor.maxValue;
    const float high =
        descriptor.minValue < descriptor.maxValue ? descriptor.maxValue : descriptor.minValue;
    return plain < low ? low : (plain > high ? high : plain);
}

// The factory programs with every value given (a short program keeps the defaults, as the
// program bank does), then "Default".
std::vector<NamedPreset> presetsOf(const Plugin& plugin) {
    std::vector<float> defaults;
    for (const ParamSpec& descriptor : plugin.params) {
        defaults.push_back(descriptor.defaultValue);
    }
    std::vector<NamedPreset> presets;
    for (const Program& program : plugin.programs) {
        NamedPreset preset{program.name, defaults};
        for (std::size_t i = 0; i < defaults.size() && i < program.values.size(); ++i) {
            preset.values[i] = withinRange(plugin.params[i], program.values[i]);
        }
        presets.push_back(preset);
    }
    presets.push_back({kDefaultPresetName, defaults});
    std::vector<std::string> uris;
    for (const NamedPreset& preset : presets) {
        const std::string id = slug(preset.name);
        if (id.empty()) {
            throw std::runtime_error("preset \"" + preset.name + "\" has no URI-safe letters");
        }
        for (const std::string& seen : uris) {
            if (seen == id) {
                throw std::runtime_error("two presets share the URI of \"" + preset.name + "\"");
            }
        }
        uris.push_back(id);
    }
    return presets;
}

// Ports after the first follow a comma: "lv2:port [ ... ] , [ ... ]".
void openPort(std::ostream& out, bool first) { out << (first ? "    lv2:port [\n" : "    [\n"); }

void writeFixedPort(std::ostream& out, const char* classes, const FixedPort& port, bool first) {
    openPort(out, first);
    out << "        a " << classes << " ;\n"
        << "        lv2:index " << port.index << " ;\n"
        << "        lv2:symbol " << quoted(port.symbol) << " ;\n"
        << "        lv2:name " << quoted(port.name);
}

void writeParameterPort(std::ostream& out, int32_t index, const ParamSpec& descriptor) {
    openPort(out, false);
    out << "        a lv2:InputPort, lv2:ControlPort ;\n"
        << "        lv2:index " << parameterPort(index) << " ;\n"
        << "        lv2:symbol " << quoted(descriptor.id) << " ;\n"
        << "        lv2:name " << quoted(descriptor.name) << " ;\n"
        << "        lv2:default " << decimal(descriptor.defaultValue) << " ;\n"
        << "        lv2:minimum " << decimal(descriptor.minValue) << " ;\n"
        << "        lv2:maximum " << decimal(descriptor.maxValue);
    std::vector<std::string> properties;
    switch (descriptor.kind) {
    case ParamKind::Choice:
        properties = {"lv2:integer", "lv2:enumeration"};
        break;
    case ParamKind::Integer:
        properties = {"lv2:integer"};
        break;
    case ParamKind::Toggle:
        properties = {"lv2:toggled"};
        break;
    case ParamKind::Continuous:
        if (descriptor.logarithmic) {
            properties = {"pprops:logarithmic"};
        }
        break;
    }
    if (!descriptor.automatable) {
        properties.push_back("pprops:expensive");
    }
    for (std::size_t i = 0; i < properties.size(); ++i) {
        out << (i == 0 ? " ;\n        lv2:portProperty " : ", ") << properties[i];
    }
    const std::string unit = unitFor(descriptor);
    if (!unit.empty()) {
        out << " ;\n        units:unit " << unit;
    }
    for (std::size_t entry = 0; entry < descriptor.choices.size(); ++entry) {
        out << (entry == 0 ? " ;\n        lv2:scalePoint " : " ,\n            ") << "[ rdfs:label "
            << quoted(descriptor.choices[entry]) << " ; rdf:value "
            << decimal(static_cast<float>(entry)) << " ]";
    }
    out << "\n    ]";
}

// The host's bypass switch, after the parameters.
void writeEnabledPort(std::ostream& out) {
    openPort(out, false);
    out << "        a lv2:InputPort, lv2:ControlPort ;\n"
        << "        lv2:index " << kEnabledPort << " ;\n"
        << "        lv2:symbol " << quoted(kEnabledPortInfo.symbol) << " ;\n"
        << "        lv2:name " << quoted(kEnabledPortInfo.name) << " ;\n"
        << "        lv2:default 1 ;\n"
        << "        lv2:minimum 0 ;\n"
        << "        lv2:maximum 1 ;\n"
        << "        lv2:designation lv2:enabled ;\n"
        << "        lv2:portProperty lv2:toggled\n"
        << "    ]";
}

// What the plug-in publishes for its editor, after the bypass switch.
void writeLevelPort(std::ostream& out, uint32_t index, const FixedPort& port) {
    openPort(out, false);
    out << "        a lv2:OutputPort, lv2:ControlPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << quoted(port.symbol) << " ;\n"
        << "        lv2:name " << quoted(port.name) << " ;\n"
        << "        lv2:default 0 ;\n"
        << "        lv2:minimum 0 ;\n"
        << "        lv2:maximum 4 ;\n"
        << "        lv2:portProperty pprops:notOnGUI\n"
        << "    ]";
}

// LV2 hosts take an odd minor version for a development build. Every release of the product
// has an even one, twice the product's minor version, so that later releases stay greater.
int32_t lv2MinorVersion(const ProductVersion& version) { return 2 * version.minor; }

} // namespace

std::string presetUri(const BundleIdentity& identity, const std::string& name) {
    return std::string(identity.uri) + ":preset:" + slug(name);
}

void writeManifest(std::ostream& out, const Plugin& plugin, const BundleIdentity& identity) {
    checkDescribable(plugin);
    out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
        << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n"
        << "<" << identity.uri << ">\n"
        << "    a lv2:Plugin ;\n"
        << "    lv2:binary <" << identity.binary << "> ;\n"
        << "    rdfs:seeAlso <" << identity.descriptionFile << "> .\n";
    for (const NamedPreset& preset : presetsOf(plugin)) {
        out << "\n<" << presetUri(identity, preset.name) << ">\n"
            << "    a pset:Preset ;\n"
            << "    lv2:appliesTo <" << identity.uri << "> ;\n"
            << "    rdfs:seeAlso <" << identity.presetsFile << "> .\n";
    }
}

void writeDescription(std::ostream& out, const Plugin& plugin, const BundleIdentity& identity,
                      const ProductVersion& version) {
    checkDescribable(plugin);
    checkIdentity(identity);
    out << "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
        << "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
        << "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
        << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix mod: <http://moddevices.com/ns/mod#> .\n"
        << "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
        << "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
        << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
        << "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
        << "@prefix time: <http://lv2plug.in/ns/ext/time#> .\n"
        << "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
        << "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n"
        << "<" << identity.uri << ">\n"
        << "    a lv2:Plugin, lv2:DistortionPlugin, doap:Project ;\n"
        << "    doap:name " << quoted(plugin.info.name) << " ;\n"
        << "    rdfs:comment " << quoted(identity.comment) << " ;\n"
        << "    doap:maintainer [\n"
        << "        foaf:name " << quoted(plugin.info.vendor) << "\n"
        << "    ] ;\n"
        << "    lv2:minorVersion " << lv2MinorVersion(version) << " ;\n"
        << "    lv2:microVersion " << version.micro << " ;\n"
        << "    mod:brand " << quoted(identity.brand) << " ;\n"
        << "    mod:label " << quoted(identity.label) << " ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable, urid:map ;\n"
        << "    lv2:extensionData state:interface ;\n";
    writeFixedPort(out, "lv2:InputPort, lv2:AudioPort", kAudioPorts[0], true);
    out << "\n    ] ,\n";
    writeFixedPort(out, "lv2:InputPort, lv2:AudioPort", kAudioPorts[1], false);
    out << "\n    ] ,\n";
    writeFixedPort(out, "lv2:OutputPort, lv2:AudioPort", kAudioPorts[2], false);
    out << "\n    ] ,\n";
    writeFixedPort(out, "lv2:OutputPort, lv2:AudioPort", kAudioPorts[3], false);
    out << "\n    ] ,\n";
    writeFixedPort(out, "lv2:InputPort, atom:AtomPort", kTransportPort, false);
    out << " ;\n"
        << "        atom:bufferType atom:Sequence ;\n"
        << "        atom:supports time:Position ;\n"
        << "        lv2:portProperty lv2:connectionOptional ;\n"
        << "        lv2:designation lv2:control\n"
        << "    ]";
    for (int32_t i = 0; i < plugin.parameterCount(); ++i) {
        out << " ,\n";
        writeParameterPort(out, i, plugin.params[static_cast<std::size_t>(i)]);
    }
    out << " ,\n";
    writeEnabledPort(out);
    out << " ,\n";
    writeLevelPort(out, kInputLevelPort, kInputLevelPortInfo);
    out << " ,\n";
    writeLevelPort(out, kOutputLevelPort, kOutputLevelPortInfo);
    out << " .\n";
}

void writeEditorManifest(std::ostream& out, const BundleIdentity& identity,
                         const EditorIdentity& editor) {
    out << "\n@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n\n"
        << "<" << identity.uri << ">\n"
        << "    ui:ui <" << editor.uri << "> .\n\n"
        << "<" << editor.uri << ">\n"
        << "    a ui:X11UI ;\n"
        << "    ui:binary <" << editor.binary << "> ;\n"
        << "    rdfs:seeAlso <" << editor.descriptionFile << "> .\n";
}

void writeEditorDescription(std::ostream& out, const Plugin& plugin, const BundleIdentity& identity,
                            const EditorIdentity& editor) {
    checkDescribable(plugin);
    out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
        << "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
        << "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n"
        << "<" << editor.uri << ">\n"
        << "    a ui:X11UI ;\n"
        << "    lv2:requiredFeature ui:idleInterface ;\n"
        << "    lv2:optionalFeature ui:parent, ui:resize, ui:touch, urid:map, opts:options ;\n"
        << "    lv2:extensionData ui:idleInterface, ui:resize ;\n"
        << "    opts:supportedOption ui:scaleFactor";
    const FixedPort* published[] = {&kInputLevelPortInfo, &kOutputLevelPortInfo};
    for (const FixedPort* port : published) {
        out << " ;\n    ui:portNotification [\n"
            << "        ui:plugin <" << identity.uri << "> ;\n"
            << "        lv2:symbol " << quoted(port->symbol) << " ;\n"
            << "        ui:protocol ui:floatProtocol\n"
            << "    ]";
    }
    out << " .\n";
}

void writePresets(std::ostream& out, const Plugin& plugin, const BundleIdentity& identity) {
    checkDescribable(plugin);
    const std::string bank = std::string(identity.uri) + ":bank:" + slug(identity.presetBank);
    out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
        << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n"
        << "<" << bank << ">\n"
        << "    a pset:Bank ;\n"
        << "    rdfs:label " << quoted(identity.presetBank) << " .\n";
    for (const NamedPreset& preset : presetsOf(plugin)) {
        out << "\n<" << presetUri(identity, preset.name) << ">\n"
            << "    a pset:Preset ;\n"
            << "    lv2:appliesTo <" << identity.uri << "> ;\n"
            << "    rdfs:label " << quoted(preset.name) << " ;\n"
            << "    pset:bank <" << bank << ">";
        for (std::size_t i = 0; i < preset.values.size(); ++i) {
            out << (i == 0 ? " ;\n    lv2:port " : " , ") << "[\n"
                << "        lv2:symbol " << quoted(plugin.params[i].id) << " ;\n"
                << "        pset:value " << decimal(preset.values[i]) << "\n"
                << "    ]";
        }
        out << " .\n";
    }
}

} // namespace plx::lv2
