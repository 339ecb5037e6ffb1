// The editor, free of any format and any window system: it keeps what it shows (the parameter
// values the host reported, the levels the plug-in published, the measured curves), draws all
// of it into a cairo context, and turns pointer and key events into gestures on its
// controller. One thread, the host's UI thread, calls everything here.
#pragma once

#include <cairo.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/controller.h"
#include "ui/curve_worker.h"
#include "ui/editor_layout.h"
#include "ui/plugin_model.h"

namespace kravlon_ui {

enum class Key {
    Tab,
    BackTab,
    Left,
    Right,
    Up,
    Down,
    PageUp,
    PageDown,
    Home,
    End,
    Enter,
    Escape,
    Backspace,
    Delete,
    Space,
    Character, // a printable character, given with the event
};

// What a point of the canvas, or the keyboard focus, stands on.
struct Control {
    enum class Kind { None, Mode, Programs, Tile, Knob, Menu, Grip } kind = Kind::None;
    int32_t index = -1; // the effect of a tile, the parameter of a knob, the program of a menu
    bool operator==(const Control& other) const {
        return kind == other.kind && index == other.index;
    }
};

class Editor {
public:
    // `curveWorker` false measures nowhere: the curves then come only from measureNow.
    Editor(EditorController& controller, const PluginModel& model, bool curveWorker = true);
    ~Editor();

    // From the host: a value of the plug-in changed (never written back).
    void parameterChanged(int32_t index, float plain);
    // From the plug-in, through the host: the peak levels (linear) of its input and output.
    void levelsChanged(float input, float output);
    // Takes finished measurements and asks for those now needed; true when something changed
    // so that the window must be drawn again.
    bool update();
    // Measures, on this thread, every curve the editor lacks (tests).
    void measureNow();
    bool needsRedraw() const { return dirty_; }

    // Draws the whole editor into a `width` x `height` area of `cr`.
    void paint(cairo_t* cr, int32_t width, int32_t height);

    // Pointer events in window pixels; `time` in milliseconds, as the window system counts.
    void pointerPressed(double x, double y, int32_t button, bool shift, uint32_t time);
    void pointerMoved(double x, double y, bool shift);
    void pointerReleased(double x, double y, int32_t button);
    void wheel(double x, double y, int32_t steps, bool shift);
    void keyPressed(Key key, char character, bool shift);

    // A drag on the grip asks for this window size; the window glue forwards it to the host.
    bool takeResizeRequest(int32_t& width, int32_t& height);

    // What the editor shows, for tests and the window's title.
    float value(int32_t index) const { return values_[static_cast<std::size_t>(index)]; }
    Control focus() const { return focus_; }
    bool menuOpen() const { return menuOpen_; }
    bool editing() const { return editing_; }
    int32_t selectedEffect() const;
    bool linkMode() const;
    const ParameterIndices& indices() const { return model_.indices(); }
    // The factory program whose values all the parameters have, or -1.
    int32_t matchingProgram() const;

private:
    struct Curve {
        int32_t effect = -1;
        double amount = -1.0;
        std::vector<kravlon_curve::CurvePoint> points;
    };

    // Canvas units from window pixels, with the scale and offset of the last paint.
    void toCanvas(double x, double y, double& cx, double& cy) const;
    Control hit(double x, double y) const;
    std::vector<Control> focusOrder() const;
    double liveAmount() const;

    void setPlain(int32_t index, float plain); // one whole gesture
    void setNormalized(int32_t index, double normalized);
    void stepKnob(int32_t index, double steps, bool fine);
    void choose(Control control); // a click or Enter on a control
    void selectProgram(int32_t number);
    void startEditing(char first);
    void commitEditing();

    void paintHeader(cairo_t* cr);
    void paintTiles(cairo_t* cr);
    void paintLive(cairo_t* cr);
    void paintKnob(cairo_t* cr, const layout::Rect& area, double radius, int32_t index,
                   const std::string& name, bool lit, bool dim);
    void paintMenu(cairo_t* cr);
    void paintEditing(cairo_t* cr);
    void paintFocus(cairo_t* cr);
    layout::Rect areaOf(Control control) const;

    EditorController& controller_;
    const PluginModel& model_;
    std::vector<float> values_;
    float inputLevel_ = 0.0f;
    float outputLevel_ = 0.0f;
    std::array<Curve, kEffectCount> tileCurves_;
    Curve liveCurve_;
    std::unique_ptr<CurveWorker> worker_;
    bool dirty_ = true;

    double scale_ = 1.0, offsetX_ = 0.0, offsetY_ = 0.0;
    int32_t windowW_ = 800, windowH_ = 500;

    Control focus_{Control::Kind::Tile, 0};
    bool menuOpen_ = false;
    int32_t menuHover_ = -1;

    // A drag on a knob or the grip.
    Control dragging_;
    double dragAnchorY_ = 0.0, dragAnchorValue_ = 0.0;
    bool dragFine_ = false;
    double gripStartW_ = 0.0, gripStartX_ = 0.0, gripStartY_ = 0.0;
    bool resizeRequested_ = false;
    int32_t requestedW_ = 0, requestedH_ = 0;
    // The last press, for double-clicks.
    Control lastPress_;
    uint32_t lastPressTime_ = 0;

    // Typing a value into the focused knob.
    bool editing_ = false;
    bool editingRefused_ = false;
    std::string typed_;
};

} // namespace kravlon_ui
