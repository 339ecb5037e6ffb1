// Where everything sits, in the editor's own units: a 800 x 500 canvas, scaled as one to the
// window (the aspect ratio is fixed) and centred in it.
#pragma once

#include <cstdint>

namespace kravlon_ui::layout {

constexpr double kWidth = 800.0;
constexpr double kHeight = 500.0;

struct Rect {
    double x, y, w, h;
    bool contains(double px, double py) const {
        return px >= x && px < x + w && py >= y && py < y + h;
    }
    double cx() const { return x + w / 2; }
    double cy() const { return y + h / 2; }
};

constexpr Rect kModeSwitch{200, 10, 160, 28};
constexpr Rect kProgramButton{376, 10, 410, 28};

constexpr double kTilesX = 14, kTilesY = 52, kTileW = 112, kTileH = 66, kTileGap = 8;
constexpr Rect tile(int32_t effect) {
    return {kTilesX + (effect % 4) * (kTileW + kTileGap),
            kTilesY + (effect / 4) * (kTileH + kTileGap), kTileW, kTileH};
}

constexpr Rect kLivePanel{500, 52, 286, 196};
constexpr Rect kLiveCurve{508, 60, 180, 180};
constexpr Rect kInputMeter{708, 72, 26, 150};
constexpr Rect kOutputMeter{746, 72, 26, 150};

// The three knobs under the live view: "Output", "Mix", the selected effect's amount.
constexpr double kMainKnobRadius = 22;
constexpr Rect mainKnob(int32_t position) { return {500 + position * 96.0, 256, 94, 88}; }

constexpr Rect kLinkPanel{14, 352, 772, 134};
constexpr double kLinkKnobRadius = 15;
constexpr Rect linkKnob(int32_t effect) { return {18 + effect * 48.0, 378, 48, 104}; }

constexpr Rect kResizeGrip{784, 484, 16, 16};

// The factory program menu, two columns under the program button.
constexpr double kMenuRowH = 22;
constexpr int32_t kMenuRows = 16;
constexpr Rect kMenu{376, 40, 410, kMenuRows* kMenuRowH};
constexpr Rect menuItem(int32_t program) {
    return {kMenu.x + (program / kMenuRows) * (kMenu.w / 2),
            kMenu.y + (program % kMenuRows) * kMenuRowH, kMenu.w / 2, kMenuRowH};
}

} // namespace kravlon_ui::layout
