// The link control of the account dialogs (the system's SysLink): text with
// anchors (dialogs/dlgkit/link_markup.h), wrapped to the control's width.
// Activating a link (a click on it, or Return or Space while it has the
// keyboard focus) sends one EVT_DLG_LINK with the link's index, id and href up
// the parent chain. The control opens nothing itself. Tab moves through the
// links before leaving the control.
#pragma once

#include <wx/control.h>

#include <vector>

#include "dialogs/dlgkit/link_markup.h"

namespace Dlgkit {

class LinkControl : public wxControl {
public:
    LinkControl() = default;
    LinkControl(wxWindow* parent, int id, const wxString& markup, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, bool rightAligned = false) {
        Create(parent, id, markup, pos, size, rightAligned);
    }
    bool Create(wxWindow* parent, int id, const wxString& markup, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, bool rightAligned = false);

    void SetLabel(const wxString& markup) override;
    wxString GetLabel() const override { return markupText_; }
    const LinkMarkup& Markup() const { return markup_; }
    bool IsRightAligned() const { return rightAligned_; }
    bool SetFont(const wxFont& font) override;

    // The height the text takes when wrapped at `width` pixels.
    int TextHeightFor(int width) const;
    // Where link `index` is drawn (its first piece), in client coordinates;
    // empty when the link has no visible text.
    wxRect LinkRect(int index) const;
    // The link Return would activate now (-1: none).
    int FocusedLink() const { return focusedLink_; }

    // Sends the event for link `index`, as a user's click does.
    void ActivateLink(int index);
    // Return, Space (activate the focused link) and Tab (the next link);
    // true when the key was the control's. The dialog's key hook calls it.
    bool HandleKey(int keyCode, bool shift);

    // Tab stops only where there is a link to go to.
    bool AcceptsFocusFromKeyboard() const override {
        return !markup_.links.empty() && wxControl::AcceptsFocusFromKeyboard();
    }

protected:
    wxSize DoGetBestSize() const override;

private:
    struct Piece {
        wxString text;
        int link;  // -1 plain
        wxRect rect;
    };

    std::vector<Piece> LayOut(int width) const;
    int LinkAt(const wxPoint& point) const;
    void Relayout();

    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnFocus(wxFocusEvent& event);

    wxString markupText_;
    LinkMarkup markup_;
    std::vector<Piece> pieces_;
    bool rightAligned_ = false;
    int focusedLink_ = -1;
    int pressedLink_ = -1;
};

}  // namespace Dlgkit
