// The C interface between a format shell and an editor library it loads with dlopen only when
// the host opens the editor: the shell hands the library its host callbacks and the host's
// window, drives it from the host's run loop and tells it of values the host changed. Plain
// values and registry indices throughout, as the core counts them. Every call comes from the
// host's UI thread. A shell that finds no library, or one of another interface version, has
// no editor; the plug-in is the same.
#pragma once

#include <cstdint>

namespace plx {

constexpr uint32_t kEditorLibraryVersion = 1;
// The symbol a library exports, returning its EditorLibrary.
constexpr const char* kEditorLibrarySymbol = "plx_editor_library";

struct EditorHost {
    void* context;
    void (*beginGesture)(void* context, int32_t parameter);
    void (*setParameter)(void* context, int32_t parameter, float plain);
    void (*endGesture)(void* context, int32_t parameter);
    // The editor asks for a new size (its grip); the host may or may not follow.
    void (*askResize)(void* context, int32_t width, int32_t height);
};

struct EditorLibrary {
    uint32_t version; // kEditorLibraryVersion
    // The editor's size in pixels at `scale` (1 for the host's default).
    void (*preferredSize)(double scale, int32_t* width, int32_t* height);
    // An editor inside the X11 window `parent`, or null (no display, no memory). `host` must
    // outlive it.
    void* (*open)(const EditorHost* host, unsigned long parent, int32_t width, int32_t height);
    void (*close)(void* editor);
    // Handles the window's events and draws what changed; the shell calls it from a timer and
    // whenever fd() is readable.
    void (*idle)(void* editor);
    int (*fd)(void* editor);
    void (*parameterChanged)(void* editor, int32_t parameter, float plain);
    void (*levelsChanged)(void* editor, float input, float output);
    void (*resize)(void* editor, int32_t width, int32_t height);
};

using EditorLibraryEntry = const EditorLibrary* (*)();

} // namespace plx
