#include "ui/x11_window.h"

// Before Xlib, whose macros (None, Bool) would otherwise rename the editor's enumerators.
#include "ui/editor.h"
#include "ui/editor_layout.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo.h>

#include <utility>

namespace kravlon_ui {

struct X11Window::State {
    Editor& editor;
    std::function<void(int32_t, int32_t)> askResize;
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    bool directColour = false; // a 24-bit TrueColor visual takes cairo's pixels as they are
    cairo_surface_t* surface = nullptr; // the picture, drawn here and put into the window
    int32_t width = 0;
    int32_t height = 0;
    bool exposed = false;
    bool closed = false;
    Atom deleteWindow = 0; // a top-level window's close button
};

namespace {

bool translateKey(KeySym symbol, Key& key) {
    switch (symbol) {
    case XK_Tab:
        key = Key::Tab;
        return true;
    case XK_ISO_Left_Tab:
        key = Key::BackTab;
        return true;
    case XK_Left:
    case XK_KP_Left:
        key = Key::Left;
        return true;
    case XK_Right:
    case XK_KP_Right:
        key = Key::Right;
        return true;
    case XK_Up:
    case XK_KP_Up:
        key = Key::Up;
        return true;
    case XK_Down:
    case XK_KP_Down:
        key = Key::Down;
        return true;
    case XK_Page_Up:
        key = Key::PageUp;
        return true;
    case XK_Page_Down:
        key = Key::PageDown;
        return true;
    case XK_Home:
        key = Key::Home;
        return true;
    case XK_End:
        key = Key::End;
        return true;
    case XK_Return:
    case XK_KP_Enter:
        key = Key::Enter;
        return true;
    case XK_Escape:
        key = Key::Escape;
        return true;
    case XK_BackSpace:
        key = Key::Backspace;
        return true;
    case XK_Delete:
        key = Key::Delete;
        return true;
    case XK_space:
        key = Key::Space;
        return true;
    default:
        return false;
    }
}

void handle(X11Window::State& s, XEvent& event) {
    switch (event.type) {
    case Expose:
        s.exposed = true;
        break;
    case ConfigureNotify:
        if (event.xconfigure.width != s.width || event.xconfigure.height != s.height) {
            s.width = event.xconfigure.width;
            s.height = event.xconfigure.height;
            s.exposed = true;
        }
        break;
    case ClientMessage:
        if (static_cast<Atom>(event.xclient.data.l[0]) == s.deleteWindow) {
            s.closed = true;
        }
        break;
    case ButtonPress: {
        const XButtonEvent& b = event.xbutton;
        const bool shift = (b.state & ShiftMask) != 0;
        if (b.button == Button4 || b.button == Button5) {
            s.editor.wheel(b.x, b.y, b.button == Button4 ? 1 : -1, shift);
        } else {
            XSetInputFocus(s.display, s.window, RevertToParent, CurrentTime);
            s.editor.pointerPressed(b.x, b.y, static_cast<int32_t>(b.button), shift,
                                    static_cast<uint32_t>(b.time));
        }
        break;
    }
    case ButtonRelease:
        if (event.xbutton.button != Button4 && event.xbutton.button != Button5) {
            s.editor.pointerReleased(event.xbutton.x, event.xbutton.y,
                                     static_cast<int32_t>(event.xbutton.button));
        }
        break;
    case MotionNotify:
        s.editor.pointerMoved(event.xmotion.x, event.xmotion.y,
                              (event.xmotion.state & ShiftMask) != 0);
        break;
    case KeyPress: {
        char text[8] = {};
        KeySym symbol = 0;
        const int length = XLookupString(&event.xkey, text, sizeof text, &symbol, nullptr);
        const bool shift = (event.xkey.state & ShiftMask) != 0;
        Key key = Key::Character;
        if (translateKey(symbol, key)) {
            s.editor.keyPressed(key, '\0', shift);
        } else if (length == 1 && text[0] > ' ' && text[0] < 127) {
            s.editor.keyPressed(Key::Character, text[0], shift);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace

X11Window::X11Window(Editor& editor, unsigned long parent, int32_t width, int32_t height,
                     std::function<void(int32_t, int32_t)> askResize)
    : state_(new State{editor, std::move(askResize)}) {
    State& s = *state_;
    s.display = XOpenDisplay(nullptr);
    if (s.display == nullptr) {
        return;
    }
    const int screen = DefaultScreen(s.display);
    const Window parentWindow = parent != 0 ? parent : RootWindow(s.display, screen);
    XSetWindowAttributes attributes{};
    attributes.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask |
                            ButtonReleaseMask | PointerMotionMask | KeyPressMask | FocusChangeMask;
    attributes.background_pixel = BlackPixel(s.display, screen);
    s.window = XCreateWindow(s.display, parentWindow, 0, 0, static_cast<unsigned>(width),
                             static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWEventMask | CWBackPixel, &attributes);
    s.width = width;
    s.height = height;
    // A window manager keeps a top-level window at the editor's aspect ratio.
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PAspect | PMinSize;
    hints->min_aspect.x = hints->max_aspect.x = static_cast<int>(layout::kWidth);
    hints->min_aspect.y = hints->max_aspect.y = static_cast<int>(layout::kHeight);
    hints->min_width = static_cast<int>(layout::kWidth / 2);
    hints->min_height = static_cast<int>(layout::kHeight / 2);
    XSetWMNormalHints(s.display, s.window, hints);
    XFree(hints);
    XStoreName(s.display, s.window, "Kravlon");
    // Tests find the editor's window by its class.
    XClassHint* names = XAllocClassHint();
    char instance[] = "kravlon-editor";
    char windowClass[] = "Kravlon";
    names->res_name = instance;
    names->res_class = windowClass;
    XSetClassHint(s.display, s.window, names);
    XFree(names);
    s.gc = XCreateGC(s.display, s.window, 0, nullptr);
    const Visual* visual = DefaultVisual(s.display, screen);
    s.directColour = DefaultDepth(s.display, screen) == 24 && visual->red_mask == 0xff0000 &&
                     visual->green_mask == 0x00ff00 && visual->blue_mask == 0x0000ff;
    if (parent == 0) {
        s.deleteWindow = XInternAtom(s.display, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(s.display, s.window, &s.deleteWindow, 1);
    }
    XMapWindow(s.display, s.window);
    XFlush(s.display);
}

X11Window::~X11Window() {
    State& s = *state_;
    if (s.display == nullptr) {
        return;
    }
    if (s.surface != nullptr) {
        cairo_surface_destroy(s.surface);
    }
    XFreeGC(s.display, s.gc);
    XDestroyWindow(s.display, s.window);
    XCloseDisplay(s.display);
}

bool X11Window::valid() const { return state_->display != nullptr; }

unsigned long X11Window::window() const { return state_->window; }

bool X11Window::closed() const { return state_->closed; }

int X11Window::fd() const { return valid() ? ConnectionNumber(state_->display) : -1; }

void X11Window::idle() {
    State& s = *state_;
    if (s.display == nullptr) {
        return;
    }
    while (XPending(s.display) > 0) {
        XEvent event;
        XNextEvent(s.display, &event);
        handle(s, event);
    }
    int32_t width = 0, height = 0;
    if (s.editor.takeResizeRequest(width, height) && s.askResize) {
        s.askResize(width, height);
    }
    if ((s.editor.update() || s.exposed) && s.width > 0 && s.height > 0 && s.directColour) {
        // Drawn into an image of the window's size, the same drawing as on any image
        // surface, then put into the window at once: no flicker.
        if (s.surface == nullptr || cairo_image_surface_get_width(s.surface) != s.width ||
            cairo_image_surface_get_height(s.surface) != s.height) {
            if (s.surface != nullptr) {
                cairo_surface_destroy(s.surface);
            }
            s.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, s.width, s.height);
        }
        cairo_t* cr = cairo_create(s.surface);
        s.editor.paint(cr, s.width, s.height);
        cairo_destroy(cr);
        cairo_surface_flush(s.surface);
        XImage image{};
        image.width = s.width;
        image.height = s.height;
        image.format = ZPixmap;
        image.data = reinterpret_cast<char*>(cairo_image_surface_get_data(s.surface));
        image.bitmap_unit = 32;
        image.bitmap_bit_order = LSBFirst;
        image.bitmap_pad = 32;
        image.depth = 24;
        image.bytes_per_line = cairo_image_surface_get_stride(s.surface);
        image.bits_per_pixel = 32;
        image.red_mask = 0xff0000;
        image.green_mask = 0x00ff00;
        image.blue_mask = 0x0000ff;
        // cairo's pixels are 32-bit words in the machine's own byte order.
        const uint16_t probe = 1;
        image.byte_order = *reinterpret_cast<const uint8_t*>(&probe) == 1 ? LSBFirst : MSBFirst;
        if (XInitImage(&image) != 0) {
            XPutImage(s.display, s.window, s.gc, &image, 0, 0, 0, 0, static_cast<unsigned>(s.width),
                      static_cast<unsigned>(s.height));
        }
        XFlush(s.display);
        s.exposed = false;
    }
}

void X11Window::resize(int32_t width, int32_t height) {
    State& s = *state_;
    if (s.display != nullptr && width > 0 && height > 0) {
        XResizeWindow(s.display, s.window, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
        XFlush(s.display);
    }
}

} // namespace kravlon_ui
