// The editor as the gui extension shows it: an editor library loaded with dlopen from beside
// the .clap file only when the host creates the editor, shown in the host's X11 window and
// driven by the host's timer (and, where the host watches descriptors, by the editor's X11
// connection). Edits go to the instance's queue, which the next process or flush sends to the
// host; values the host set and the levels are taken from the instance on each timer tick.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "clap/clap_gui.h"
#include "framework/editor_library.h"

namespace plx {

class ClapInstance;

// The host's side of the editor, as the instance found it at init. `timers` is never null.
struct ClapEditorHost {
    const clap::Host* host;
    const clap::HostTimerSupport* timers;
    const clap::HostPosixFdSupport* fds; // null: the timer alone drives the editor
    const clap::HostGui* gui;            // null: the editor's resize requests go nowhere
};

class ClapEditor {
public:
    // The editor library beside the module holding this code (<folder>/kravlon.clap gives
    // <folder>/kravlon-editor.so), or empty when there is no such file.
    static std::string libraryBesideModule();

    // Loads the library at `libraryPath`; null when it cannot be loaded, lacks the entry or is
    // of another interface version. Nothing is shown until open().
    static std::unique_ptr<ClapEditor> load(ClapInstance& instance, const ClapEditorHost& host,
                                            const std::string& libraryPath);
    ~ClapEditor(); // closes the window; the library stays loaded for the next editor
    ClapEditor(const ClapEditor&) = delete;
    ClapEditor& operator=(const ClapEditor&) = delete;

    bool setScale(double scale);
    void size(uint32_t& width, uint32_t& height) const;
    // Any size within the one given at the editor's aspect ratio, no smaller than half the
    // editor's own size.
    void adjust(uint32_t& width, uint32_t& height) const;
    void resizeHints(clap::GuiResizeHints& hints) const;
    void setSize(uint32_t width, uint32_t height);
    // Opens the editor in `parent` and registers its timer and descriptor; false when the
    // editor cannot open there (no display) or is open already.
    bool open(unsigned long parent);
    bool isOpen() const { return editor != nullptr; }

    void onTimer(clap::Id timerId);
    void onFd(int fd);

private:
    ClapEditor(ClapInstance& instance, const ClapEditorHost& host, void* library,
               const EditorLibrary* api);
    void close();
    void pollValues();

    static void beginGesture(void* context, int32_t parameter);
    static void setParameter(void* context, int32_t parameter, float plain);
    static void endGesture(void* context, int32_t parameter);
    static void askResize(void* context, int32_t width, int32_t height);

    ClapInstance& instance;
    ClapEditorHost host;
    void* library;
    const EditorLibrary* api;
    EditorHost callbacks{};
    void* editor = nullptr;
    clap::Id timer = clap::kInvalidId;
    int fd = -1;
    int32_t width = 0;
    int32_t height = 0;
    float shownLevels[2] = {-1.0f, -1.0f};
};

} // namespace plx
