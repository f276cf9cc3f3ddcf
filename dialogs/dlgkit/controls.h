// Controls of the account dialogs, made at run time, and what owners do with
// them. Sizes and places are 96-dpi units scaled to the screen.
#pragma once

#include <wx/string.h>

#include <utility>

class wxGauge;
class wxTextCtrl;
class wxWindow;

namespace Dlgkit {

// The kinds of CreateDialogControl.
enum DialogControlKind : int {
    kControlStatic = 0,        // wxStaticText, wrapped to its width
    kControlEdit = 1,          // wxTextCtrl, one line
    kControlComboBox = 2,      // wxComboBox with an edit
    kControlDropDownList = 3,  // wxComboBox, read-only
    kControlLink = 4,          // LinkControl
    kControlBitmap = 5,        // wxStaticBitmap
    kControlProgress = 6,      // wxGauge
    kControlButton = 7,        // wxButton
};

// Extra style bits.
enum DialogControlStyle : long {
    kStyleHiddenInput = 0x1,  // edit: password characters
    kStyleRightAlign = 0x2,   // link: lines at the right edge
    kStyleReadOnly = 0x4,     // edit
};

// The screen's pixels per inch (96 when it cannot be asked).
int ScreenDpi();
int ScaleX(int units);
int ScaleY(int units);
// Pixels back to 96-dpi units (rounded).
int UnscaleY(int pixels);

// A new control of type T made with the arguments of T::Create; one not
// `shown` is created hidden, so it never shows before its owner places it.
template <typename T, typename... Args>
T* CreateChild(bool shown, Args&&... args) {
    auto* control = new T;
    if (!shown) control->Hide();
    control->Create(std::forward<Args>(args)...);
    return control;
}

// The direct child of `parent` with id `id`, or null.
wxWindow* FindControl(const wxWindow* parent, int id);

// Creates one hidden child control at the dialog's origin with the given
// size; null when `kind` is unknown or the dialog already has a child with
// that id (which is left untouched). The control gets the dialog's font.
wxWindow* CreateDialogControl(wxWindow* dialog, int id, int kind, const wxString& text, long extraStyle,
                              int width, int height);

// A new font for `window`: its height multiplied by `factor`, truncated.
void ScaleWindowFont(wxWindow* window, double factor);

// Shows the control at (x, y), keeping its size.
void PlaceControl(wxWindow* control, int x, int y);

// A dialling code and the phone number after it on one row: the code is
// widened to show a whole four-digit code, with room to spare, in the desktop's font, and the
// number narrowed by as much (once, after both are made). PlaceAfter shows
// `control` on `before`'s row, `gap` units after it.
void FitDialCode(wxTextCtrl* code, wxWindow* number);
void PlaceAfter(wxWindow* control, const wxWindow* before, int gap);

// The text of a static, edit, combo box, link (its markup) or button. Line
// breaks written CR LF, LF CR or CR become one LF.
void SetControlText(wxWindow* control, const wxString& text);
wxString GetControlText(const wxWindow* control);

// Puts bitmap `bitmapId` (dialogs/dlgkit/bitmaps.h) into a static bitmap and
// sizes the control to it.
void SetControlBitmap(wxWindow* control, int bitmapId);

// A grey hint in an empty edit that stays while the edit has the focus (the
// toolkit's own placeholder goes on focus). An empty hint removes it.
void SetCueBanner(wxTextCtrl* edit, const wxString& hint);
wxString GetCueBanner(const wxTextCtrl* edit);

// A progress step: 10 more, back to the start after the end of the range.
void StepProgress(wxGauge* gauge, int step = 10);

}  // namespace Dlgkit
