/*
 * Converts units in integer arithmetic through one rounding helper; only font heights are
 * truncated.
 */
#include "dialogs/dlgkit/units.h"

#include <cstdint>

namespace Dlgkit {
namespace {

int MulDivRound(int value, int numerator, int denominator) {
    int64_t product = static_cast<int64_t>(value) * numerator;
    int64_t half = denominator / 2;
    // Negative values are rounded by magnitude, as integer division truncates: -5 * 6 / 4 becomes
    // -((30 + 2) / 4) = -8.
    int64_t result = product >= 0 ? (product + half) / denominator : -((-product + half) / denominator);
    return static_cast<int>(result);
}

}  // namespace

int ScaleUnits(int value, int dpi) {
    return dpi <= 0 ? value : MulDivRound(value, dpi, 96);
}

int DialogUnitsToPixelsX(int units) {
    return MulDivRound(units, 6, 4);
}

int DialogUnitsToPixelsY(int units) {
    return MulDivRound(units, 13, 8);
}

int ScaledFontHeight(int height, double factor) {
    return static_cast<int>(height * factor);
}

}  // namespace Dlgkit
