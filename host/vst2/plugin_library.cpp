#include "host/vst2/plugin_library.h"

#include <dlfcn.h>

namespace vsthost {

namespace {

constexpr const char* kEntryPointName = "VSTPluginMain";
// The entry point's older name, which hosts still accept; some Linux modules export only it.
constexpr const char* kLegacyEntryPointName = "main";

std::string lastLoaderError(const char* fallback) {
    const char* message = dlerror();
    return message != nullptr ? std::string(message) : std::string(fallback);
}

} // namespace

PluginLibrary::PluginLibrary(const std::string& path) : path_(path) {
    dlerror();
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        error_ = lastLoaderError("dlopen failed");
        return;
    }
    dlerror();
    void* symbol = dlsym(handle_, kEntryPointName);
    if (symbol == nullptr) {
        dlerror();
        symbol = dlsym(handle_, kLegacyEntryPointName);
    }
    if (symbol == nullptr) {
        dlerror();
        error_ = "the module exports no VSTPluginMain (nor its older name main)";
        lacksEntryPoint_ = true;
        dlclose(handle_);
        handle_ = nullptr;
        return;
    }
    // POSIX guarantees that a data pointer from dlsym converts to a function pointer.
    entry_ = reinterpret_cast<vst2::PluginEntryProc>(symbol);
}

PluginLibrary::~PluginLibrary() {
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

} // namespace vsthost
