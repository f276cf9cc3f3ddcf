/*
 * Draws the pictures of the dialogs by code, a new bitmap for each call. LoadDialogBitmap picks by
 * id between Rule, which sets plain rows of pixels, and Draw, which gives a painter a graphics
 * context over a clear image. The shield and padlock painters work in fractions of the size they
 * are given, so one painter serves 48 and 32 pixels. PaintBrand ignores the size and uses fixed
 * pixels, so it fits just the 221 x 56 image.
 */
#include "dialogs/dlgkit/bitmaps.h"

#include <wx/brush.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/pen.h>

#include <functional>
#include <memory>

namespace Dlgkit {
namespace {

const wxColour kBrandBlue(0, 51, 153);
const wxColour kDiscBlue(38, 110, 200);

wxBitmap Draw(int width, int height, const std::function<void(wxGraphicsContext&, double size)>& paint) {
    wxImage image(width, height);
    image.InitAlpha();
    unsigned char* alpha = image.GetAlpha();
    // InitAlpha leaves an image without a mask opaque; the zeros make what the painter does not
    // touch transparent.
    std::fill(alpha, alpha + width * height, 0);
    {
        // The context may write its drawing back to the image as late as its destruction, so this
        // block has to close before the image becomes a bitmap.
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
        if (!gc) return wxNullBitmap;
        gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
        paint(*gc, std::min(width, height));
    }
    return wxBitmap(image);
}

// One colour per row from the top down, and the length of the list is the height: three colours
// give 423 x 3.
wxBitmap Rule(int width, std::initializer_list<wxColour> rows) {
    int height = static_cast<int>(rows.size());
    wxImage image(width, height);
    int y = 0;
    for (const wxColour& colour : rows) {
        for (int x = 0; x < width; ++x) image.SetRGB(x, y, colour.Red(), colour.Green(), colour.Blue());
        ++y;
    }
    return wxBitmap(image);
}

// Runs clockwise from the top point over the right shoulder, at 18% of the height, to the bottom
// point and back. With (8, 3, 40, 48) the top is at (28, 3) and the bottom at (28, 51).
wxGraphicsPath ShieldPath(wxGraphicsContext& gc, double x, double y, double w, double h) {
    wxGraphicsPath path = gc.CreatePath();
    path.MoveToPoint(x + w / 2, y);
    path.AddLineToPoint(x + w, y + h * 0.18);
    path.AddCurveToPoint(x + w, y + h * 0.62, x + w * 0.8, y + h * 0.85, x + w / 2, y + h);
    path.AddCurveToPoint(x + w * 0.2, y + h * 0.85, x, y + h * 0.62, x, y + h * 0.18);
    path.CloseSubpath();
    return path;
}

void PaintShield(wxGraphicsContext& gc, double size) {
    double m = size * 0.06;
    gc.SetBrush(gc.CreateLinearGradientBrush(0, 0, 0, size, wxColour(70, 140, 220), kBrandBlue));
    gc.SetPen(wxPen(kBrandBlue, 1));
    gc.DrawPath(ShieldPath(gc, m, m, size - 2 * m, size - 2 * m));
    wxGraphicsPath tick = gc.CreatePath();
    tick.MoveToPoint(size * 0.30, size * 0.50);
    tick.AddLineToPoint(size * 0.45, size * 0.65);
    tick.AddLineToPoint(size * 0.72, size * 0.34);
    gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(*wxWHITE, size * 0.09).Cap(wxCAP_ROUND).Join(wxJOIN_ROUND)));
    gc.StrokePath(tick);
}

void PaintPadlock(wxGraphicsContext& gc, double size) {
    gc.SetBrush(gc.CreateRadialGradientBrush(size * 0.4, size * 0.35, size / 2, size / 2, size / 2,
                                             wxColour(90, 160, 235), kDiscBlue));
    gc.SetPen(wxPen(kBrandBlue, 1));
    // The one-pixel pen is centred on the path: inset by half a pixel, at size 48 the stroke
    // covers 0 to 48 and is not cut off at the edges.
    gc.DrawEllipse(0.5, 0.5, size - 1, size - 1);
    // Shackle, then body.
    gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(*wxWHITE, size * 0.08)));
    gc.SetBrush(*wxTRANSPARENT_BRUSH);
    wxGraphicsPath shackle = gc.CreatePath();
    shackle.MoveToPoint(size * 0.36, size * 0.47);
    shackle.AddLineToPoint(size * 0.36, size * 0.36);
    // The radius of 0.14 about 0.5 ends at 0.36 and 0.64, where the two legs stand; from pi to 2
    // pi clockwise passes over the top, as y grows downwards.
    shackle.AddArc(size * 0.5, size * 0.36, size * 0.14, M_PI, 2 * M_PI, true);
    shackle.AddLineToPoint(size * 0.64, size * 0.47);
    gc.StrokePath(shackle);
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(*wxWHITE_BRUSH);
    // Drawn after the shackle and from 0.46 down, so it covers the ends of the legs at 0.47 and
    // leaves no gap.
    gc.DrawRoundedRectangle(size * 0.28, size * 0.46, size * 0.44, size * 0.32, size * 0.05);
    gc.SetBrush(wxBrush(kDiscBlue));
    gc.DrawEllipse(size * 0.46, size * 0.54, size * 0.08, size * 0.08);
    gc.DrawRectangle(size * 0.485, size * 0.58, size * 0.03, size * 0.11);
}

void PaintBrand(wxGraphicsContext& gc, double) {
    // Mark on the left, the name on the top line: the header's subtitle sits
    // under the name, to the right of the mark.
    gc.SetBrush(gc.CreateLinearGradientBrush(0, 0, 0, 50, wxColour(70, 140, 220), kBrandBlue));
    gc.SetPen(wxPen(kBrandBlue, 1));
    gc.DrawPath(ShieldPath(gc, 8, 3, 40, 48));
    gc.SetFont(wxFont(wxFontInfo(wxSize(0, 30)).Family(wxFONTFAMILY_SWISS).Bold()), *wxWHITE);
    double w = 0, h = 0;
    gc.GetTextExtent("Q", &w, &h);
    gc.DrawText("Q", 28 - w / 2, 25 - h / 2);
    gc.SetFont(wxFont(wxFontInfo(wxSize(0, 17)).Family(wxFONTFAMILY_SWISS).Bold()), kBrandBlue);
    gc.DrawText("Quillon", 58, 4);
    double quillon = 0;
    // Measured with its blank while the bold font is still set, so the second word starts one bold
    // blank after the first.
    gc.GetTextExtent("Quillon ", &quillon, &h);
    gc.SetFont(wxFont(wxFontInfo(wxSize(0, 17)).Family(wxFONTFAMILY_SWISS)), wxColour(90, 90, 90));
    gc.DrawText("Identity", 58 + quillon, 4);
}

}  // namespace

wxBitmap LoadDialogBitmap(int id) {
    switch (id) {
        case 3209:
            return Rule(423, {wxColour(214, 220, 230), wxColour(190, 198, 212), wxColour(232, 236, 242)});
        case 3210:
            return Rule(423, {wxColour(208, 208, 208)});
        case 3218:
            return Draw(221, 56, PaintBrand);
        case 3219:
            return Draw(48, 48, PaintShield);
        case 3220:
            return Draw(32, 32, PaintShield);
        case 3221:
            return Draw(48, 48, PaintPadlock);
        case 3222:
            return Draw(32, 32, PaintPadlock);
        default:
            return wxNullBitmap;
    }
}

}  // namespace Dlgkit
