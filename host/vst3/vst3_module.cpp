#include "host/vst3/vst3_module.h"

#include <dlfcn.h>

namespace vst3host {

namespace {

// <name>.vst3/Contents/<arch>/<name>.so, as the bundle format lays it out.
std::string libraryPath(std::string bundle, const std::string& archFolder) {
    while (bundle.size() > 1 && bundle.back() == '/') {
        bundle.pop_back();
    }
    const std::size_t slash = bundle.rfind('/');
    std::string name = slash == std::string::npos ? bundle : bundle.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        name.resize(dot);
    }
    return bundle + "/Contents/" + archFolder + "/" + name + ".so";
}

} // namespace

Vst3Module::Vst3Module(const std::string& bundle, const std::string& archFolder)
    : path_(libraryPath(bundle, archFolder)) {
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* message = dlerror();
        error_ = message != nullptr ? message : "dlopen failed";
        return;
    }
    const auto entry = reinterpret_cast<vst3::ModuleEntryProc>(symbol("ModuleEntry"));
    const auto getFactory = reinterpret_cast<vst3::GetFactoryProc>(symbol("GetPluginFactory"));
    if (entry == nullptr || getFactory == nullptr) {
        error_ = path_ + " exports no ModuleEntry or GetPluginFactory";
        return;
    }
    if (!entry(handle_)) {
        error_ = "ModuleEntry failed";
        return;
    }
    entered_ = true;
    factory_ = getFactory();
    if (factory_ == nullptr) {
        error_ = "GetPluginFactory returned null";
        return;
    }
    void* newer = nullptr;
    if (factory_->queryInterface(reinterpret_cast<const char*>(vst3::kIPluginFactory2Iid.bytes),
                                 &newer) == vst3::kResultOk) {
        factory2_ = static_cast<vst3::IPluginFactory2*>(newer);
    }
    newer = nullptr;
    if (factory_->queryInterface(reinterpret_cast<const char*>(vst3::kIPluginFactory3Iid.bytes),
                                 &newer) == vst3::kResultOk) {
        factory3_ = static_cast<vst3::IPluginFactory3*>(newer);
    }
}

Vst3Module::~Vst3Module() {
    for (vst3::FUnknown* reference :
         {static_cast<vst3::FUnknown*>(factory3_), static_cast<vst3::FUnknown*>(factory2_),
          static_cast<vst3::FUnknown*>(factory_)}) {
        if (reference != nullptr) {
            reference->release();
        }
    }
    if (entered_) {
        if (const auto exit = reinterpret_cast<vst3::ModuleExitProc>(symbol("ModuleExit"))) {
            exit();
        }
    }
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

void* Vst3Module::symbol(const char* name) const {
    return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

} // namespace vst3host
