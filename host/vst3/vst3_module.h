// A VST 3 bundle's module loaded into this process, as hosts load it: the library of this
// machine's folder in Contents/ opened with dlopen, ModuleEntry called, the factory taken, and
// ModuleExit called before the library is closed again.
#pragma once

#include <string>

#include "vst3/plugin_factory.h"

namespace vst3host {

class Vst3Module {
public:
    // Main thread; allocates. Never throws: a failure leaves loaded() false and error() set.
    // `archFolder` is the Contents/ folder for this machine, such as "x86_64-linux".
    Vst3Module(const std::string& bundle, const std::string& archFolder);
    // Releases the factory, calls ModuleExit and unloads. Every instance must be released.
    ~Vst3Module();
    Vst3Module(const Vst3Module&) = delete;
    Vst3Module& operator=(const Vst3Module&) = delete;

    bool loaded() const { return factory_ != nullptr; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }
    vst3::IPluginFactory* factory() const { return factory_; }
    // The factory's newer interfaces, or null when it lacks them.
    vst3::IPluginFactory2* factory2() const { return factory2_; }
    vst3::IPluginFactory3* factory3() const { return factory3_; }
    // The library's own symbol, or null: for checks of the exports.
    void* symbol(const char* name) const;

private:
    std::string path_;
    std::string error_;
    void* handle_ = nullptr;
    bool entered_ = false;
    vst3::IPluginFactory* factory_ = nullptr;
    vst3::IPluginFactory2* factory2_ = nullptr;
    vst3::IPluginFactory3* factory3_ = nullptr;
};

} // namespace vst3host
