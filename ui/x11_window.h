// The editor in an X11 window of its own connection: a child of the host's window (or a
// top-level one), drawn through cairo, with the X events turned into the editor's. Every
// format's glue makes one when the host opens the editor and calls idle() from the host's UI
// loop (a timer, or whenever fd() is readable); nothing here blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace kravlon_ui {

class Editor;

class X11Window {
public:
    // A window of `width` x `height` pixels inside `parent` (0 for a top-level window), or an
    // invalid one when no display can be opened. `askResize` forwards the grip's requests to
    // the host; the window itself follows whatever size its parent gives it.
    X11Window(Editor& editor, unsigned long parent, int32_t width, int32_t height,
              std::function<void(int32_t, int32_t)> askResize);
    ~X11Window();
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    bool valid() const;
    unsigned long window() const;
    int fd() const; // the display connection, readable when events wait
    // A top-level window whose close button was pressed: the host should close the editor.
    bool closed() const;
    // Handles every waiting event, takes the finished curves and draws when anything changed.
    void idle();
    void resize(int32_t width, int32_t height);

    struct State; // the window's X resources, defined where they are used

private:
    std::unique_ptr<State> state_;
};

} // namespace kravlon_ui
