// Kravlon's LV2 identity, shared by the module's entry point and the description generator.
// The URI and the preset URIs derived from it are fixed forever: host sessions name them.
#pragma once

#include "kravlon_identity.h"
#include "lv2/description.h"

inline constexpr plx::lv2::BundleIdentity kKravlonBundle = {
    kravlon_identity::kLv2Uri,
    "kravlon.so",
    "kravlon.ttl",
    "presets.ttl",
    kravlon_identity::kDescription,
    kravlon_identity::kVendor,
    kravlon_identity::kName,
    "Factory",
};

// The editor, a ui:X11UI in a binary of its own beside the module.
inline constexpr plx::lv2::EditorIdentity kKravlonEditor = {
    kravlon_identity::kLv2EditorUri,
    "kravlon-editor.so",
    "editor.ttl",
};
