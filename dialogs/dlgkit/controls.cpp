/*
 * Makes the dialogs' child controls, places them, and writes and reads their texts, turning 96-dpi
 * units into screen pixels on the way. SetControlText is the centre: it unifies line breaks, then
 * acts by the control's class. A static shows a wrapped copy and keeps the given text as its
 * client object, which GetControlText returns and ScaleWindowFont wraps again. Since wrapping
 * measures with the control's font and width, both have to be set before the text.
 */
#include "dialogs/dlgkit/controls.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dcscreen.h>
#include <wx/gauge.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>

#include <algorithm>

#include "dialogs/dlgkit/bitmaps.h"
#include "dialogs/dlgkit/link_control.h"
#include "dialogs/dlgkit/units.h"

namespace Dlgkit {
namespace {

// A CR and an LF side by side, in either order, count as one break, but two equal characters count
// as two: "a\r\n\nb" becomes "a\n\nb", keeping the empty line.
wxString OneKindOfLineBreak(const wxString& text) {
    wxString out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        wxUniChar c = text[i];
        if (c == '\r' || c == '\n') {
            wxUniChar other = c == '\n' ? '\r' : '\n';
            if (i + 1 < text.size() && text[i + 1] == other) ++i;
            out += '\n';
        } else {
            out += c;
        }
    }
    return out;
}

// Breaks `text` into lines no wider than `width` at blanks (a word wider than
// the line stands alone).
wxString WrapToWidth(const wxWindow* window, const wxString& text, int width) {
    wxString out;
    wxString line;
    // Ends the current line; the last one gets no break, so the result has no line feed that the
    // text did not have.
    auto flush = [&](bool lastLine) {
        out += line;
        if (!lastLine) out += '\n';
        line.clear();
    };
    // Empty paragraphs are returned too, so blank lines in the text survive the wrapping.
    wxStringTokenizer paragraphs(text, "\n", wxTOKEN_RET_EMPTY_ALL);
    while (paragraphs.HasMoreTokens()) {
        wxString paragraph = paragraphs.GetNextToken();
        // This mode skips runs of blanks, so several blanks between words shrink to one and
        // leading ones are dropped.
        wxStringTokenizer words(paragraph, " ", wxTOKEN_STRTOK);
        while (words.HasMoreTokens()) {
            wxString word = words.GetNextToken();
            wxString candidate = line.empty() ? word : line + " " + word;
            // The first word of a line is taken unmeasured; otherwise a word wider than the line
            // would put an empty line before itself.
            if (!line.empty() && window->GetTextExtent(candidate).GetWidth() > width) {
                flush(false);
                line = word;
            } else {
                line = candidate;
            }
        }
        flush(!paragraphs.HasMoreTokens());
    }
    return out;
}

// A button at least as wide as its text needs: it grows away from the nearer
// edge of its parent, so that a bar's outer buttons keep their places.
void WidenButtonToText(wxButton* button) {
    const wxRect rect = button->GetRect();
    const int best = button->GetBestSize().GetWidth();
    if (best <= rect.GetWidth()) return;
    const int parentWidth = button->GetParent()->GetClientSize().GetWidth();
    // The button's middle decides the side. In a parent 400 wide, a button at 300 with width 80
    // has its middle at 340; if it needs 100 it moves to 280, and its right edge stays at 379.
    const bool rightSide = rect.GetX() + rect.GetWidth() / 2 > parentWidth / 2;
    button->SetSize(rightSide ? rect.GetRight() + 1 - best : rect.GetX(), rect.GetY(), best,
                    rect.GetHeight());
}

}  // namespace

namespace {

// The screen's resolution, asked once: 0 across and down when it cannot be
// asked (values are then used unscaled).
wxSize ScreenPpi() {
    static const wxSize ppi = [] {
        wxScreenDC dc;
        return dc.IsOk() ? dc.GetPPI() : wxSize(0, 0);
    }();
    return ppi;
}

}  // namespace

int ScreenDpi() {
    int dpi = ScreenPpi().GetHeight();
    return dpi > 0 ? dpi : 96;
}

int ScaleX(int units) {
    return ScaleUnits(units, ScreenPpi().GetWidth());
}

int ScaleY(int units) {
    return ScaleUnits(units, ScreenPpi().GetHeight());
}

// Adding half the divisor rounds to the nearest unit: 100 pixels at 144 dpi give 9672 / 144 = 67.
// The product is taken in 64 bits so that it cannot overflow an int.
int UnscaleY(int pixels) {
    int dpi = ScreenDpi();
    return static_cast<int>((static_cast<long long>(pixels) * 96 + dpi / 2) / dpi);
}

wxWindow* FindControl(const wxWindow* parent, int id) {
    if (parent == nullptr) return nullptr;
    for (wxWindow* child : parent->GetChildren())
        if (child->GetId() == id) return child;
    return nullptr;
}

wxWindow* CreateDialogControl(wxWindow* dialog, int id, int kind, const wxString& text, long extraStyle,
                              int width, int height) {
    // Refusing an id already in use keeps FindControl unambiguous, as it returns the first child
    // that matches.
    if (dialog == nullptr || FindControl(dialog, id) != nullptr) return nullptr;
    const wxSize size(ScaleX(width), ScaleY(height));
    const wxPoint origin(0, 0);
    wxWindow* control = nullptr;
    switch (kind) {
        case kControlStatic:
            control =
                CreateChild<wxStaticText>(false, dialog, id, wxEmptyString, origin, size, wxST_NO_AUTORESIZE);
            break;
        case kControlEdit: {
            long style = wxTE_LEFT;
            if (extraStyle & kStyleHiddenInput) style |= wxTE_PASSWORD;
            if (extraStyle & kStyleReadOnly) style |= wxTE_READONLY;
            control = CreateChild<wxTextCtrl>(false, dialog, id, wxEmptyString, origin, size, style);
            break;
        }
        case kControlComboBox:
        case kControlDropDownList:
            control = CreateChild<wxComboBox>(false, dialog, id, wxEmptyString, origin, size, 0, nullptr,
                                              kind == kControlDropDownList ? wxCB_READONLY : 0);
            break;
        case kControlLink:
            control = CreateChild<LinkControl>(false, dialog, id, wxEmptyString, origin, size,
                                               (extraStyle & kStyleRightAlign) != 0);
            break;
        case kControlBitmap:
            control = CreateChild<wxStaticBitmap>(false, dialog, id, wxNullBitmap, origin, size);
            break;
        case kControlProgress:
            control = CreateChild<wxGauge>(false, dialog, id, 100, origin, size);
            break;
        case kControlButton:
            control = CreateChild<wxButton>(false, dialog, id, wxEmptyString, origin, size);
            break;
        default:
            return nullptr;
    }
    // Set before the text, because wrapping a static and widening a button both measure with this
    // font.
    control->SetFont(dialog->GetFont());
    // The requested size holds, whatever the toolkit would like.
    control->SetSize(size);
    control->SetMinSize(size);
    // Combo boxes, bitmaps and gauges ignore `text`. A button may still end up wider than
    // requested, since SetControlText widens it after the size was fixed.
    if (kind != kControlStatic || !text.empty()) {
        if (kind == kControlStatic || kind == kControlEdit || kind == kControlLink || kind == kControlButton)
            SetControlText(control, text);
    }
    return control;
}

void ScaleWindowFont(wxWindow* window, double factor) {
    if (window == nullptr) return;
    wxFont font = window->GetFont();
    if (!font.IsOk()) return;
    int height = font.GetPixelSize().GetHeight();
    // A font without a pixel height is converted from points: 9 points are 9 * 96 / 72 = 12 units,
    // which are then scaled to the screen.
    if (height <= 0)
        height = ScaleUnits(static_cast<int>(font.GetFractionalPointSize() * 96 / 72 + 0.5), ScreenDpi());
    int scaled = ScaledFontHeight(height, factor);
    if (scaled <= 0) return;
    font.SetPixelSize(wxSize(0, scaled));
    window->SetFont(font);
    // The words have new widths, so the static is wrapped anew from its kept text; taking the
    // shown text would turn the old wrapping breaks into fixed ones.
    if (auto* text = dynamic_cast<wxStaticText*>(window)) SetControlText(text, GetControlText(text));
    window->Refresh();
}

void PlaceControl(wxWindow* control, int x, int y) {
    if (control == nullptr) return;
    control->Move(ScaleX(x), ScaleY(y));
    control->Show();
}

// What the code gains the number loses, so the row's total width holds: if the code grows from 50
// to 64, a number of 200 shrinks to 186. The number is not moved here; PlaceAfter does that from
// the code's new right edge.
void FitDialCode(wxTextCtrl* code, wxWindow* number) {
    const int needed = code->GetSizeFromTextSize(code->GetTextExtent("+99999").x).x;
    const int extra = needed - code->GetSize().x;
    if (extra <= 0) return;
    code->SetSize(needed, -1);
    // Held at 0 because the toolkit reads a width of -1 as "keep the present one".
    number->SetSize(std::max(number->GetSize().x - extra, 0), -1);
}

// Reads `before` as it stands now, so `before` needs its final place and width first. GetRight is
// the last pixel inside, hence the 1.
void PlaceAfter(wxWindow* control, const wxWindow* before, int gap) {
    control->Move(before->GetRect().GetRight() + 1 + ScaleX(gap), before->GetPosition().y);
    control->Show();
}

void SetControlText(wxWindow* control, const wxString& text) {
    if (control == nullptr) return;
    wxString value = OneKindOfLineBreak(text);
    if (auto* link = dynamic_cast<LinkControl*>(control)) {
        link->SetLabel(value);
    } else if (auto* label = dynamic_cast<wxStaticText*>(control)) {
        // Statics wrap their words to their width, as the dialogs expect;
        // the text as given is kept for reading back.
        label->SetClientObject(new wxStringClientData(value));
        // The client object set above belongs to the label, which deletes the one it replaces. A
        // label without a width yet has nothing to wrap to and shows the text unwrapped.
        int width = label->GetSize().GetWidth();
        label->SetLabelText(width > 0 ? WrapToWidth(label, value, width) : value);
    } else if (auto* edit = dynamic_cast<wxTextCtrl*>(control)) {
        // ChangeValue, unlike SetValue, sends no text event, so handlers of user input do not run
        // for texts set by the program.
        edit->ChangeValue(value);
    } else if (auto* combo = dynamic_cast<wxComboBox*>(control)) {
        combo->ChangeValue(value);
    } else if (auto* button = dynamic_cast<wxButton*>(control)) {
        button->SetLabel(value);
        WidenButtonToText(button);
    } else {
        control->SetLabel(value);
    }
}

wxString GetControlText(const wxWindow* control) {
    if (control == nullptr) return {};
    if (auto* link = dynamic_cast<const LinkControl*>(control)) return link->GetLabel();
    if (auto* label = dynamic_cast<const wxStaticText*>(control)) {
        // The kept text comes first, as the label holds the wrapping breaks; the label answers for
        // statics that were never given a text through SetControlText.
        if (auto* kept = dynamic_cast<wxStringClientData*>(label->GetClientObject())) return kept->GetData();
        return label->GetLabelText();
    }
    if (auto* edit = dynamic_cast<const wxTextCtrl*>(control)) return edit->GetValue();
    if (auto* combo = dynamic_cast<const wxComboBox*>(control)) return combo->GetValue();
    return control->GetLabel();
}

void SetControlBitmap(wxWindow* control, int bitmapId) {
    auto* picture = dynamic_cast<wxStaticBitmap*>(control);
    if (picture == nullptr) return;
    wxBitmap bitmap = LoadDialogBitmap(bitmapId);
    picture->SetBitmap(bitmap);
    // An unknown id yields the null bitmap, which has no size to give the control.
    if (bitmap.IsOk()) {
        picture->SetMinSize(bitmap.GetSize());
        picture->SetSize(bitmap.GetSize());
    }
}

void StepProgress(wxGauge* gauge, int step) {
    if (gauge == nullptr) return;
    int value = gauge->GetValue() + step;
    // The end itself is still shown: with range 100 and step 10, 90 goes to 100, and the next
    // step, 110, goes to 0.
    gauge->SetValue(value > gauge->GetRange() ? 0 : value);
}

}  // namespace Dlgkit
