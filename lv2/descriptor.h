// The LV2 shell: the descriptor a module's lv2_descriptor hands out, and the functions in it
// that drive a plx::Plugin as an LV2 host expects. The shell translates only; it knows the
// framework's format-neutral core and nothing of the product it wraps.
#pragma once

#include <lv2/core/lv2.h>

#include "framework/plugin.h"

namespace plx::lv2 {

// Makes a new plug-in object. May throw; instantiate catches everything.
using PluginFactory = Plugin* (*)();

// What lv2_descriptor returns: the LV2 descriptor first, so that the pointer a host passes
// back to instantiate leads to the factory.
struct ModuleDescriptor {
    LV2_Descriptor descriptor;
    PluginFactory factory;
};

// Discovery threading class: hosts call these through the descriptor.
LV2_Handle instantiate(const LV2_Descriptor* descriptor, double sampleRate, const char* bundlePath,
                       const LV2_Feature* const* features);
void connectPort(LV2_Handle instance, uint32_t port, void* data);
void activate(LV2_Handle instance);
void run(LV2_Handle instance, uint32_t sampleCount);
void deactivate(LV2_Handle instance);
void cleanup(LV2_Handle instance);
const void* extensionData(const char* uri);

// A descriptor for `uri`, constant-initialised so that lv2_descriptor needs no guard.
constexpr ModuleDescriptor makeDescriptor(const char* uri, PluginFactory factory) {
    return {
        {uri, &instantiate, &connectPort, &activate, &run, &deactivate, &cleanup, &extensionData},
        factory};
}

} // namespace plx::lv2
