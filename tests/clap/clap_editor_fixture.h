// The CLAP module's editor as a host meets it without a display: kravlon.clap copied into a
// folder of its own beside a stand-in for the editor library (or none), loaded from there as
// hosts load it, so that the module finds the stand-in where it looks for its editor. The
// stand-in records what the module tells its editor and hands the tests the callbacks a click
// would call.
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "host/clap/clap_library.h"
#include "host/clap/clap_plugin.h"
#include "tests/clap/fake_editor/fake_editor_state.h"

#ifndef KRAVLON_FAKE_EDITORS_DIR
#error "KRAVLON_FAKE_EDITORS_DIR must name the folder of the editor library's stand-ins"
#endif

namespace kravlon_clap_test {

// What lies beside the copied module as kravlon-editor.so: nothing, or a stand-in.
enum class EditorLibrary { None, Ok, OldVersion, NoEntry };

class ModuleBesideEditor {
public:
    explicit ModuleBesideEditor(EditorLibrary library) {
        namespace fs = std::filesystem;
        static std::atomic<int> count{0};
        folder = fs::temp_directory_path() / ("kravlon-clap-editor-" + std::to_string(::getpid()) +
                                              "-" + std::to_string(count++));
        fs::create_directories(folder);
        fs::copy_file(KRAVLON_CLAP_PATH, folder / "kravlon.clap");
        const char* names[] = {"", "ok.so", "old-version.so", "no-entry.so"};
        if (library != EditorLibrary::None) {
            fs::copy_file(fs::path(KRAVLON_FAKE_EDITORS_DIR) / names[static_cast<int>(library)],
                          folder / "kravlon-editor.so");
        }
        module = std::make_unique<claphost::ClapLibrary>((folder / "kravlon.clap").string());
    }
    ~ModuleBesideEditor() {
        module.reset();
        std::filesystem::remove_all(folder);
    }

    claphost::ClapLibrary& library() { return *module; }

    // The stand-in's record once the module has loaded it, else null.
    kravlon_fake_editor::State* state() const {
        void* handle =
            dlopen((folder / "kravlon-editor.so").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (handle == nullptr) {
            return nullptr;
        }
        const auto entry = reinterpret_cast<kravlon_fake_editor::StateEntry>(
            dlsym(handle, kravlon_fake_editor::kStateSymbol));
        dlclose(handle);
        return entry != nullptr ? entry() : nullptr;
    }

private:
    std::filesystem::path folder;
    std::unique_ptr<claphost::ClapLibrary> module;
};

// An X11 window as a host hands it over; the stand-in never looks at it.
inline clap::Window x11Window(unsigned long id = 0x1234) {
    clap::Window window{};
    window.api = clap::kWindowApiX11;
    window.x11 = id;
    return window;
}

// Creates the editor and opens it in a window: what a host does to show it.
inline bool openEditor(claphost::ClapPlugin& plugin) {
    const clap::Window window = x11Window();
    return plugin.gui != nullptr && plugin.gui->create(plugin.plugin, clap::kWindowApiX11, false) &&
           plugin.gui->setParent(plugin.plugin, &window) && plugin.gui->show(plugin.plugin);
}

} // namespace kravlon_clap_test
