// The editor's drawing: everything in canvas units through one scale, with cairo's own
// rasterizer and a fixed font setup (no hinting), so that an image surface of the same size
// gets the same pixels on every target.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/editor.h"

namespace kravlon_ui {

namespace {

using layout::Rect;

constexpr double kPi = 3.14159265358979323846;
// A knob sweeps 270 degrees, from the lower left through the top to the lower right.
constexpr double kKnobStart = 0.75 * kPi;
constexpr double kKnobSweep = 1.5 * kPi;
constexpr double kMeterFloorDb = -60.0;
constexpr double kMeterTopDb = 6.0;

struct Colour {
    double r, g, b;
};
constexpr Colour kBackground{0.11, 0.12, 0.13};
constexpr Colour kPanel{0.17, 0.18, 0.20};
constexpr Colour kPanelSelected{0.26, 0.20, 0.16};
constexpr Colour kText{0.88, 0.88, 0.86};
constexpr Colour kDimText{0.55, 0.56, 0.57};
constexpr Colour kAccent{0.95, 0.45, 0.16};
constexpr Colour kTrack{0.30, 0.31, 0.33};
constexpr Colour kGrid{0.27, 0.28, 0.30};
constexpr Colour kFocus{0.40, 0.70, 0.98};
constexpr Colour kRefused{0.85, 0.20, 0.20};

void colour(cairo_t* cr, Colour c, double alpha = 1.0) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void rectangle(cairo_t* cr, const Rect& r) { cairo_rectangle(cr, r.x, r.y, r.w, r.h); }

void font(cairo_t* cr, double size, bool bold = false) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

// Text centred on x, its baseline at y.
void centred(cairo_t* cr, const std::string& text, double x, double y) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_move_to(cr, x - extents.x_advance / 2, y);
    cairo_show_text(cr, text.c_str());
}

void leftAligned(cairo_t* cr, const std::string& text, double x, double y) {
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text.c_str());
}

// The curve through `area`: input -1..1 across, output -1.1..1.1 up.
void curvePath(cairo_t* cr, const Rect& area, const std::vector<kravlon_curve::CurvePoint>& curve) {
    for (std::size_t i = 0; i < curve.size(); ++i) {
        const double x = area.x + (curve[i].input + 1.0) * 0.5 * area.w;
        const double y =
            area.y + (1.1 - std::clamp<double>(curve[i].output, -1.1, 1.1)) / 2.2 * area.h;
        if (i == 0) {
            cairo_move_to(cr, x, y);
        } else {
            cairo_line_to(cr, x, y);
        }
    }
}

void curveGrid(cairo_t* cr, const Rect& area) {
    colour(cr, kGrid);
    cairo_set_line_width(cr, 1.0);
    cairo_move_to(cr, area.x, area.cy());
    cairo_line_to(cr, area.x + area.w, area.cy());
    cairo_move_to(cr, area.cx(), area.y);
    cairo_line_to(cr, area.cx(), area.y + area.h);
    cairo_stroke(cr);
}

// The output of `curve` at input `input`, between its points.
double curveAt(const std::vector<kravlon_curve::CurvePoint>& curve, double input) {
    if (curve.size() < 2) {
        return 0.0;
    }
    const double position =
        (std::clamp(input, -1.0, 1.0) + 1.0) * 0.5 * static_cast<double>(curve.size() - 1);
    const std::size_t below = std::min(static_cast<std::size_t>(position), curve.size() - 2);
    const double fraction = position - static_cast<double>(below);
    return curve[below].output + (curve[below + 1].output - curve[below].output) * fraction;
}

double meterFraction(float level) {
    if (level <= 0.0f) {
        return 0.0;
    }
    const double db = 20.0 * std::log10(static_cast<double>(level));
    return std::clamp((db - kMeterFloorDb) / (kMeterTopDb - kMeterFloorDb), 0.0, 1.0);
}

std::string levelText(float level) {
    if (level <= 0.0f) {
        return "-inf";
    }
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 20.0 * std::log10(static_cast<double>(level)));
    return text;
}

// "Stutter Drive" on two lines.
void twoLines(cairo_t* cr, const std::string& name, double x, double y) {
    const std::size_t space = name.find(' ');
    if (space == std::string::npos) {
        centred(cr, name, x, y);
        return;
    }
    centred(cr, name.substr(0, space), x, y);
    centred(cr, name.substr(space + 1), x, y + 11);
}

} // namespace

layout::Rect Editor::areaOf(Control control) const {
    using namespace layout;
    switch (control.kind) {
    case Control::Kind::Mode:
        return kModeSwitch;
    case Control::Kind::Programs:
        return kProgramButton;
    case Control::Kind::Tile:
        return tile(selectedEffect());
    case Control::Kind::Knob: {
        for (int32_t k = 0; k < kEffectCount; ++k) {
            if (control.index == indices().amounts[k]) {
                return linkKnob(k);
            }
        }
        return control.index == indices().output ? mainKnob(0) : mainKnob(1);
    }
    default:
        return {0, 0, 0, 0};
    }
}

void Editor::paint(cairo_t* cr, int32_t width, int32_t height) {
    windowW_ = width;
    windowH_ = height;
    scale_ = std::min(width / layout::kWidth, height / layout::kHeight);
    offsetX_ = std::floor((width - layout::kWidth * scale_) / 2);
    offsetY_ = std::floor((height - layout::kHeight * scale_) / 2);

    cairo_save(cr);
    cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    cairo_paint(cr);
    cairo_translate(cr, offsetX_, offsetY_);
    cairo_scale(cr, scale_, scale_);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);

    colour(cr, kBackground);
    cairo_rectangle(cr, 0, 0, layout::kWidth, layout::kHeight);
    cairo_fill(cr);
    paintHeader(cr);
    paintTiles(cr);
    paintLive(cr);

    const int32_t selected = selectedEffect();
    const std::string names[] = {
        "Output", "Mix",
        model_.params()[static_cast<std::size_t>(indices().amounts[selected])].name};
    const int32_t main[] = {indices().output, indices().mix, indices().amounts[selected]};
    for (int32_t position = 0; position < 3; ++position) {
        paintKnob(cr, layout::mainKnob(position), layout::kMainKnobRadius, main[position],
                  names[position], true, position == 2 && !linkMode());
    }

    colour(cr, kPanel);
    rectangle(cr, layout::kLinkPanel);
    cairo_fill(cr);
    font(cr, 10, true);
    colour(cr, linkMode() ? kText : kDimText);
    leftAligned(cr,
                linkMode() ? "Link: every effect above zero, in this order"
                           : "Link amounts (used in Link mode)",
                layout::kLinkPanel.x + 8, layout::kLinkPanel.y + 16);
    for (int32_t k = 0; k < kEffectCount; ++k) {
        const int32_t index = indices().amounts[k];
        paintKnob(cr, layout::linkKnob(k), layout::kLinkKnobRadius, index,
                  model_.params()[static_cast<std::size_t>(index)].name, value(index) > 0.0f,
                  !linkMode());
    }

    // The grip: three short diagonals in the corner.
    colour(cr, kDimText);
    cairo_set_line_width(cr, 1.0);
    for (double d : {4.0, 8.0, 12.0}) {
        cairo_move_to(cr, layout::kWidth - 2, layout::kHeight - 2 - d);
        cairo_line_to(cr, layout::kWidth - 2 - d, layout::kHeight - 2);
    }
    cairo_stroke(cr);

    paintFocus(cr);
    if (editing_) {
        paintEditing(cr);
    }
    if (menuOpen_) {
        paintMenu(cr);
    }
    cairo_restore(cr);
    dirty_ = false;
}

void Editor::paintHeader(cairo_t* cr) {
    using namespace layout;
    font(cr, 20, true);
    colour(cr, kAccent);
    leftAligned(cr, "KRAVLON", 14, 32);

    const bool link = linkMode();
    for (int32_t half = 0; half < 2; ++half) {
        const Rect r{kModeSwitch.x + half * kModeSwitch.w / 2, kModeSwitch.y, kModeSwitch.w / 2,
                     kModeSwitch.h};
        const bool on = (half == 1) == link;
        colour(cr, on ? kAccent : kPanel);
        rectangle(cr, r);
        cairo_fill(cr);
        font(cr, 12, on);
        colour(cr, on ? kBackground : kDimText);
        centred(cr, half == 0 ? "Single" : "Link", r.cx(), r.y + 19);
    }

    colour(cr, kPanel);
    rectangle(cr, kProgramButton);
    cairo_fill(cr);
    const int32_t program = matchingProgram();
    font(cr, 12);
    colour(cr, kDimText);
    leftAligned(cr, "Program", kProgramButton.x + 10, kProgramButton.y + 19);
    colour(cr, kText);
    std::string shown =
        program >= 0 ? model_.programs()[static_cast<std::size_t>(program)].name : "(edited)";
    if (program < 0 &&
        std::equal(values_.begin(), values_.end(), model_.params().begin(),
                   [](float v, const plx::ParamSpec& info) { return v == info.defaultValue; })) {
        shown = "(defaults)";
    }
    leftAligned(cr, shown, kProgramButton.x + 70, kProgramButton.y + 19);
    // The menu's arrow.
    const double ax = kProgramButton.x + kProgramButton.w - 18, ay = kProgramButton.y + 11;
    cairo_move_to(cr, ax, ay);
    cairo_line_to(cr, ax + 10, ay);
    cairo_line_to(cr, ax + 5, ay + 6);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void Editor::paintTiles(cairo_t* cr) {
    const int32_t selected = selectedEffect();
    for (int32_t k = 0; k < kEffectCount; ++k) {
        const Rect r = layout::tile(k);
        const bool on = k == selected;
        colour(cr, on ? kPanelSelected : kPanel);
        rectangle(cr, r);
        cairo_fill(cr);
        if (on) {
            colour(cr, kAccent);
            cairo_set_line_width(cr, 2.0);
            cairo_rectangle(cr, r.x + 1, r.y + 1, r.w - 2, r.h - 2);
            cairo_stroke(cr);
        }
        font(cr, 10, on);
        colour(cr, on ? kText : kDimText);
        const plx::ParamSpec& effect = model_.params()[static_cast<std::size_t>(indices().effect)];
        leftAligned(cr, effect.choices[static_cast<std::size_t>(k)], r.x + 6, r.y + 13);
        const Rect plot{r.x + 6, r.y + 18, r.w - 12, r.h - 22};
        curveGrid(cr, plot);
        const Curve& curve = tileCurves_[static_cast<std::size_t>(k)];
        if (!curve.points.empty()) {
            colour(cr, on ? kAccent : kText, on ? 1.0 : 0.8);
            cairo_set_line_width(cr, 1.5);
            curvePath(cr, plot, curve.points);
            cairo_stroke(cr);
        }
    }
}

void Editor::paintLive(cairo_t* cr) {
    using namespace layout;
    colour(cr, kPanel);
    rectangle(cr, kLivePanel);
    cairo_fill(cr);
    colour(cr, kBackground);
    rectangle(cr, kLiveCurve);
    cairo_fill(cr);
    curveGrid(cr, kLiveCurve);
    if (!liveCurve_.points.empty()) {
        colour(cr, kAccent);
        cairo_set_line_width(cr, 2.0);
        curvePath(cr, kLiveCurve, liveCurve_.points);
        cairo_stroke(cr);
        // The point at the input's level, on the curve.
        const double input = std::min(static_cast<double>(inputLevel_), 1.0);
        const double output = std::clamp(curveAt(liveCurve_.points, input), -1.1, 1.1);
        const double x = kLiveCurve.x + (input + 1.0) * 0.5 * kLiveCurve.w;
        const double y = kLiveCurve.y + (1.1 - output) / 2.2 * kLiveCurve.h;
        colour(cr, kText);
        cairo_new_path(cr);
        cairo_arc(cr, x, y, 4.0, 0.0, 2 * kPi);
        cairo_fill(cr);
    }
    font(cr, 9);
    colour(cr, kDimText);
    char amount[32];
    std::snprintf(amount, sizeof amount, "%.0f %%", liveAmount() * 100.0);
    leftAligned(cr, amount, kLiveCurve.x + 4, kLiveCurve.y + kLiveCurve.h - 4);

    const struct {
        Rect area;
        float level;
        const char* name;
    } meters[] = {{kInputMeter, inputLevel_, "IN"}, {kOutputMeter, outputLevel_, "OUT"}};
    for (const auto& meter : meters) {
        const Rect& r = meter.area;
        colour(cr, kBackground);
        rectangle(cr, r);
        cairo_fill(cr);
        const double fill = meterFraction(meter.level) * r.h;
        const double zero = (0.0 - kMeterFloorDb) / (kMeterTopDb - kMeterFloorDb) * r.h;
        colour(cr, meter.level > 1.0f ? kRefused : kAccent);
        cairo_rectangle(cr, r.x + 2, r.y + r.h - fill, r.w - 4, fill);
        cairo_fill(cr);
        colour(cr, kDimText);
        cairo_set_line_width(cr, 1.0);
        cairo_move_to(cr, r.x, r.y + r.h - zero);
        cairo_line_to(cr, r.x + r.w, r.y + r.h - zero);
        cairo_stroke(cr);
        font(cr, 9, true);
        centred(cr, meter.name, r.cx(), r.y - 6);
        font(cr, 9);
        colour(cr, kText);
        centred(cr, levelText(meter.level), r.cx(), r.y + r.h + 13);
    }
}

void Editor::paintKnob(cairo_t* cr, const Rect& area, double radius, int32_t index,
                       const std::string& name, bool lit, bool dim) {
    const plx::ParamSpec& info = model_.params()[static_cast<std::size_t>(index)];
    const double normalized =
        std::clamp(static_cast<double>(info.plainToNormalized(value(index))), 0.0, 1.0);
    const bool small = radius < layout::kMainKnobRadius;
    const double cx = area.cx();
    const double cy = area.y + (small ? radius + 4 : 16 + radius);
    const double alpha = dim ? 0.45 : 1.0;

    cairo_set_line_width(cr, small ? 3.0 : 4.0);
    colour(cr, kTrack, alpha);
    cairo_new_path(cr); // text leaves a current point, which an arc would join
    cairo_arc(cr, cx, cy, radius, kKnobStart, kKnobStart + kKnobSweep);
    cairo_stroke(cr);
    if (normalized > 0.0) {
        colour(cr, lit ? kAccent : kDimText, alpha);
        cairo_arc(cr, cx, cy, radius, kKnobStart, kKnobStart + kKnobSweep * normalized);
        cairo_stroke(cr);
    }
    const double angle = kKnobStart + kKnobSweep * normalized;
    colour(cr, kText, alpha);
    cairo_set_line_width(cr, 2.0);
    cairo_move_to(cr, cx + std::cos(angle) * radius * 0.35, cy + std::sin(angle) * radius * 0.35);
    cairo_line_to(cr, cx + std::cos(angle) * radius * 0.85, cy + std::sin(angle) * radius * 0.85);
    cairo_stroke(cr);

    std::string text = controller_.parameterText(index, value(index));
    if (!info.unit.empty()) {
        text += " " + info.unit;
    }
    if (small) {
        font(cr, 8);
        colour(cr, lit && !dim ? kText : kDimText);
        twoLines(cr, name, cx, cy + radius + 14);
        centred(cr, text, cx, area.y + area.h - 4);
    } else {
        font(cr, 11, true);
        colour(cr, kText, alpha);
        centred(cr, name, cx, area.y + 10);
        font(cr, 11);
        centred(cr, text, cx, cy + radius + 20);
    }
}

void Editor::paintFocus(cairo_t* cr) {
    if (menuOpen_) {
        return;
    }
    const Rect r = areaOf(focus_);
    if (r.w <= 0) {
        return;
    }
    colour(cr, kFocus);
    cairo_set_line_width(cr, 1.5);
    const double dash[] = {3.0, 2.0};
    cairo_set_dash(cr, dash, 2, 0.0);
    cairo_rectangle(cr, r.x - 2, r.y - 2, r.w + 4, r.h + 4);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0.0);
}

void Editor::paintEditing(cairo_t* cr) {
    const Rect control = areaOf(focus_);
    const Rect box{control.cx() - 45, control.y + control.h - 20, 90, 20};
    colour(cr, kText);
    rectangle(cr, box);
    cairo_fill(cr);
    colour(cr, editingRefused_ ? kRefused : kFocus);
    cairo_set_line_width(cr, 2.0);
    rectangle(cr, box);
    cairo_stroke(cr);
    font(cr, 11);
    colour(cr, kBackground);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, typed_.c_str(), &extents);
    leftAligned(cr, typed_, box.x + 5, box.y + 15);
    cairo_set_line_width(cr, 1.0);
    cairo_move_to(cr, box.x + 6 + extents.x_advance, box.y + 4);
    cairo_line_to(cr, box.x + 6 + extents.x_advance, box.y + 16);
    cairo_stroke(cr);
}

void Editor::paintMenu(cairo_t* cr) {
    using namespace layout;
    colour(cr, kBackground, 0.6);
    cairo_rectangle(cr, 0, 0, kWidth, kHeight);
    cairo_fill(cr);
    colour(cr, kPanel);
    rectangle(cr, kMenu);
    cairo_fill(cr);
    const int32_t current = matchingProgram();
    font(cr, 11);
    for (int32_t p = 0; p < static_cast<int32_t>(model_.programs().size()); ++p) {
        const Rect r = menuItem(p);
        if (p == menuHover_) {
            colour(cr, kPanelSelected);
            rectangle(cr, r);
            cairo_fill(cr);
        }
        colour(cr, p == current ? kAccent : kText);
        char label[96];
        std::snprintf(label, sizeof label, "%2d  %s", p + 1,
                      model_.programs()[static_cast<std::size_t>(p)].name.c_str());
        leftAligned(cr, label, r.x + 10, r.y + 15);
    }
    colour(cr, kAccent);
    cairo_set_line_width(cr, 1.0);
    rectangle(cr, kMenu);
    cairo_stroke(cr);
}

} // namespace kravlon_ui
