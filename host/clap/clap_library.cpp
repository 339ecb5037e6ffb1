#include "host/clap/clap_library.h"

#include <dlfcn.h>

namespace claphost {

ClapLibrary::ClapLibrary(const std::string& path) : path_(path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        error_ = reason != nullptr ? reason : "cannot open " + path;
        return;
    }
    entry_ = static_cast<const clap::PluginEntry*>(dlsym(handle_, "clap_entry"));
    if (entry_ == nullptr) {
        error_ = path + " has no clap_entry";
        return;
    }
    if (!clap::isCompatible(entry_->clapVersion) || entry_->init == nullptr ||
        entry_->getFactory == nullptr) {
        error_ = path + " has an entry of an unknown version";
        return;
    }
    if (!entry_->init(path.c_str())) {
        error_ = path + ": the entry's init failed";
        return;
    }
    initialized_ = true;
    presets_ = static_cast<const clap::PresetDiscoveryFactory*>(
        entry_->getFactory(clap::kPresetDiscoveryFactoryId));
    plugins_ = static_cast<const clap::PluginFactory*>(entry_->getFactory(clap::kPluginFactoryId));
    if (plugins_ == nullptr) {
        error_ = path + " has no plug-in factory";
    }
}

ClapLibrary::~ClapLibrary() {
    if (initialized_ && entry_->deinit != nullptr) {
        entry_->deinit();
    }
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

void* ClapLibrary::symbol(const char* name) const {
    return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

} // namespace claphost
