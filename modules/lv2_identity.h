// Kravlon's LV2 identity, shared by the module's entry point and the description generator.
// The URI and the preset URIs derived from it are fixed forever: host sessions name them.
#pragma once

#include "lv2/description.h"

inline constexpr plx::lv2::BundleIdentity kKravlonBundle = {
    "urn:morvantik:kravlon",
    "kravlon.so",
    "kravlon.ttl",
    "presets.ttl",
    "Stereo multi-algorithm distortion: sixteen effects, alone or linked in series, each with "
    "automatic make-up gain, ending in a soft output limiter.",
    "MORVANTIK",
    "Kravlon",
    "Factory",
};

// The editor, a ui:X11UI in a binary of its own beside the module.
inline constexpr plx::lv2::EditorIdentity kKravlonEditor = {
    "urn:morvantik:kravlon#editor",
    "kravlon-editor.so",
    "editor.ttl",
};
