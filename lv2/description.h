// The bundle's description, generated from the registry and the program bank of a constructed
// plug-in so that nothing a host is told is kept by hand a second time: manifest.ttl, the
// plug-in's description and its presets. Build-time tool code; allocates freely and throws
// std::runtime_error when the plug-in cannot be described (a symbol LV2 does not allow, a unit
// without an LV2 counterpart, channels other than stereo).
#pragma once

#include <ostream>
#include <string>

#include "framework/plugin.h"

namespace plx::lv2 {

// What the registry does not hold: the product's LV2 identity.
struct BundleIdentity {
    const char* uri;             // the plug-in URI, fixed forever
    const char* binary;          // module file name inside the bundle
    const char* descriptionFile; // the plug-in's description, beside manifest.ttl
    const char* presetsFile;
    const char* comment;    // rdfs:comment
    const char* brand;      // mod:brand, at most 11 characters
    const char* label;      // mod:label, at most 16 characters
    const char* presetBank; // label of the bank holding every preset
};

// The editor's LV2 identity: a ui:X11UI with its own binary and description file.
struct EditorIdentity {
    const char* uri;
    const char* binary;
    const char* descriptionFile;
};

struct ProductVersion {
    int32_t major;
    int32_t minor;
    int32_t micro;
};

// The URI of the preset built from `name` ("Warm Tube" gives <uri>:preset:warm-tube).
std::string presetUri(const BundleIdentity& identity, const std::string& name);

void writeManifest(std::ostream& out, const Plugin& plugin, const BundleIdentity& identity);
void writeDescription(std::ostream& out, const Plugin& plugin, const BundleIdentity& identity,
                      const ProductVersion& version);
// What the manifest adds for the editor: the plug-in's ui:ui, the UI's class and binary.
void writeEditorManifest(std::ostream& out, const BundleIdentity& identity,
                         const EditorIdentity& editor);
// The editor's description: its features, extensions and the ports it is told of.
void writeEditorDescription(std::ostream& out, const Plugin& plugin, const BundleIdentity& identity,
                            const EditorIdentity& editor);
// Every factory program, in program order, then "Default" with every parameter's default.
void writePresets(std::ostream& out, const Plugin& plugin, const BundleIdentity& identity);

} // namespace plx::lv2
