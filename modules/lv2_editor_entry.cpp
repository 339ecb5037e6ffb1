// The LV2 editor (the bundle's ui:X11UI, in a binary of its own beside the module): the
// format-free editor behind LV2's UI interface. Parameters go out through the host's write
// function inside ui:touch gestures, and come back as port events, as do the levels the
// plug-in publishes on its output ports. The host drives it through ui:idleInterface.
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "lv2/port_layout.h"
#include "modules/lv2_identity.h"
#include "ui/controller.h"
#include "ui/editor.h"
#include "ui/editor_layout.h"
#include "ui/plugin_model.h"
#include "ui/x11_window.h"

namespace {

class PortController final : public kravlon_ui::EditorController {
public:
    PortController(const kravlon_ui::PluginModel& model, LV2UI_Write_Function write,
                   LV2UI_Controller host, const LV2UI_Touch* touch)
        : model_(model), write_(write), host_(host), touch_(touch) {}

    void beginGesture(int32_t parameter) override { grab(parameter, true); }
    void endGesture(int32_t parameter) override { grab(parameter, false); }
    void setParameter(int32_t parameter, float plain) override {
        write_(host_, plx::lv2::parameterPort(parameter), sizeof(float), 0, &plain);
    }
    std::string parameterText(int32_t parameter, float plain) override {
        return model_.parameterText(parameter, plain);
    }

private:
    void grab(int32_t parameter, bool grabbed) {
        if (touch_ != nullptr) {
            touch_->touch(touch_->handle, plx::lv2::parameterPort(parameter), grabbed);
        }
    }

    const kravlon_ui::PluginModel& model_;
    LV2UI_Write_Function write_;
    LV2UI_Controller host_;
    const LV2UI_Touch* touch_;
};

struct EditorUi {
    kravlon_ui::PluginModel model;
    std::unique_ptr<PortController> controller;
    std::unique_ptr<kravlon_ui::Editor> editor;
    std::unique_ptr<kravlon_ui::X11Window> window;
    float levels[2] = {};
};

const void* feature(const LV2_Feature* const* features, const char* uri) {
    for (const LV2_Feature* const* f = features; f != nullptr && *f != nullptr; ++f) {
        if (std::strcmp((*f)->URI, uri) == 0) {
            return (*f)->data;
        }
    }
    return nullptr;
}

// The host's scale factor (ui:scaleFactor among its options), 1 without one.
float scaleFactor(const LV2_Feature* const* features) {
    const auto* map = static_cast<const LV2_URID_Map*>(feature(features, LV2_URID__map));
    const auto* options =
        static_cast<const LV2_Options_Option*>(feature(features, LV2_OPTIONS__options));
    if (map == nullptr || options == nullptr) {
        return 1.0f;
    }
    const LV2_URID key = map->map(map->handle, LV2_UI__scaleFactor);
    const LV2_URID floatType = map->map(map->handle, "http://lv2plug.in/ns/ext/atom#Float");
    for (const LV2_Options_Option* o = options; o->key != 0; ++o) {
        if (o->key == key && o->type == floatType && o->size == sizeof(float)) {
            const float scale = *static_cast<const float*>(o->value);
            if (scale >= 0.5f && scale <= 4.0f) {
                return scale;
            }
        }
    }
    return 1.0f;
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char*, const char*,
                         LV2UI_Write_Function write, LV2UI_Controller host, LV2UI_Widget* widget,
                         const LV2_Feature* const* features) {
    try {
        auto ui = std::make_unique<EditorUi>();
        const auto* touch = static_cast<const LV2UI_Touch*>(feature(features, LV2_UI__touch));
        const auto* resize = static_cast<const LV2UI_Resize*>(feature(features, LV2_UI__resize));
        const auto parent = reinterpret_cast<uintptr_t>(feature(features, LV2_UI__parent));
        ui->controller = std::make_unique<PortController>(ui->model, write, host, touch);
        ui->editor = std::make_unique<kravlon_ui::Editor>(*ui->controller, ui->model);
        const float scale = scaleFactor(features);
        const auto width = static_cast<int32_t>(kravlon_ui::layout::kWidth * scale);
        const auto height = static_cast<int32_t>(kravlon_ui::layout::kHeight * scale);
        ui->window = std::make_unique<kravlon_ui::X11Window>(
            *ui->editor, parent, width, height, [resize](int32_t w, int32_t h) {
                if (resize != nullptr) {
                    resize->ui_resize(resize->handle, w, h);
                }
            });
        if (!ui->window->valid()) {
            return nullptr;
        }
        if (resize != nullptr) {
            resize->ui_resize(resize->handle, width, height);
        }
        *widget = reinterpret_cast<LV2UI_Widget>(static_cast<uintptr_t>(ui->window->window()));
        return ui.release();
    } catch (...) {
        return nullptr;
    }
}

void cleanup(LV2UI_Handle handle) { delete static_cast<EditorUi*>(handle); }

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format,
               const void* buffer) {
    auto& ui = *static_cast<EditorUi*>(handle);
    if (format != 0 || size != sizeof(float) || buffer == nullptr) {
        return;
    }
    const float value = *static_cast<const float*>(buffer);
    const auto parameters = static_cast<int32_t>(ui.model.params().size());
    const int32_t parameter = plx::lv2::parameterAtPort(port, parameters);
    if (parameter >= 0) {
        ui.editor->parameterChanged(parameter, value);
    } else if (port == plx::lv2::kInputLevelPort || port == plx::lv2::kOutputLevelPort) {
        ui.levels[port - plx::lv2::kInputLevelPort] = value;
        ui.editor->levelsChanged(ui.levels[0], ui.levels[1]);
    }
}

// Non-zero asks the host to close the editor: its own window was closed.
int idle(LV2UI_Handle handle) {
    kravlon_ui::X11Window& window = *static_cast<EditorUi*>(handle)->window;
    window.idle();
    return window.closed() ? 1 : 0;
}

int hostResized(LV2UI_Feature_Handle handle, int width, int height) {
    static_cast<EditorUi*>(handle)->window->resize(width, height);
    return 0;
}

const LV2UI_Idle_Interface kIdle = {idle};
const LV2UI_Resize kResize = {nullptr, hostResized};

const void* extensionData(const char* uri) {
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0) {
        return &kIdle;
    }
    if (std::strcmp(uri, LV2_UI__resize) == 0) {
        return &kResize;
    }
    return nullptr;
}

const LV2UI_Descriptor kDescriptor = {kKravlonEditor.uri, instantiate, cleanup, portEvent,
                                      extensionData};

} // namespace

extern "C" __attribute__((visibility("default"))) const LV2UI_Descriptor*
lv2ui_descriptor(uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
