#include "ui/editor.h"

#include <algorithm>
#include <cmath>

#include "framework/parameter_text_entry.h"

namespace kravlon_ui {

namespace {

constexpr int32_t kLiveSlot = kEffectCount; // the worker's slots: 0-15 the tiles, then live
constexpr double kDragPixels = 200.0;       // canvas units for the whole range
constexpr double kFineFactor = 10.0;        // Shift: ten times finer
constexpr double kKeySteps = 100.0;         // an arrow key moves a hundredth of the range
constexpr uint32_t kDoubleClickMs = 400;

bool isChoice(const plx::ParamSpec& info) {
    return info.kind == plx::ParamKind::Choice || info.kind == plx::ParamKind::Integer ||
           info.kind == plx::ParamKind::Toggle;
}

} // namespace

Editor::Editor(EditorController& controller, const PluginModel& model, bool curveWorker)
    : controller_(controller), model_(model) {
    for (const plx::ParamSpec& info : model_.params()) {
        values_.push_back(info.defaultValue);
    }
    if (curveWorker) {
        worker_ = std::make_unique<CurveWorker>(&PluginModel::measureCurve);
    }
}

Editor::~Editor() = default;

void Editor::parameterChanged(int32_t index, float plain) {
    if (index < 0 || index >= static_cast<int32_t>(values_.size()) || !std::isfinite(plain)) {
        return;
    }
    if (values_[static_cast<std::size_t>(index)] != plain) {
        values_[static_cast<std::size_t>(index)] = plain;
        dirty_ = true;
    }
}

void Editor::levelsChanged(float input, float output) {
    input = std::isfinite(input) ? std::max(input, 0.0f) : 0.0f;
    output = std::isfinite(output) ? std::max(output, 0.0f) : 0.0f;
    if (input != inputLevel_ || output != outputLevel_) {
        inputLevel_ = input;
        outputLevel_ = output;
        dirty_ = true;
    }
}

int32_t Editor::selectedEffect() const {
    const float effect = value(indices().effect);
    return std::clamp(static_cast<int32_t>(std::lround(effect)), 0, kEffectCount - 1);
}

bool Editor::linkMode() const { return std::lround(value(indices().mode)) == 1; }

// The amount the plug-in runs the selected effect at: "Mix" alone, or the effect's own in
// "Link".
double Editor::liveAmount() const {
    const int32_t index = linkMode() ? indices().amounts[selectedEffect()] : indices().mix;
    return std::clamp(static_cast<double>(value(index)) * 0.01, 0.0, 1.0);
}

int32_t Editor::matchingProgram() const {
    for (int32_t p = 0; p < static_cast<int32_t>(model_.programs().size()); ++p) {
        if (model_.programValues(p) == values_) {
            return p;
        }
    }
    return -1;
}

bool Editor::update() {
    if (worker_ != nullptr) {
        for (CurveResult& result : worker_->takeFinished()) {
            Curve& curve = result.slot == kLiveSlot ? liveCurve_ : tileCurves_[result.slot];
            if (curve.effect == result.effect && curve.amount == result.amount) {
                curve.points = std::move(result.curve);
                dirty_ = true;
            }
        }
    }
    const auto want = [this](int32_t slot, Curve& curve, int32_t effect, double amount) {
        if (curve.effect == effect && curve.amount == amount) {
            return;
        }
        curve.effect = effect;
        curve.amount = amount;
        if (worker_ != nullptr) {
            worker_->request(slot, effect, amount);
        }
    };
    for (int32_t k = 0; k < kEffectCount; ++k) {
        want(k, tileCurves_[static_cast<std::size_t>(k)], k, 1.0);
    }
    want(kLiveSlot, liveCurve_, selectedEffect(), liveAmount());
    return dirty_;
}

void Editor::measureNow() {
    update(); // decides which curves are wanted
    liveCurve_.points = PluginModel::measureCurve(liveCurve_.effect, liveCurve_.amount);
    for (Curve& curve : tileCurves_) {
        curve.points = PluginModel::measureCurve(curve.effect, curve.amount);
    }
    dirty_ = true;
}

void Editor::toCanvas(double x, double y, double& cx, double& cy) const {
    cx = (x - offsetX_) / scale_;
    cy = (y - offsetY_) / scale_;
}

Control Editor::hit(double x, double y) const {
    using namespace layout;
    if (menuOpen_) {
        for (int32_t p = 0; p < static_cast<int32_t>(model_.programs().size()); ++p) {
            if (menuItem(p).contains(x, y)) {
                return {Control::Kind::Menu, p};
            }
        }
        return {};
    }
    if (kModeSwitch.contains(x, y)) {
        return {Control::Kind::Mode, indices().mode};
    }
    if (kProgramButton.contains(x, y)) {
        return {Control::Kind::Programs, -1};
    }
    if (kResizeGrip.contains(x, y)) {
        return {Control::Kind::Grip, -1};
    }
    for (int32_t k = 0; k < kEffectCount; ++k) {
        if (tile(k).contains(x, y)) {
            return {Control::Kind::Tile, k};
        }
        if (linkKnob(k).contains(x, y)) {
            return {Control::Kind::Knob, indices().amounts[k]};
        }
    }
    const int32_t main[] = {indices().output, indices().mix, indices().amounts[selectedEffect()]};
    for (int32_t position = 0; position < 3; ++position) {
        if (mainKnob(position).contains(x, y)) {
            return {Control::Kind::Knob, main[position]};
        }
    }
    return {};
}

std::vector<Control> Editor::focusOrder() const {
    std::vector<Control> order{{Control::Kind::Mode, indices().mode},
                               {Control::Kind::Programs, -1},
                               {Control::Kind::Tile, selectedEffect()},
                               {Control::Kind::Knob, indices().output},
                               {Control::Kind::Knob, indices().mix}};
    for (int32_t k = 0; k < kEffectCount; ++k) {
        order.push_back({Control::Kind::Knob, indices().amounts[k]});
    }
    return order;
}

void Editor::setPlain(int32_t index, float plain) {
    const plx::ParamSpec& info = model_.params()[static_cast<std::size_t>(index)];
    const float low = std::min(info.minValue, info.maxValue);
    const float high = std::max(info.minValue, info.maxValue);
    plain = std::clamp(plain, low, high);
    controller_.beginGesture(index);
    controller_.setParameter(index, plain);
    controller_.endGesture(index);
    parameterChanged(index, plain);
}

// Inside a gesture the caller opened.
void Editor::setNormalized(int32_t index, double normalized) {
    const plx::ParamSpec& info = model_.params()[static_cast<std::size_t>(index)];
    float plain = info.normalizedToPlain(static_cast<float>(std::clamp(normalized, 0.0, 1.0)));
    if (isChoice(info)) {
        plain = std::round(plain);
    }
    if (plain != value(index)) {
        controller_.setParameter(index, plain);
        parameterChanged(index, plain);
    }
}

void Editor::stepKnob(int32_t index, double steps, bool fine) {
    const plx::ParamSpec& info = model_.params()[static_cast<std::size_t>(index)];
    const double normalized = info.plainToNormalized(value(index));
    const double step = isChoice(info) ? 1.0 / std::max(1.0f, info.maxValue - info.minValue)
                                       : 1.0 / kKeySteps / (fine ? kFineFactor : 1.0);
    controller_.beginGesture(index);
    setNormalized(index, normalized + steps * step);
    controller_.endGesture(index);
}

void Editor::selectProgram(int32_t number) {
    const std::vector<float> program = model_.programValues(number);
    for (std::size_t i = 0; i < program.size(); ++i) {
        if (program[i] != values_[i]) {
            setPlain(static_cast<int32_t>(i), program[i]);
        }
    }
}

void Editor::choose(Control control) {
    switch (control.kind) {
    case Control::Kind::Mode:
        setPlain(indices().mode, linkMode() ? 0.0f : 1.0f);
        break;
    case Control::Kind::Programs:
        menuOpen_ = !menuOpen_;
        menuHover_ = std::max(matchingProgram(), 0);
        break;
    case Control::Kind::Tile:
        setPlain(indices().effect, static_cast<float>(control.index));
        focus_ = {Control::Kind::Tile, control.index};
        break;
    case Control::Kind::Menu:
        menuOpen_ = false;
        selectProgram(control.index);
        break;
    default:
        break;
    }
    dirty_ = true;
}

void Editor::pointerPressed(double x, double y, int32_t button, bool shift, uint32_t time) {
    double cx = 0.0, cy = 0.0;
    toCanvas(x, y, cx, cy);
    if (editing_) {
        commitEditing();
    }
    const Control control = hit(cx, cy);
    if (button != 1) {
        return;
    }
    if (menuOpen_ && control.kind != Control::Kind::Menu) {
        menuOpen_ = false;
        dirty_ = true;
        return;
    }
    const bool doubleClick = control == lastPress_ && time - lastPressTime_ < kDoubleClickMs;
    lastPress_ = control;
    lastPressTime_ = time;
    switch (control.kind) {
    case Control::Kind::Knob: {
        focus_ = control;
        if (doubleClick) {
            setPlain(control.index,
                     model_.params()[static_cast<std::size_t>(control.index)].defaultValue);
            lastPress_ = {};
            break;
        }
        dragging_ = control;
        dragAnchorY_ = cy;
        dragFine_ = shift;
        dragAnchorValue_ =
            model_.params()[static_cast<std::size_t>(control.index)].plainToNormalized(
                value(control.index));
        controller_.beginGesture(control.index);
        break;
    }
    case Control::Kind::Grip:
        dragging_ = control;
        gripStartW_ = windowW_;
        gripStartX_ = x;
        gripStartY_ = y;
        break;
    case Control::Kind::None:
        break;
    default:
        if (control.kind != Control::Kind::Menu) {
            focus_ = control.kind == Control::Kind::Tile
                         ? Control{Control::Kind::Tile, control.index}
                         : control;
        }
        choose(control);
        break;
    }
    dirty_ = true;
}

void Editor::pointerMoved(double x, double y, bool shift) {
    double cx = 0.0, cy = 0.0;
    toCanvas(x, y, cx, cy);
    if (menuOpen_) {
        const Control control = hit(cx, cy);
        const int32_t hover = control.kind == Control::Kind::Menu ? control.index : menuHover_;
        if (hover != menuHover_) {
            menuHover_ = hover;
            dirty_ = true;
        }
        return;
    }
    if (dragging_.kind == Control::Kind::Grip) {
        // The larger of the two moves decides, at the fixed aspect ratio.
        const double grow =
            std::max(x - gripStartX_, (y - gripStartY_) * layout::kWidth / layout::kHeight);
        const double width =
            std::clamp(gripStartW_ + grow, layout::kWidth * 0.5, layout::kWidth * 4.0);
        requestedW_ = static_cast<int32_t>(std::lround(width));
        requestedH_ = static_cast<int32_t>(std::lround(width * layout::kHeight / layout::kWidth));
        resizeRequested_ = true;
        return;
    }
    if (dragging_.kind != Control::Kind::Knob) {
        return;
    }
    const int32_t index = dragging_.index;
    if (shift != dragFine_) {
        // Changing the precision mid-drag continues from where the knob is now.
        dragAnchorValue_ =
            model_.params()[static_cast<std::size_t>(index)].plainToNormalized(value(index));
        dragAnchorY_ = cy;
        dragFine_ = shift;
    }
    const double span = kDragPixels * (dragFine_ ? kFineFactor : 1.0);
    setNormalized(index, dragAnchorValue_ + (dragAnchorY_ - cy) / span);
}

void Editor::pointerReleased(double, double, int32_t button) {
    if (button != 1) {
        return;
    }
    if (dragging_.kind == Control::Kind::Knob) {
        controller_.endGesture(dragging_.index);
    }
    dragging_ = {};
}

void Editor::wheel(double x, double y, int32_t steps, bool shift) {
    double cx = 0.0, cy = 0.0;
    toCanvas(x, y, cx, cy);
    const Control control = hit(cx, cy);
    if (control.kind == Control::Kind::Knob) {
        stepKnob(control.index, steps, shift);
    } else if (control.kind == Control::Kind::Tile) {
        setPlain(indices().effect,
                 static_cast<float>((selectedEffect() + kEffectCount - steps % kEffectCount) %
                                    kEffectCount));
    }
}

void Editor::startEditing(char first) {
    editing_ = true;
    editingRefused_ = false;
    typed_ = first != '\0' ? std::string(1, first)
                           : controller_.parameterText(focus_.index, value(focus_.index));
    dirty_ = true;
}

void Editor::commitEditing() {
    const int32_t index = focus_.index;
    float plain = 0.0f;
    if (plainFromText(model_.params()[static_cast<std::size_t>(index)], typed_.c_str(), plain)) {
        editing_ = false;
        setPlain(index, plain);
    } else {
        editingRefused_ = true;
    }
    dirty_ = true;
}

void Editor::keyPressed(Key key, char character, bool shift) {
    dirty_ = true;
    if (editing_) {
        switch (key) {
        case Key::Enter:
            commitEditing();
            break;
        case Key::Escape:
            editing_ = false;
            break;
        case Key::Backspace:
            if (!typed_.empty()) {
                typed_.pop_back();
            }
            editingRefused_ = false;
            break;
        case Key::Character:
        case Key::Space:
            typed_ += key == Key::Space ? ' ' : character;
            editingRefused_ = false;
            break;
        default:
            break;
        }
        return;
    }
    if (menuOpen_) {
        const int32_t count = static_cast<int32_t>(model_.programs().size());
        switch (key) {
        case Key::Up:
        case Key::Left:
            menuHover_ = (menuHover_ + count - (key == Key::Up ? 1 : layout::kMenuRows)) % count;
            break;
        case Key::Down:
        case Key::Right:
            menuHover_ = (menuHover_ + (key == Key::Down ? 1 : layout::kMenuRows)) % count;
            break;
        case Key::Enter:
        case Key::Space:
            choose({Control::Kind::Menu, menuHover_});
            break;
        case Key::Escape:
            menuOpen_ = false;
            break;
        default:
            break;
        }
        return;
    }
    if (key == Key::Tab || key == Key::BackTab) {
        const std::vector<Control> order = focusOrder();
        auto at = std::find_if(order.begin(), order.end(), [this](const Control& c) {
            return c.kind == focus_.kind &&
                   (c.kind == Control::Kind::Tile || c.index == focus_.index);
        });
        const int32_t position = at == order.end() ? 0 : static_cast<int32_t>(at - order.begin());
        const int32_t count = static_cast<int32_t>(order.size());
        const bool back = key == Key::BackTab || shift;
        focus_ = order[static_cast<std::size_t>((position + (back ? count - 1 : 1)) % count)];
        return;
    }
    switch (focus_.kind) {
    case Control::Kind::Knob: {
        const plx::ParamSpec& info = model_.params()[static_cast<std::size_t>(focus_.index)];
        switch (key) {
        case Key::Up:
        case Key::Right:
            stepKnob(focus_.index, 1, shift);
            break;
        case Key::Down:
        case Key::Left:
            stepKnob(focus_.index, -1, shift);
            break;
        case Key::PageUp:
            stepKnob(focus_.index, 10, false);
            break;
        case Key::PageDown:
            stepKnob(focus_.index, -10, false);
            break;
        case Key::Home:
            setPlain(focus_.index, info.minValue);
            break;
        case Key::End:
            setPlain(focus_.index, info.maxValue);
            break;
        case Key::Delete:
        case Key::Backspace:
            setPlain(focus_.index, info.defaultValue);
            break;
        case Key::Enter:
            startEditing('\0');
            break;
        case Key::Character:
            startEditing(character);
            break;
        default:
            break;
        }
        break;
    }
    case Control::Kind::Tile: {
        const int32_t moves[] = {key == Key::Left ? -1 : 0, key == Key::Right ? 1 : 0,
                                 key == Key::Up ? -4 : 0, key == Key::Down ? 4 : 0};
        int32_t move = 0;
        for (int32_t m : moves) {
            move += m;
        }
        if (move != 0) {
            const int32_t effect = (selectedEffect() + move + kEffectCount) % kEffectCount;
            choose({Control::Kind::Tile, effect});
        } else if (key == Key::Home || key == Key::End) {
            choose({Control::Kind::Tile, key == Key::Home ? 0 : kEffectCount - 1});
        }
        break;
    }
    case Control::Kind::Mode:
        if (key == Key::Enter || key == Key::Space || key == Key::Left || key == Key::Right) {
            choose(focus_);
        }
        break;
    case Control::Kind::Programs:
        if (key == Key::Enter || key == Key::Space || key == Key::Down) {
            choose(focus_);
        }
        break;
    default:
        break;
    }
}

bool Editor::takeResizeRequest(int32_t& width, int32_t& height) {
    if (!resizeRequested_) {
        return false;
    }
    resizeRequested_ = false;
    width = requestedW_;
    height = requestedH_;
    return true;
}

} // namespace kravlon_ui
