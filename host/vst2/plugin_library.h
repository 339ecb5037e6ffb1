// A plug-in module loaded into this process: dlopen with immediate binding and local symbols,
// the entry point looked up by name (VSTPluginMain, else the older main), and the module unloaded
// again when the object goes.
#pragma once

#include <string>

#include "vst2/vst2.h"

namespace vsthost {

class PluginLibrary {
public:
    // Main thread; allocates. Never throws: a failure leaves loaded() false and error() set.
    explicit PluginLibrary(const std::string& path);
    // Unloads the module. Every instance created from it must be closed before.
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    bool loaded() const { return entry_ != nullptr; }
    // The loader's message when loading or the entry point lookup failed, else empty.
    const std::string& error() const { return error_; }
    // The file loaded as a shared library but exports no VST 2 entry point.
    bool lacksEntryPoint() const { return lacksEntryPoint_; }
    const std::string& path() const { return path_; }
    // The module's VSTPluginMain (or, failing that, its older name main), or null when not
    // loaded.
    vst2::PluginEntryProc entry() const { return entry_; }

private:
    std::string path_;
    std::string error_;
    bool lacksEntryPoint_ = false;
    void* handle_ = nullptr;
    vst2::PluginEntryProc entry_ = nullptr;
};

} // namespace vsthost
