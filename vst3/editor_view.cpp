#include "vst3/editor_view.h"

#include "vst3/parameter_ids.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace plx {

namespace {

// Ticks at about the rate hosts redraw meters.
constexpr uint64_t kTimerMilliseconds = 30;

} // namespace

std::string Vst3EditorView::libraryBesideModule() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&Vst3EditorView::libraryBesideModule), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    // <folder>/kravlon.so gives <folder>/kravlon-editor.so.
    std::string path = info.dli_fname;
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind(".so");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    path = path.substr(0, dot) + "-editor.so";
    return access(path.c_str(), R_OK) == 0 ? path : std::string();
}

Vst3EditorView* Vst3EditorView::create(vst3::IEditController& controller,
                                       vst3::IComponentHandler* handler, int32_t parameterCount,
                                       const std::string& libraryPath) {
    // Loaded once and kept: what the library sets up when it is loaded (its C++ runtime's
    // emergency exception pool, cairo's and fontconfig's caches) stays in place for the next
    // editor instead of being lost with each unload.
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
    return new Vst3EditorView(controller, handler, parameterCount, library, api);
}

Vst3EditorView::Vst3EditorView(vst3::IEditController& controller, vst3::IComponentHandler* handler,
                               int32_t parameterCount, void* library, const EditorLibrary* api)
    : controller(controller), handler(handler), library(library), api(api),
      shown(static_cast<std::size_t>(parameterCount), -1.0) {
    controller.addRef();
    if (handler != nullptr) {
        handler->addRef();
    }
    host = {this, &Vst3EditorView::beginGesture, &Vst3EditorView::setParameter,
            &Vst3EditorView::endGesture, &Vst3EditorView::askResize};
    api->preferredSize(1.0, &width, &height);
}

Vst3EditorView::~Vst3EditorView() {
    close();
    if (frame != nullptr) {
        frame->release();
    }
    if (handler != nullptr) {
        handler->release();
    }
    controller.release();
    dlclose(library);
}

vst3::tresult Vst3EditorView::queryInterface(const vst3::TUID iid, void** object) {
    if (object == nullptr) {
        return vst3::kInvalidArgument;
    }
    if (vst3::kFUnknownIid.matches(iid) || vst3::kIPlugViewIid.matches(iid)) {
        *object = static_cast<vst3::IPlugView*>(this);
    } else if (vst3::kIPlugViewContentScaleSupportIid.matches(iid)) {
        *object = static_cast<vst3::IPlugViewContentScaleSupport*>(this);
    } else if (vst3::kITimerHandlerIid.matches(iid)) {
        *object = static_cast<vst3::ITimerHandler*>(this);
    } else if (vst3::kIEventHandlerIid.matches(iid)) {
        *object = static_cast<vst3::IEventHandler*>(this);
    } else {
        *object = nullptr;
        return vst3::kNoInterface;
    }
    addRef();
    return vst3::kResultOk;
}

uint32_t Vst3EditorView::addRef() { return references.fetch_add(1) + 1; }

uint32_t Vst3EditorView::release() {
    const uint32_t left = references.fetch_sub(1) - 1;
    if (left == 0) {
        delete this;
    }
    return left;
}

vst3::tresult Vst3EditorView::isPlatformTypeSupported(vst3::FIDString type) {
    return type != nullptr && std::strcmp(type, vst3::kPlatformTypeX11EmbedWindowID) == 0
               ? vst3::kResultTrue
               : vst3::kResultFalse;
}

// The editor needs the host's run loop: without one nothing would ever draw it.
vst3::tresult Vst3EditorView::attached(void* parent, vst3::FIDString type) {
    if (parent == nullptr || isPlatformTypeSupported(type) != vst3::kResultTrue ||
        editor != nullptr) {
        return vst3::kResultFalse;
    }
    void* loop = nullptr;
    if (frame == nullptr ||
        frame->queryInterface(reinterpret_cast<const char*>(vst3::kIRunLoopIid.bytes), &loop) !=
            vst3::kResultOk ||
        loop == nullptr) {
        return vst3::kResultFalse;
    }
    runLoop = static_cast<vst3::IRunLoop*>(loop);
    editor = api->open(&host, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parent)),
                       width, height);
    if (editor == nullptr) {
        close();
        return vst3::kResultFalse;
    }
    std::fill(shown.begin(), shown.end(), -1.0);
    shownLevels[0] = shownLevels[1] = -1.0;
    pollValues();
    runLoop->registerTimer(static_cast<vst3::ITimerHandler*>(this), kTimerMilliseconds);
    runLoop->registerEventHandler(static_cast<vst3::IEventHandler*>(this), api->fd(editor));
    api->idle(editor);
    return vst3::kResultOk;
}

vst3::tresult Vst3EditorView::removed() {
    close();
    return vst3::kResultOk;
}

void Vst3EditorView::close() {
    if (runLoop != nullptr) {
        if (editor != nullptr) {
            runLoop->unregisterTimer(static_cast<vst3::ITimerHandler*>(this));
            runLoop->unregisterEventHandler(static_cast<vst3::IEventHandler*>(this));
        }
        runLoop->release();
        runLoop = nullptr;
    }
    if (editor != nullptr) {
        api->close(editor);
        editor = nullptr;
    }
}

// The editor takes its input from its own window.
vst3::tresult Vst3EditorView::onWheel(float) { return vst3::kResultFalse; }
vst3::tresult Vst3EditorView::onKeyDown(vst3::char16, int16_t, int16_t) {
    return vst3::kResultFalse;
}
vst3::tresult Vst3EditorView::onKeyUp(vst3::char16, int16_t, int16_t) { return vst3::kResultFalse; }
vst3::tresult Vst3EditorView::onFocus(vst3::TBool) { return vst3::kResultOk; }

vst3::tresult Vst3EditorView::getSize(vst3::ViewRect* size) {
    if (size == nullptr) {
        return vst3::kInvalidArgument;
    }
    *size = {0, 0, width, height};
    return vst3::kResultOk;
}

vst3::tresult Vst3EditorView::onSize(vst3::ViewRect* newSize) {
    if (newSize == nullptr) {
        return vst3::kInvalidArgument;
    }
    width = newSize->right - newSize->left;
    height = newSize->bottom - newSize->top;
    if (editor != nullptr) {
        api->resize(editor, width, height);
    }
    return vst3::kResultOk;
}

vst3::tresult Vst3EditorView::setFrame(vst3::IPlugFrame* newFrame) {
    if (newFrame != nullptr) {
        newFrame->addRef();
    }
    if (frame != nullptr) {
        frame->release();
    }
    frame = newFrame;
    return vst3::kResultOk;
}

vst3::tresult Vst3EditorView::canResize() { return vst3::kResultTrue; }

// Any width, with the height that keeps the editor's aspect ratio.
vst3::tresult Vst3EditorView::checkSizeConstraint(vst3::ViewRect* rect) {
    if (rect == nullptr) {
        return vst3::kInvalidArgument;
    }
    int32_t baseWidth = 0, baseHeight = 0;
    api->preferredSize(1.0, &baseWidth, &baseHeight);
    int32_t w = rect->right - rect->left;
    w = w < baseWidth / 2 ? baseWidth / 2 : w;
    rect->right = rect->left + w;
    rect->bottom =
        rect->top + static_cast<int32_t>(static_cast<int64_t>(w) * baseHeight / baseWidth);
    return vst3::kResultTrue;
}

vst3::tresult Vst3EditorView::setContentScaleFactor(float factor) {
    if (!(factor >= 0.5f && factor <= 4.0f)) {
        return vst3::kResultFalse;
    }
    api->preferredSize(factor, &width, &height);
    if (editor != nullptr && frame != nullptr) {
        vst3::ViewRect rect{0, 0, width, height};
        frame->resizeView(static_cast<vst3::IPlugView*>(this), &rect);
    }
    return vst3::kResultOk;
}

void Vst3EditorView::onTimer() {
    if (editor != nullptr) {
        pollValues();
        api->idle(editor);
    }
}

void Vst3EditorView::onFDIsSet(int) {
    if (editor != nullptr) {
        api->idle(editor);
    }
}

void Vst3EditorView::pollValues() {
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto id = static_cast<vst3::ParamID>(i);
        const double normalized = controller.getParamNormalized(id);
        if (normalized != shown[i]) {
            shown[i] = normalized;
            api->parameterChanged(
                editor, static_cast<int32_t>(i),
                static_cast<float>(controller.normalizedParamToPlain(id, normalized)));
        }
    }
    // The levels the processor reports, read from the controller as the values are.
    const vst3::ParamID levelIds[] = {vst3params::kInputLevelId, vst3params::kOutputLevelId};
    double levels[2];
    for (int32_t i = 0; i < 2; ++i) {
        levels[i] = controller.getParamNormalized(levelIds[i]);
    }
    if (levels[0] != shownLevels[0] || levels[1] != shownLevels[1]) {
        shownLevels[0] = levels[0];
        shownLevels[1] = levels[1];
        api->levelsChanged(
            editor, static_cast<float>(controller.normalizedParamToPlain(levelIds[0], levels[0])),
            static_cast<float>(controller.normalizedParamToPlain(levelIds[1], levels[1])));
    }
}

void Vst3EditorView::beginGesture(void* context, int32_t parameter) {
    auto& view = *static_cast<Vst3EditorView*>(context);
    if (view.handler != nullptr) {
        view.handler->beginEdit(static_cast<vst3::ParamID>(parameter));
    }
}

// The value goes to the controller, which the processor shares, and to the host, which
// records it; the next poll finds it already shown.
void Vst3EditorView::setParameter(void* context, int32_t parameter, float plain) {
    auto& view = *static_cast<Vst3EditorView*>(context);
    const auto id = static_cast<vst3::ParamID>(parameter);
    const double normalized = view.controller.plainParamToNormalized(id, plain);
    view.controller.setParamNormalized(id, normalized);
    if (view.handler != nullptr) {
        view.handler->performEdit(id, normalized);
    }
    if (static_cast<std::size_t>(parameter) < view.shown.size()) {
        view.shown[static_cast<std::size_t>(parameter)] = view.controller.getParamNormalized(id);
    }
}

void Vst3EditorView::endGesture(void* context, int32_t parameter) {
    auto& view = *static_cast<Vst3EditorView*>(context);
    if (view.handler != nullptr) {
        view.handler->endEdit(static_cast<vst3::ParamID>(parameter));
    }
}

void Vst3EditorView::askResize(void* context, int32_t width, int32_t height) {
    auto& view = *static_cast<Vst3EditorView*>(context);
    if (view.frame != nullptr) {
        vst3::ViewRect rect{0, 0, width, height};
        view.frame->resizeView(static_cast<vst3::IPlugView*>(&view), &rect);
    }
}

} // namespace plx
