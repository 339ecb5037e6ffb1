// The gui extension and the timer and descriptor callbacks of the editor, and what the
// instance does for its editor. An embedded X11 window only: floating windows are refused.
// The editor needs the host's timers (without them nothing would ever draw it), so a host
// without timer support is told that no window system is supported; the host's descriptor
// watching is used where it is offered, the timer serving the X11 connection otherwise.
#include <cstring>

#include "clap/clap_instance.h"

namespace plx {

namespace {

ClapInstance& self(const clap::Plugin* plugin) { return ClapInstance::of(plugin); }
ClapEditor* editorOf(const clap::Plugin* plugin) { return self(plugin).editorObject(); }

bool isApiSupported(const clap::Plugin* plugin, const char* api, bool isFloating) {
    return self(plugin).editorSupported(api, isFloating);
}
bool preferredApi(const clap::Plugin*, const char** api, bool* isFloating) {
    if (api == nullptr || isFloating == nullptr) {
        return false;
    }
    *api = clap::kWindowApiX11;
    *isFloating = false;
    return true;
}
bool create(const clap::Plugin* plugin, const char* api, bool isFloating) {
    return self(plugin).createEditor(api, isFloating);
}
void destroy(const clap::Plugin* plugin) { self(plugin).destroyEditor(); }
bool setScale(const clap::Plugin* plugin, double scale) {
    return editorOf(plugin) != nullptr && editorOf(plugin)->setScale(scale);
}
bool getSize(const clap::Plugin* plugin, uint32_t* width, uint32_t* height) {
    if (editorOf(plugin) == nullptr || width == nullptr || height == nullptr) {
        return false;
    }
    editorOf(plugin)->size(*width, *height);
    return true;
}
bool canResize(const clap::Plugin* plugin) { return editorOf(plugin) != nullptr; }
bool resizeHints(const clap::Plugin* plugin, clap::GuiResizeHints* hints) {
    if (editorOf(plugin) == nullptr || hints == nullptr) {
        return false;
    }
    editorOf(plugin)->resizeHints(*hints);
    return true;
}
bool adjustSize(const clap::Plugin* plugin, uint32_t* width, uint32_t* height) {
    if (editorOf(plugin) == nullptr || width == nullptr || height == nullptr) {
        return false;
    }
    editorOf(plugin)->adjust(*width, *height);
    return true;
}
bool setSize(const clap::Plugin* plugin, uint32_t width, uint32_t height) {
    if (editorOf(plugin) == nullptr) {
        return false;
    }
    editorOf(plugin)->setSize(width, height);
    return true;
}
bool setParent(const clap::Plugin* plugin, const clap::Window* window) {
    return editorOf(plugin) != nullptr && window != nullptr && window->api != nullptr &&
           std::strcmp(window->api, clap::kWindowApiX11) == 0 &&
           editorOf(plugin)->open(window->x11);
}
bool setTransient(const clap::Plugin*, const clap::Window*) { return false; }
void suggestTitle(const clap::Plugin*, const char*) {}
// The editor lives in the host's window, which the host shows and hides itself.
bool show(const clap::Plugin* plugin) { return editorOf(plugin) != nullptr; }
bool hide(const clap::Plugin* plugin) { return editorOf(plugin) != nullptr; }

void onTimer(const clap::Plugin* plugin, clap::Id timerId) {
    if (editorOf(plugin) != nullptr) {
        editorOf(plugin)->onTimer(timerId);
    }
}
void onFd(const clap::Plugin* plugin, int fd, uint32_t) {
    if (editorOf(plugin) != nullptr) {
        editorOf(plugin)->onFd(fd);
    }
}

} // namespace

const clap::PluginGui kClapGui{isApiSupported, preferredApi, create,       destroy,    setScale,
                               getSize,        canResize,    resizeHints,  adjustSize, setSize,
                               setParent,      setTransient, suggestTitle, show,       hide};
const clap::PluginTimerSupport kClapTimerSupport{onTimer};
const clap::PluginPosixFdSupport kClapPosixFdSupport{onFd};

bool ClapInstance::editorSupported(const char* api, bool isFloating) const {
    return !isFloating && api != nullptr && std::strcmp(api, clap::kWindowApiX11) == 0 &&
           editorHost.timers != nullptr && editorHost.timers->registerTimer != nullptr &&
           editorHost.timers->unregisterTimer != nullptr &&
           !ClapEditor::libraryBesideModule().empty();
}

bool ClapInstance::createEditor(const char* api, bool isFloating) {
    if (editor != nullptr || !editorSupported(api, isFloating)) {
        return false;
    }
    ClapEditorHost used = editorHost;
    if (used.fds != nullptr &&
        (used.fds->registerFd == nullptr || used.fds->unregisterFd == nullptr)) {
        used.fds = nullptr;
    }
    try {
        editor = ClapEditor::load(*this, used, ClapEditor::libraryBesideModule());
    } catch (...) {
        editor.reset();
    }
    return editor != nullptr;
}

void ClapInstance::destroyEditor() { editor.reset(); }

void ClapInstance::queueEdit(const ClapEdit& edit) {
    if (edit.id >= static_cast<clap::Id>(core->parameterCount()) || !edits.push(edit)) {
        return; // a full queue: the host has neither processed nor flushed for a long while
    }
    if (processing.load(std::memory_order_relaxed)) {
        return; // the next block takes it
    }
    if (hostParams != nullptr && hostParams->requestFlush != nullptr) {
        hostParams->requestFlush(&host);
    } else if (host.requestProcess != nullptr) {
        host.requestProcess(&host);
    }
}

bool ClapInstance::takeHostChange(int32_t index, float& plain) {
    if (!hostChanged[static_cast<std::size_t>(index)].exchange(false, std::memory_order_acquire)) {
        return false;
    }
    plain = core->storedPlainValue(index);
    return true;
}

void ClapInstance::markAllChanged() {
    for (int32_t i = 0; i < core->parameterCount(); ++i) {
        hostChanged[static_cast<std::size_t>(i)].store(true, std::memory_order_release);
    }
}

void ClapInstance::levels(float& input, float& output) const {
    input = inputLevel.load(std::memory_order_relaxed);
    output = outputLevel.load(std::memory_order_relaxed);
}

} // namespace plx
