// The CLAP extensions of a plug-in's own editor: the gui extension (an embedded X11 window
// here), and the host's timers and file-descriptor watching that drive it from the host's
// main loop, with the plug-in's side of each. Our own definitions, with the ids, layouts and
// constants hosts use; only what Kravlon needs. Sizes are in physical pixels on X11.
#pragma once

#include <cstddef>
#include <cstdint>

#include "clap/clap_interface.h"

namespace clap {

constexpr const char* kExtGui = "clap.gui";
constexpr const char* kExtTimerSupport = "clap.timer-support";
constexpr const char* kExtPosixFdSupport = "clap.posix-fd-support";

constexpr const char* kWindowApiX11 = "x11";

// A window of the host's, named through the window system's own handle.
struct Window {
    const char* api;
    union {
        unsigned long x11;
        void* ptr;
        uintptr_t uptr;
    };
};

struct GuiResizeHints {
    bool canResizeHorizontally;
    bool canResizeVertically;
    // Only when both directions can be resized.
    bool preserveAspectRatio;
    uint32_t aspectRatioWidth;
    uint32_t aspectRatioHeight;
};

// Every call on the host's main thread. The host asks is_api_supported, then create; for an
// embedded window set_scale, can_resize, get_size (or set_size) and set_parent in some order,
// then show, hide and show again, and finally destroy.
struct PluginGui {
    bool (*isApiSupported)(const Plugin* plugin, const char* api, bool isFloating);
    bool (*getPreferredApi)(const Plugin* plugin, const char** api, bool* isFloating);
    bool (*create)(const Plugin* plugin, const char* api, bool isFloating);
    void (*destroy)(const Plugin* plugin);
    bool (*setScale)(const Plugin* plugin, double scale);
    bool (*getSize)(const Plugin* plugin, uint32_t* width, uint32_t* height);
    bool (*canResize)(const Plugin* plugin);
    bool (*getResizeHints)(const Plugin* plugin, GuiResizeHints* hints);
    // The nearest size the editor can take within the one given; changes nothing.
    bool (*adjustSize)(const Plugin* plugin, uint32_t* width, uint32_t* height);
    bool (*setSize)(const Plugin* plugin, uint32_t width, uint32_t height);
    bool (*setParent)(const Plugin* plugin, const Window* window);
    bool (*setTransient)(const Plugin* plugin, const Window* window); // floating windows
    void (*suggestTitle)(const Plugin* plugin, const char* title);    // floating windows
    bool (*show)(const Plugin* plugin);
    bool (*hide)(const Plugin* plugin);
};

// Any thread. A resize the host accepts (true) needs no set_size from it.
struct HostGui {
    void (*resizeHintsChanged)(const Host* host);
    bool (*requestResize)(const Host* host, uint32_t width, uint32_t height);
    bool (*requestShow)(const Host* host);
    bool (*requestHide)(const Host* host);
    void (*closed)(const Host* host, bool wasDestroyed);
};

// Timers the host runs on its main thread and calls back through the plug-in's extension.
struct PluginTimerSupport {
    void (*onTimer)(const Plugin* plugin, Id timerId);
};

struct HostTimerSupport {
    bool (*registerTimer)(const Host* host, uint32_t periodMilliseconds, Id* timerId);
    bool (*unregisterTimer)(const Host* host, Id timerId);
};

enum PosixFdFlags : uint32_t {
    kPosixFdRead = 1u << 0,
    kPosixFdWrite = 1u << 1,
    kPosixFdError = 1u << 2,
};

// Descriptors the host watches on its main thread and reports through the plug-in's extension.
struct PluginPosixFdSupport {
    void (*onFd)(const Plugin* plugin, int fd, uint32_t flags);
};

struct HostPosixFdSupport {
    bool (*registerFd)(const Host* host, int fd, uint32_t flags);
    bool (*modifyFd)(const Host* host, int fd, uint32_t flags);
    bool (*unregisterFd)(const Host* host, int fd);
};

// The layouts hosts were built with, on every target.
static_assert(offsetof(Window, x11) == sizeof(void*) && sizeof(Window) == 2 * sizeof(void*));
static_assert(offsetof(GuiResizeHints, aspectRatioWidth) == 4 &&
              offsetof(GuiResizeHints, aspectRatioHeight) == 8 && sizeof(GuiResizeHints) == 12);
static_assert(sizeof(PluginGui) == 15 * sizeof(void*) && sizeof(HostGui) == 5 * sizeof(void*));
static_assert(sizeof(HostPosixFdSupport) == 3 * sizeof(void*));

} // namespace clap
