#include "host/plugin_loader.h"

#include "host/clap/hosted_clap.h"
#include "host/core/parameter_lookup.h"
#include "host/lv2/hosted_lv2.h"
#include "host/vst2/hosted_vst2.h"
#include "host/vst3/hosted_vst3.h"

#ifndef KRAVLON_VST3_ARCH
#error "KRAVLON_VST3_ARCH must name this machine's folder in a VST 3 bundle's Contents/"
#endif

namespace hostformats {

namespace {

bool endsWith(std::string path, const std::string& suffix) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path.size() > suffix.size() &&
           hostcore::equalIgnoringCase(path.substr(path.size() - suffix.size()), suffix);
}

} // namespace

hostcore::PluginFormat formatOfPath(const std::string& path) {
    if (endsWith(path, ".vst3")) {
        return hostcore::PluginFormat::Vst3;
    }
    if (endsWith(path, ".lv2")) {
        return hostcore::PluginFormat::Lv2;
    }
    if (endsWith(path, ".clap")) {
        return hostcore::PluginFormat::Clap;
    }
    return hostcore::PluginFormat::Vst2;
}

std::unique_ptr<hostcore::PluginModule> loadModule(const std::string& path, std::string& error) {
    switch (formatOfPath(path)) {
    case hostcore::PluginFormat::Vst3: {
        auto module = std::make_unique<vst3host::Vst3BundleModule>(path, KRAVLON_VST3_ARCH);
        if (!module->loaded()) {
            error = module->loadError();
            return nullptr;
        }
        return module;
    }
    case hostcore::PluginFormat::Lv2: {
        auto module = std::make_unique<lv2host::Lv2BundleModule>(path);
        if (!module->loaded()) {
            error = module->loadError();
            return nullptr;
        }
        return module;
    }
    case hostcore::PluginFormat::Clap: {
        auto module = std::make_unique<claphost::ClapModule>(path);
        if (!module->loaded()) {
            error = module->loadError();
            return nullptr;
        }
        return module;
    }
    case hostcore::PluginFormat::Vst2:
        break;
    }
    auto module = std::make_unique<vsthost::Vst2Module>(path);
    if (!module->loaded()) {
        error = module->loadError();
        return nullptr;
    }
    return module;
}

} // namespace hostformats
