// The dialog classes of the account dialogs on wx.
//
// Dialog: a modal dialog on a popup template. DoModal creates it over its
// owner (a window of the host, or none), builds the template's controls,
// calls OnInitDialog before the dialog is shown, and runs it until EndDialog;
// it returns the code given to EndDialog, or -1 when the dialog cannot be
// created. EndDialog inside OnInitDialog takes effect when the run would
// begin: the dialog is never shown. Buttons of the dialog, commands posted by
// its panels, Escape and the close box (command 2) reach OnCommand; Return
// clicks the enabled button 1 unless a button or link has the focus. Timers
// and the worker are stopped and joined when the run ends.
//
// Panel: a modeless child panel on a child template (header, footer), created
// by its owner while the owner initialises and living as long as the owner.
//
// Both paint on white, take the dialog font, and place things in 96-dpi units
// scaled to the screen.
#pragma once

#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <map>
#include <memory>

#include "dialogs/dlgkit/events.h"
#include "dialogs/dlgkit/worker.h"

namespace Dlgkit {

struct DialogTemplate;

// The font every account dialog and its controls use.
wxFont DialogFont();

class Dialog : public wxDialog {
public:
    explicit Dialog(int templateId);
    ~Dialog() override;

    int DoModal(wxWindow* owner);
    void EndDialog(int code);
    int TemplateId() const { return templateId_; }

    // The control with `id` among the dialog's own children, or null.
    wxWindow* GetControl(int id) const;

    // Timer `id` fires OnTimer(id) every `milliseconds` until KillTimer; set
    // again, it restarts with the new period.
    void SetTimer(int id, int milliseconds);
    void KillTimer(int id);
    bool IsTimerRunning(int id) const;

    // Hides the dialog while a nested dialog runs over it, without ending its
    // run (wxDialog::Show(false) would end it), and shows it again.
    void HideDialog();
    void ShowDialog();

    Worker& GetWorker() { return worker_; }

    // The window's height in 96-dpi units as the dialogs count it (client area
    // plus caption and frame), and setting it keeping width and position.
    int GetWindowHeight() const;
    void SetWindowHeight(int units);
    // Centres the window over its owner (on the screen without one).
    void CentreOverOwner();

protected:
    // Before the dialog is shown; the controls of the template exist.
    virtual void OnInitDialog() {}
    // Default: 1 ends with 1, 2 ends with 2, anything else does nothing.
    virtual void OnCommand(int id);
    virtual void OnLinkClick(const LinkEvent& link) { (void)link; }
    virtual void OnTimer(int id) { (void)id; }

private:
    void StopTimers();
    void HandleCharHook(wxKeyEvent& event);
    void HandleClose(wxCloseEvent& event);

    const int templateId_;
    const DialogTemplate* template_;
    bool created_ = false;
    bool ending_ = false;
    int endCode_ = 0;
    std::map<int, std::unique_ptr<wxTimer>> timers_;
    Worker worker_;
};

class Panel : public wxPanel {
public:
    explicit Panel(int templateId) : templateId_(templateId) {}

    // Creates the panel on its template as a hidden child of `owner`, then
    // runs OnInitDialog. False when the template is no child template.
    bool CreatePanel(wxWindow* owner);
    int TemplateId() const { return templateId_; }
    wxWindow* GetControl(int id) const;

    // Moves the panel, keeping its size, to the bottom edge of its owner's
    // client area, at the owner's left edge.
    void MoveToOwnerBottom();

protected:
    virtual void OnInitDialog() {}

private:
    const int templateId_;
};

// Builds a template's controls on `host` (used by Dialog and Panel).
void BuildTemplateControls(wxWindow* host, const DialogTemplate& dialogTemplate);

}  // namespace Dlgkit
