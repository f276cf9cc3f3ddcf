/*
 * Builds dialogs and panels from templates looked up by id, and runs the dialogs. DoModal creates
 * the window and its controls, binds the events, calls OnInitDialog and then enters the modal
 * loop, unless EndDialog was already called. Button clicks, Escape, Return and the close box lead
 * to OnCommand, which ends the run for ids 1 and 2. Timers are stopped and the worker is joined
 * before DoModal returns. A Panel is built the same way inside its owner, without a loop of its
 * own.
 */
#include "dialogs/dlgkit/dialog.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialogs/dlgkit/bitmaps.h"
#include "dialogs/dlgkit/controls.h"
#include "dialogs/dlgkit/link_control.h"
#include "dialogs/dlgkit/templates.h"
#include "dialogs/dlgkit/units.h"

namespace Dlgkit {
namespace {

// Two steps for each value: dialog units to 96-dpi pixels, then to the screen's pixels. Across and
// down are converted by separate functions, so the two must not be swapped.
wxRect TemplateRect(int x, int y, int width, int height) {
    return wxRect(ScaleX(DialogUnitsToPixelsX(x)), ScaleY(DialogUnitsToPixelsY(y)),
                  ScaleX(DialogUnitsToPixelsX(width)), ScaleY(DialogUnitsToPixelsY(height)));
}

// A button no lower than the toolkit draws its text, centred on the
// template's rectangle.
wxRect FitButton(wxWindow* button, wxRect rect) {
    // Half the growth goes above: a rectangle at y 100 with height 20 and a button needing 26
    // gives y 97 and height 26, with the middle still at 110.
    int best = button->GetBestSize().GetHeight();
    if (best > rect.GetHeight()) {
        rect.SetY(rect.GetY() - (best - rect.GetHeight()) / 2);
        rect.SetHeight(best);
    }
    return rect;
}

// Statics and links leave the switch for the shared end, which sets font and text; bitmaps,
// buttons and lists return from their own case.
wxWindow* MakeTemplateControl(wxWindow* host, const TemplateControl& c) {
    wxRect rect = TemplateRect(c.x, c.y, c.width, c.height);
    int id = c.id == kNoId ? wxID_ANY : c.id;
    wxWindow* window = nullptr;
    switch (c.kind) {
        case TemplateControlKind::kStaticText:
            window = CreateChild<wxStaticText>(c.visible, host, id, wxEmptyString, rect.GetPosition(),
                                               rect.GetSize(), wxST_NO_AUTORESIZE);
            break;
        case TemplateControlKind::kBitmap: {
            wxBitmap bitmap = LoadDialogBitmap(c.bitmap);
            // The picture's own pixel size wins over the template's; the template's rectangle
            // counts only when there is no picture.
            return CreateChild<wxStaticBitmap>(c.visible, host, id, bitmap, rect.GetPosition(),
                                               bitmap.IsOk() ? bitmap.GetSize() : rect.GetSize());
        }
        case TemplateControlKind::kButton:
        case TemplateControlKind::kDefaultButton: {
            auto* button =
                CreateChild<wxButton>(c.visible, host, id, c.text, rect.GetPosition(), rect.GetSize());
            // The font comes before FitButton, whose best height depends on it. The text went in
            // at creation, not through SetControlText, so the button is not widened to it.
            button->SetFont(host->GetFont());
            button->SetSize(FitButton(button, rect));
            if (c.kind == TemplateControlKind::kDefaultButton) button->SetDefault();
            return button;
        }
        case TemplateControlKind::kLink:
            window = CreateChild<LinkControl>(c.visible, host, id, wxEmptyString, rect.GetPosition(),
                                              rect.GetSize());
            break;
        case TemplateControlKind::kReportList:
            return CreateChild<wxListCtrl>(c.visible, host, id, rect.GetPosition(), rect.GetSize(),
                                           wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
    }
    window->SetFont(host->GetFont());
    if (c.text != nullptr && c.text[0] != 0) SetControlText(window, c.text);
    return window;
}

}  // namespace

wxFont DialogFont() {
    // The dialogs' places and sizes were made for a small 8-point dialog
    // font: the desktop's face at 9 points keeps their texts inside them.
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetFractionalPointSize(9);
    return font;
}

void BuildTemplateControls(wxWindow* host, const DialogTemplate& dialogTemplate) {
    // The order of the template is the order of creation, and so the order in which Tab visits the
    // controls.
    for (const TemplateControl& control : dialogTemplate.controls) MakeTemplateControl(host, control);
}

// ---- Dialog

Dialog::Dialog(int templateId) : templateId_(templateId), template_(FindDialogTemplate(templateId)) {}

// Covers a dialog that is destroyed without DoModal having reached its end.
Dialog::~Dialog() {
    StopTimers();
    worker_.Join();
}

int Dialog::DoModal(wxWindow* owner) {
    // One object runs once: a second call gets -1, as do an unknown template and one meant for a
    // panel.
    if (created_ || template_ == nullptr || template_->kind != TemplateKind::kModalPopup) return -1;
    if (!Create(owner, wxID_ANY, template_->caption, wxDefaultPosition, wxDefaultSize,
                wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX))
        return -1;
    created_ = true;
    SetFont(DialogFont());
    SetBackgroundColour(*wxWHITE);
    SetClientSize(ScaleX(DialogUnitsToPixelsX(template_->width)),
                  ScaleY(DialogUnitsToPixelsY(template_->height)));
    BuildTemplateControls(this, *template_);
    // Escape, Return and the close box are the dialog's own (command 2, 1, 2).
    SetEscapeId(wxID_NONE);
    SetAffirmativeId(wxID_NONE);
    Bind(wxEVT_CHAR_HOOK, &Dialog::HandleCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &Dialog::HandleClose, this);
    // The event is not skipped, so the toolkit's own button handling, which ends a dialog for its
    // stock ids, does not act beside OnCommand.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { OnCommand(event.GetId()); });
    Bind(EVT_DLG_COMMAND, [this](wxCommandEvent& event) { OnCommand(event.GetId()); });
    Bind(EVT_DLG_LINK, [this](LinkEvent& event) { OnLinkClick(event); });
    Bind(wxEVT_TIMER, [this](wxTimerEvent& event) { OnTimer(event.GetId()); });
    CentreOverOwner();

    // Cleared before OnInitDialog and tested after it: an EndDialog in there sets it again, and
    // the dialog then returns its code without being shown modally.
    ending_ = false;
    OnInitDialog();
    int code = endCode_;
    if (!ending_) code = ShowModal();
    // Done before the caller gets the code, so no timer fires into a finished dialog and the
    // worker is joined while the whole object still exists.
    StopTimers();
    worker_.Join();
    return code;
}

void Dialog::EndDialog(int code) {
    endCode_ = code;
    ending_ = true;
    // Inside OnInitDialog the run has not begun: DoModal returns the code.
    if (IsModal()) EndModal(code);
}

wxWindow* Dialog::GetControl(int id) const {
    return FindControl(this, id);
}

// The id doubles as the result, so DoModal returns 1 or 2; other ids do nothing here.
void Dialog::OnCommand(int id) {
    if (id == 1 || id == 2) EndDialog(id);
}

// Repeats until stopped. Setting a timer again under the same id reuses it and restarts it with
// the new interval.
void Dialog::SetTimer(int id, int milliseconds) {
    auto& timer = timers_[id];
    if (!timer) timer = std::make_unique<wxTimer>(this, id);
    timer->Start(milliseconds);
}

void Dialog::KillTimer(int id) {
    auto timer = timers_.find(id);
    // The stopped timer stays in the map, ready for SetTimer to start it again.
    if (timer != timers_.end()) timer->second->Stop();
}

bool Dialog::IsTimerRunning(int id) const {
    auto timer = timers_.find(id);
    return timer != timers_.end() && timer->second->IsRunning();
}

void Dialog::StopTimers() {
    for (auto& timer : timers_) timer.second->Stop();
}

void Dialog::HideDialog() {
    // Calls the base class past wxDialog::Show, which would end the modal loop when hiding; this
    // way the run goes on while the window is out of sight.
    wxTopLevelWindow::Show(false);
}

void Dialog::ShowDialog() {
    wxTopLevelWindow::Show(true);
}

// In 96-dpi units with kNonClientHeight added, which SetWindowHeight takes off again: a height
// read here can be changed and set back without allowing for the frame.
int Dialog::GetWindowHeight() const {
    return UnscaleY(GetClientSize().GetHeight()) + kNonClientHeight;
}

void Dialog::SetWindowHeight(int units) {
    SetClientSize(GetClientSize().GetWidth(), ScaleY(units - kNonClientHeight));
}

void Dialog::CentreOverOwner() {
    if (GetParent() != nullptr)
        CentreOnParent();
    else
        CentreOnScreen();
}

void Dialog::HandleCharHook(wxKeyEvent& event) {
    // The toolkit gives a custom control no key events after this hook: a
    // focused link takes its keys here.
    if (auto* link = dynamic_cast<LinkControl*>(FindFocus());
        link != nullptr && link->HandleKey(event.GetKeyCode(), event.ShiftDown()))
        return;
    switch (event.GetKeyCode()) {
        case WXK_ESCAPE:
            OnCommand(2);
            return;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER: {
            wxWindow* focus = FindFocus();
            // A button acts on Return itself.
            bool own = dynamic_cast<wxButton*>(focus) != nullptr;
            if (auto* text = dynamic_cast<wxTextCtrl*>(focus); text != nullptr && text->IsMultiLine())
                own = true;
            if (own) break;
            // FindWindow also searches nested windows, unlike GetControl, so a button 1 inside a
            // child panel counts. When it is absent, hidden or disabled, Return is swallowed
            // without effect.
            wxWindow* ok = FindWindow(1);
            if (ok != nullptr && ok->IsShown() && ok->IsEnabled()) OnCommand(1);
            return;
        }
        default:
            break;
    }
    // Passes the key on to the focused control; without this, typing would not reach the edits.
    event.Skip();
}

void Dialog::HandleClose(wxCloseEvent& event) {
    // A close that cannot be refused goes to the toolkit. Any other is vetoed and becomes command
    // 2, so OnCommand decides whether the dialog ends.
    if (!event.CanVeto()) {
        event.Skip();
        return;
    }
    event.Veto();
    OnCommand(2);
}

// ---- Panel

bool Panel::CreatePanel(wxWindow* owner) {
    const DialogTemplate* t = FindDialogTemplate(templateId_);
    if (owner == nullptr || t == nullptr || t->kind != TemplateKind::kChildPanel) return false;
    // Hidden before the window exists, so it does not flash up at the default place; the owner
    // shows it once it is placed.
    Hide();
    if (!Create(owner, wxID_ANY, wxDefaultPosition,
                wxSize(ScaleX(DialogUnitsToPixelsX(t->width)), ScaleY(DialogUnitsToPixelsY(t->height))),
                wxTAB_TRAVERSAL | wxBORDER_NONE))
        return false;
    SetFont(DialogFont());
    SetBackgroundColour(*wxWHITE);
    BuildTemplateControls(this, *t);
    OnInitDialog();
    return true;
}

wxWindow* Panel::GetControl(int id) const {
    return FindControl(this, id);
}

void Panel::MoveToOwnerBottom() {
    wxWindow* owner = GetParent();
    if (owner == nullptr) return;
    // An owner 400 high and a panel 60 high give y 340. The place is computed once, so a later
    // change of the owner's height needs another call.
    Move(0, owner->GetClientSize().GetHeight() - GetSize().GetHeight());
}

}  // namespace Dlgkit
