// The editor as a library a format shell loads with dlopen (framework/editor_library.h): the
// format-free editor in an X11 window, with its own model of the plug-in for texts, programs
// and curves. The VST 3 shell loads it from beside its module.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/editor_library.h"
#include "ui/controller.h"
#include "ui/editor.h"
#include "ui/editor_layout.h"
#include "ui/plugin_model.h"
#include "ui/x11_window.h"

namespace {

class HostController final : public kravlon_ui::EditorController {
public:
    HostController(const plx::EditorHost& host, const kravlon_ui::PluginModel& model)
        : host_(host), model_(model) {}
    void beginGesture(int32_t parameter) override { host_.beginGesture(host_.context, parameter); }
    void setParameter(int32_t parameter, float plain) override {
        host_.setParameter(host_.context, parameter, plain);
    }
    void endGesture(int32_t parameter) override { host_.endGesture(host_.context, parameter); }
    std::string parameterText(int32_t parameter, float plain) override {
        return model_.parameterText(parameter, plain);
    }

private:
    const plx::EditorHost& host_;
    const kravlon_ui::PluginModel& model_;
};

struct OpenEditor {
    kravlon_ui::PluginModel model;
    std::unique_ptr<HostController> controller;
    std::unique_ptr<kravlon_ui::Editor> editor;
    std::unique_ptr<kravlon_ui::X11Window> window;
};

OpenEditor& editorOf(void* editor) { return *static_cast<OpenEditor*>(editor); }

void preferredSize(double scale, int32_t* width, int32_t* height) {
    scale = scale >= 0.5 && scale <= 4.0 ? scale : 1.0;
    *width = static_cast<int32_t>(kravlon_ui::layout::kWidth * scale);
    *height = static_cast<int32_t>(kravlon_ui::layout::kHeight * scale);
}

void* open(const plx::EditorHost* host, unsigned long parent, int32_t width, int32_t height) {
    try {
        auto open = std::make_unique<OpenEditor>();
        open->controller = std::make_unique<HostController>(*host, open->model);
        open->editor = std::make_unique<kravlon_ui::Editor>(*open->controller, open->model);
        open->window = std::make_unique<kravlon_ui::X11Window>(
            *open->editor, parent, width, height,
            [host](int32_t w, int32_t h) { host->askResize(host->context, w, h); });
        return open->window->valid() ? open.release() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

void close(void* editor) { delete static_cast<OpenEditor*>(editor); }
void idle(void* editor) { editorOf(editor).window->idle(); }
int fd(void* editor) { return editorOf(editor).window->fd(); }
void parameterChanged(void* editor, int32_t parameter, float plain) {
    editorOf(editor).editor->parameterChanged(parameter, plain);
}
void levelsChanged(void* editor, float input, float output) {
    editorOf(editor).editor->levelsChanged(input, output);
}
void resize(void* editor, int32_t width, int32_t height) {
    editorOf(editor).window->resize(width, height);
}

const plx::EditorLibrary kLibrary = {
    plx::kEditorLibraryVersion, preferredSize, open,   close, idle, fd,
    parameterChanged,           levelsChanged, resize,
};

} // namespace

extern "C" __attribute__((visibility("default"))) const plx::EditorLibrary* plx_editor_library() {
    return &kLibrary;
}
