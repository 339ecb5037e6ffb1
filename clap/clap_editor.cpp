#include "clap/clap_editor.h"

#include <dlfcn.h>
#include <unistd.h>

#include "clap/clap_instance.h"

namespace plx {

namespace {

// Ticks at about the rate hosts redraw meters, as the other formats' editors do.
constexpr uint32_t kTimerMilliseconds = 30;
constexpr const char* kModuleSuffix = ".clap";

} // namespace

std::string ClapEditor::libraryBesideModule() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ClapEditor::libraryBesideModule), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    std::string path = info.dli_fname;
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind(kModuleSuffix);
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    path = path.substr(0, dot) + "-editor.so";
    return access(path.c_str(), R_OK) == 0 ? path : std::string();
}

std::unique_ptr<ClapEditor> ClapEditor::load(ClapInstance& instance, const ClapEditorHost& host,
                                             const std::string& libraryPath) {
    // Kept loaded once loaded, as the VST 3 view keeps it: what the library sets up when it is
    // loaded (its C++ runtime, cairo's and fontconfig's caches) serves the next editor.
    void* library = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (library == nullptr) {
        return nullptr;
    }
    const auto entry = reinterpret_cast<EditorLibraryEntry>(dlsym(library, kEditorLibrarySymbol));
    const EditorLibrary* api = entry != nullptr ? entry() : nullptr;
    if (api == nullptr || api->version != kEditorLibraryVersion) {
        dlclose(library);
        return nullptr;
    }
    return std::unique_ptr<ClapEditor>(new ClapEditor(instance, host, library, api));
}

ClapEditor::ClapEditor(ClapInstance& owner, const ClapEditorHost& hostSide, void* handle,
                       const EditorLibrary* library)
    : instance(owner), host(hostSide), library(handle), api(library) {
    callbacks = {this, &ClapEditor::beginGesture, &ClapEditor::setParameter,
                 &ClapEditor::endGesture, &ClapEditor::askResize};
    api->preferredSize(1.0, &width, &height);
}

ClapEditor::~ClapEditor() {
    close();
    dlclose(library);
}

bool ClapEditor::setScale(double scale) {
    if (!(scale >= 0.5 && scale <= 4.0)) {
        return false;
    }
    api->preferredSize(scale, &width, &height);
    // An open editor asks for its new size; a host that takes it need not call set_size.
    if (editor != nullptr && host.gui != nullptr && host.gui->requestResize != nullptr &&
        host.gui->requestResize(host.host, static_cast<uint32_t>(width),
                                static_cast<uint32_t>(height))) {
        api->resize(editor, width, height);
    }
    return true;
}

void ClapEditor::size(uint32_t& w, uint32_t& h) const {
    w = static_cast<uint32_t>(width);
    h = static_cast<uint32_t>(height);
}

void ClapEditor::adjust(uint32_t& w, uint32_t& h) const {
    int32_t baseWidth = 0, baseHeight = 0;
    api->preferredSize(1.0, &baseWidth, &baseHeight);
    // The widest editor whose height fits too.
    uint64_t fitted = w;
    const uint64_t byHeight =
        uint64_t{h} * static_cast<uint64_t>(baseWidth) / static_cast<uint64_t>(baseHeight);
    fitted = byHeight < fitted ? byHeight : fitted;
    const auto smallest = static_cast<uint64_t>(baseWidth / 2);
    fitted = fitted < smallest ? smallest : fitted;
    fitted = fitted > UINT32_MAX / 2 ? UINT32_MAX / 2 : fitted;
    w = static_cast<uint32_t>(fitted);
    h = static_cast<uint32_t>(fitted * static_cast<uint64_t>(baseHeight) /
                              static_cast<uint64_t>(baseWidth));
}

void ClapEditor::resizeHints(clap::GuiResizeHints& hints) const {
    int32_t baseWidth = 0, baseHeight = 0;
    api->preferredSize(1.0, &baseWidth, &baseHeight);
    hints = {true, true, true, static_cast<uint32_t>(baseWidth), static_cast<uint32_t>(baseHeight)};
}

void ClapEditor::setSize(uint32_t w, uint32_t h) {
    adjust(w, h);
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    if (editor != nullptr) {
        api->resize(editor, width, height);
    }
}

bool ClapEditor::open(unsigned long parent) {
    if (editor != nullptr || parent == 0) {
        return false;
    }
    editor = api->open(&callbacks, parent, width, height);
    if (editor == nullptr) {
        return false;
    }
    if (!host.timers->registerTimer(host.host, kTimerMilliseconds, &timer)) {
        timer = clap::kInvalidId;
        close();
        return false;
    }
    const int connection = api->fd(editor);
    if (host.fds != nullptr && connection >= 0 &&
        host.fds->registerFd(host.host, connection, clap::kPosixFdRead)) {
        fd = connection;
    }
    instance.setEditorOpen(true);
    shownLevels[0] = shownLevels[1] = -1.0f;
    // Every value once, whatever the host changed while the editor was closed.
    for (int32_t i = 0; i < instance.editorParameterCount(); ++i) {
        float plain = 0.0f;
        instance.takeHostChange(i, plain);
        api->parameterChanged(editor, i, instance.storedValue(i));
    }
    pollValues();
    api->idle(editor);
    return true;
}

void ClapEditor::close() {
    if (editor == nullptr) {
        return;
    }
    instance.setEditorOpen(false);
    if (fd >= 0) {
        host.fds->unregisterFd(host.host, fd);
        fd = -1;
    }
    if (timer != clap::kInvalidId) {
        host.timers->unregisterTimer(host.host, timer);
        timer = clap::kInvalidId;
    }
    api->close(editor);
    editor = nullptr;
}

void ClapEditor::onTimer(clap::Id timerId) {
    if (editor != nullptr && timerId == timer) {
        pollValues();
        api->idle(editor);
    }
}

void ClapEditor::onFd(int readable) {
    if (editor != nullptr && readable == fd) {
        api->idle(editor);
    }
}

// The values the host set since the last tick, and the levels the audio thread measured.
void ClapEditor::pollValues() {
    for (int32_t i = 0; i < instance.editorParameterCount(); ++i) {
        float plain = 0.0f;
        if (instance.takeHostChange(i, plain)) {
            api->parameterChanged(editor, i, plain);
        }
    }
    float levels[2] = {};
    instance.levels(levels[0], levels[1]);
    if (levels[0] != shownLevels[0] || levels[1] != shownLevels[1]) {
        shownLevels[0] = levels[0];
        shownLevels[1] = levels[1];
        api->levelsChanged(editor, levels[0], levels[1]);
    }
}

void ClapEditor::beginGesture(void* context, int32_t parameter) {
    static_cast<ClapEditor*>(context)->instance.queueEdit(
        {clap::kEventParamGestureBegin, static_cast<clap::Id>(parameter), 0.0});
}

void ClapEditor::setParameter(void* context, int32_t parameter, float plain) {
    static_cast<ClapEditor*>(context)->instance.queueEdit(
        {clap::kEventParamValue, static_cast<clap::Id>(parameter), plain});
}

void ClapEditor::endGesture(void* context, int32_t parameter) {
    static_cast<ClapEditor*>(context)->instance.queueEdit(
        {clap::kEventParamGestureEnd, static_cast<clap::Id>(parameter), 0.0});
}

// The grip's request: taken when the host accepts the size.
void ClapEditor::askResize(void* context, int32_t w, int32_t h) {
    auto& self = *static_cast<ClapEditor*>(context);
    auto fitW = static_cast<uint32_t>(w > 0 ? w : 0);
    auto fitH = static_cast<uint32_t>(h > 0 ? h : 0);
    self.adjust(fitW, fitH);
    if (self.host.gui != nullptr && self.host.gui->requestResize != nullptr &&
        self.host.gui->requestResize(self.host.host, fitW, fitH)) {
        self.width = static_cast<int32_t>(fitW);
        self.height = static_cast<int32_t>(fitH);
        self.api->resize(self.editor, self.width, self.height);
    }
}

} // namespace plx
