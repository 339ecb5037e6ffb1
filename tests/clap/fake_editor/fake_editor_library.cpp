// A stand-in for the editor library (fake_editor_state.h). Built three ways: as it should be,
// of another interface version (KRAVLON_FAKE_EDITOR_VERSION), and without the library's
// entry (KRAVLON_FAKE_EDITOR_NO_ENTRY).
#include "tests/clap/fake_editor/fake_editor_state.h"

#ifndef KRAVLON_FAKE_EDITOR_VERSION
#define KRAVLON_FAKE_EDITOR_VERSION plx::kEditorLibraryVersion
#endif

namespace {

using kravlon_fake_editor::State;

State& state() {
    static State recorded;
    return recorded;
}

void preferredSize(double scale, int32_t* width, int32_t* height) {
    *width = static_cast<int32_t>(800 * scale);
    *height = static_cast<int32_t>(500 * scale);
}

void* open(const plx::EditorHost* host, unsigned long parent, int32_t width, int32_t height) {
    State& s = state();
    s.host = host;
    s.parent = parent;
    s.width = width;
    s.height = height;
    ++s.opened;
    return &s;
}

void close(void*) {
    state().host = nullptr;
    ++state().closed;
}
void idle(void*) { ++state().idles; }
int fd(void*) { return kravlon_fake_editor::kFakeFd; }
void parameterChanged(void*, int32_t parameter, float plain) {
    state().changes.emplace_back(parameter, plain);
}
void levelsChanged(void*, float input, float output) {
    ++state().levelCalls;
    state().input = input;
    state().output = output;
}
void resize(void*, int32_t width, int32_t height) { state().resizes.emplace_back(width, height); }

const plx::EditorLibrary kLibrary = {
    KRAVLON_FAKE_EDITOR_VERSION,
    preferredSize,
    open,
    close,
    idle,
    fd,
    parameterChanged,
    levelsChanged,
    resize,
};

} // namespace

#ifndef KRAVLON_FAKE_EDITOR_NO_ENTRY
extern "C" __attribute__((visibility("default"))) const plx::EditorLibrary* plx_editor_library() {
    return &kLibrary;
}
#endif

extern "C" __attribute__((visibility("default"))) State* kravlon_fake_editor_state() {
    return &state();
}
