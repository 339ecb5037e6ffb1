#include "host/core/hosted_plugin.h"

namespace hostcore {

const char* pluginFormatName(PluginFormat format) {
    switch (format) {
    case PluginFormat::Vst2:
        return "VST 2";
    case PluginFormat::Vst3:
        return "VST 3";
    case PluginFormat::Lv2:
        return "LV2";
    case PluginFormat::Clap:
        return "CLAP";
    }
    return "unknown";
}

} // namespace hostcore
