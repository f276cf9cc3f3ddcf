// Units of the account dialogs. Positions and sizes are given in 96-dpi
// pixels and scaled to the screen; templates are given in dialog units of
// their 8-point font, which at 96 dpi are 6/4 pixel across and 13/8 down.
#pragma once

namespace Dlgkit {

// value * dpi / 96, rounded to nearest, halves away from zero. A dpi of 0 or
// less (no screen to ask) leaves the value as it is.
int ScaleUnits(int value, int dpi);

// Template dialog units in 96-dpi pixels.
int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);

// A font height multiplied by `factor`, truncated toward zero.
int ScaledFontHeight(int height, double factor);

// The height of a window's caption and frame at 96 dpi: the dialogs set their
// window heights, and the toolkit sizes the client area (without a window
// manager there is no frame at all).
constexpr int kNonClientHeight = 29;

}  // namespace Dlgkit
