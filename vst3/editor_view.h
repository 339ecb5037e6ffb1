// The editor's view for VST 3 hosts: an editor library loaded with dlopen from beside the
// module only when the host opens the editor, shown in the host's X11 window and driven by the
// host's run loop. Edits go to the host through the component handler as begin, perform and
// end; values the host changes are read from the controller on each timer tick, so the
// controller needs no hook for them. Main thread only.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "framework/editor_library.h"
#include "vst3/component_handler.h"
#include "vst3/edit_controller.h"
#include "vst3/plug_view.h"

namespace plx {

class Vst3EditorView final : public vst3::IPlugView,
                             public vst3::IPlugViewContentScaleSupport,
                             public vst3::ITimerHandler,
                             public vst3::IEventHandler {
public:
    // The editor library's path beside the module holding this code, or empty when there is
    // no such file: then the host gets no view.
    static std::string libraryBesideModule();

    // Loads the library at `libraryPath`; null when it cannot be loaded or is of another
    // interface version. The view holds a reference to the controller and to `handler`, which
    // may be null (edits then reach only the controller).
    static Vst3EditorView* create(vst3::IEditController& controller,
                                  vst3::IComponentHandler* handler, int32_t parameterCount,
                                  const std::string& libraryPath);

    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override;
    uint32_t addRef() override;
    uint32_t release() override;

    vst3::tresult isPlatformTypeSupported(vst3::FIDString type) override;
    vst3::tresult attached(void* parent, vst3::FIDString type) override;
    vst3::tresult removed() override;
    vst3::tresult onWheel(float distance) override;
    vst3::tresult onKeyDown(vst3::char16 key, int16_t keyCode, int16_t modifiers) override;
    vst3::tresult onKeyUp(vst3::char16 key, int16_t keyCode, int16_t modifiers) override;
    vst3::tresult getSize(vst3::ViewRect* size) override;
    vst3::tresult onSize(vst3::ViewRect* newSize) override;
    vst3::tresult onFocus(vst3::TBool state) override;
    vst3::tresult setFrame(vst3::IPlugFrame* frame) override;
    vst3::tresult canResize() override;
    vst3::tresult checkSizeConstraint(vst3::ViewRect* rect) override;

    // A new scale gives the editor's size at that scale, which the host is asked for.
    vst3::tresult setContentScaleFactor(float factor) override;

    void onTimer() override;
    void onFDIsSet(int fd) override;

private:
    Vst3EditorView(vst3::IEditController& controller, vst3::IComponentHandler* handler,
                   int32_t parameterCount, void* library, const EditorLibrary* api);
    ~Vst3EditorView();
    void pollValues();
    void close();

    static void beginGesture(void* context, int32_t parameter);
    static void setParameter(void* context, int32_t parameter, float plain);
    static void endGesture(void* context, int32_t parameter);
    static void askResize(void* context, int32_t width, int32_t height);

    std::atomic<uint32_t> references{1};
    vst3::IEditController& controller;
    vst3::IComponentHandler* handler;
    void* library;
    const EditorLibrary* api;
    EditorHost host{};
    void* editor = nullptr;
    vst3::IPlugFrame* frame = nullptr;
    vst3::IRunLoop* runLoop = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<double> shown; // the normalized values the editor was last told
    double shownLevels[2] = {-1.0, -1.0};
};

} // namespace plx
