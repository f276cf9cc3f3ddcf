// The main window's size rules: opened at 1050 x 750 pixels, maximised as
// well when the work area is smaller in either direction, never dragged
// smaller than 750 x 600.
#pragma once

namespace App {

inline constexpr int kInitialWidth = 1050;
inline constexpr int kInitialHeight = 750;
inline constexpr int kMinimumWidth = 750;
inline constexpr int kMinimumHeight = 600;

struct InitialShape {
    int width = kInitialWidth;
    int height = kInitialHeight;
    bool maximise = false;
};

// The work area is what a maximised window would cover.
InitialShape ChooseInitialShape(int work_area_width, int work_area_height);

}  // namespace App
