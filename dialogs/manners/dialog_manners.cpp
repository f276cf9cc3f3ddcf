#include "dialogs/manners/dialog_manners.h"

#include <gtk/gtk.h>
#include <wx/clipbrd.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/eventfilter.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "dialogs/manners/first_paint.h"
#include "dialogs/manners/type_ahead.h"
#include "dialogs/manners/window_rules.h"
#include "dialogs/message_box/message_box.h"

namespace DialogManners {
namespace {

// Puts the corner of `window`'s frame at `corner`. The toolkit's record of
// where the window is can lag behind the display both ways (the manager's
// own placement not seen yet, a move of ours not made yet), so a move is
// neither made relative to it nor skipped when it already agrees.
void MoveFrameTo(wxTopLevelWindow& window, wxPoint corner) {
    window.Move(corner);
    if (window.m_widget != nullptr) gtk_window_move(GTK_WINDOW(window.m_widget), corner.x, corner.y);
}

// A modal dialog that changes its size while it is open (it fits itself to
// the rows it shows, or the toolkit grows it to what its controls need) keeps
// its centre where it was. A dialog the user can resize is left where the
// user drags it.
class CentreKeeper {
public:
    explicit CentreKeeper(wxDialog& dialog) : dialog_(dialog), size_(dialog.GetSize()) {
        dialog_.Bind(wxEVT_SIZE, &CentreKeeper::OnSize, this);
    }
    ~CentreKeeper() { dialog_.Unbind(wxEVT_SIZE, &CentreKeeper::OnSize, this); }
    CentreKeeper(const CentreKeeper&) = delete;
    CentreKeeper& operator=(const CentreKeeper&) = delete;

private:
    void OnSize(wxSizeEvent& event) {
        event.Skip();
        const wxSize size = dialog_.GetSize();
        const wxSize was = std::exchange(size_, size);
        if (size == was || !dialog_.IsShown() || dialog_.HasFlag(wxRESIZE_BORDER)) return;
        int screen = wxDisplay::GetFromWindow(&dialog_);
        const wxRect work = wxDisplay(screen == wxNOT_FOUND ? 0 : screen).GetClientArea();
        const wxPoint from = *moveTo_ ? **moveTo_ : dialog_.GetPosition();
        const bool queued = moveTo_->has_value();
        *moveTo_ = CentredOver(wxRect(from, was), size, work);
        // Moved from the loop, once the toolkit has ended this resize: a move
        // from inside it leaves the window behind unpainted where the dialog
        // later closes.
        if (queued) return;
        wxDialog* dialog = &dialog_;
        dialog_.CallAfter([dialog, moveTo = moveTo_] {
            if (*moveTo && dialog->IsShown()) MoveFrameTo(*dialog, **moveTo);
            moveTo->reset();
        });
    }

    wxDialog& dialog_;
    wxSize size_;
    // A move queued and not made yet; shared with the queued call, which may
    // come after the dialog's modal run (and this keeper) ended.
    std::shared_ptr<std::optional<wxPoint>> moveTo_ = std::make_shared<std::optional<wxPoint>>();
};

class ModalHook : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override {
        // The toolkit's message boxes place themselves over their parent and
        // take no typing.
        if (dynamic_cast<wxMessageDialogBase*>(dialog) != nullptr) return wxID_NONE;
        KeepClientSize(*dialog);
        wxWindow* owner = dialog->GetParentForModalDialog();
        PlaceOver(*dialog, owner);
        // Placed with the frames known now; once it is on screen, with the
        // frames the window manager drew.
        wxWeakRef<wxWindow> kept(owner);
        AfterFirstPaint(*dialog, [dialog, kept] { PlaceOver(*dialog, kept.get()); });
        typeAhead_[dialog] = std::make_unique<TypeAhead>(*dialog);
        centres_[dialog] = std::make_unique<CentreKeeper>(*dialog);
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override {
        typeAhead_.erase(dialog);
        centres_.erase(dialog);
    }

private:
    std::map<wxDialog*, std::unique_ptr<TypeAhead>> typeAhead_;
    std::map<wxDialog*, std::unique_ptr<CentreKeeper>> centres_;
};

// The field whose cut paste the box on screen tells about.
wxTextCtrl* g_fieldBeingTold = nullptr;

class PasteFilter : public wxEventFilter {
public:
    int FilterEvent(wxEvent& event) override {
        // The box takes the focus: a field that ends on losing it (a list's
        // in-place editor commits) keeps going until the user has read it.
        if (event.GetEventType() == wxEVT_KILL_FOCUS)
            return g_fieldBeingTold != nullptr && event.GetEventObject() == g_fieldBeingTold ? Event_Processed
                                                                                             : Event_Skip;
        if (event.GetEventType() != wxEVT_TEXT_PASTE) return Event_Skip;
        auto* field = dynamic_cast<wxTextCtrl*>(event.GetEventObject());
        return field != nullptr && PasteWithinLimit(*field) ? Event_Processed : Event_Skip;
    }
};

// The text of a wxString, overwritten: a paste may be a PIN.
void Wipe(wxString& text) {
    if (!text.empty()) text.replace(0, text.length(), text.length(), wxUniChar(' '));
    text.clear();
}

}  // namespace

void Install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    static ModalHook hook;
    hook.Register();
    static PasteFilter filter;
    wxEvtHandler::AddFilter(&filter);
}

void KeepClientSize(wxTopLevelWindow& window) {
    // Only a window whose frame is still a guess of none waits for the
    // manager's frame and is then shrunk; its whole size is its inside.
    if (window.IsShown() || window.m_decorSize.top != 0) return;
    const wxSize inside = window.GetSize();
    // Asking for an inside size makes the toolkit show the window at once,
    // and grow its outer size when the frame is known.
    window.SetClientSize(inside);
    // The toolkit also asks GTK for at least the inside size it recorded,
    // which before a first show can be none: ask for the right one.
    auto* top = GTK_WINDOW(window.m_widget);
    if (window.m_wxwindow != nullptr && !gtk_window_get_resizable(top))
        gtk_widget_set_size_request(window.m_wxwindow, inside.x, inside.y);
}

void PlaceOver(wxTopLevelWindow& window, const wxWindow* owner) {
    const wxWindow* top = owner != nullptr ? wxGetTopLevelParent(const_cast<wxWindow*>(owner)) : nullptr;
    int screen = top != nullptr ? wxDisplay::GetFromWindow(top) : wxNOT_FOUND;
    if (screen == wxNOT_FOUND) screen = wxDisplay::GetFromWindow(&window);
    const wxRect work = wxDisplay(screen == wxNOT_FOUND ? 0 : screen).GetClientArea();
    const wxRect over = top != nullptr ? SeenRect(*top) : work;
    MoveFrameTo(window, CentredOver(over, SeenRect(window).GetSize(), work));
}

wxRect SeenRect(const wxWindow& window) {
    // The toolkit's own record can lack the frame, or the manager's last move
    // of it, for a while after the window showed; the display knows both.
    GdkWindow* shown = window.m_widget != nullptr ? gtk_widget_get_window(window.m_widget) : nullptr;
    if (window.IsTopLevel() && shown != nullptr && gdk_window_is_visible(shown)) {
        GdkRectangle frame{};
        gdk_window_get_frame_extents(shown, &frame);
        if (frame.width > 0 && frame.height > 0) return {frame.x, frame.y, frame.width, frame.height};
    }
    return window.GetScreenRect();
}

bool PasteWithinLimit(wxTextCtrl& field) {
    GtkWidget* widget = static_cast<GtkWidget*>(field.GetHandle());
    if (field.IsMultiLine() || widget == nullptr || !GTK_IS_ENTRY(widget)) return false;
    const int limit = gtk_entry_get_max_length(GTK_ENTRY(widget));
    if (limit <= 0) return false;
    wxString text;
    if (wxTheClipboard->Open()) {
        wxTextDataObject data;
        if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data)) text = data.GetText();
        wxTheClipboard->Close();
        data.SetText(wxString());
    }
    long from = 0, to = 0;
    field.GetSelection(&from, &to);
    const size_t room = PasteRoom(static_cast<size_t>(limit), static_cast<size_t>(field.GetLastPosition()),
                                  static_cast<size_t>(to - from), text.length());
    if (room >= text.length()) {
        Wipe(text);
        return false;
    }
    if (!field.IsEditable()) {
        Wipe(text);
        return true;
    }
    wxString kept = text.Left(room);
    Wipe(text);
    field.WriteText(kept);
    Wipe(kept);
    // As the field does when typing reaches its limit, and in words: the
    // user may not see that the end of a pasted PIN is missing.
    wxBell();
    wxWeakRef<wxTextCtrl> pastedInto(&field);
    field.CallAfter([pastedInto, limit] {
        wxTextCtrl* now = pastedInto.get();
        if (now == nullptr) return;
        wxTextCtrl* const told = std::exchange(g_fieldBeingTold, now);
        ShowMessageBox(
            wxString::Format("The pasted text was cut: this field takes at most %d characters.", limit),
            BoxCaptionFor(now), wxOK | wxICON_WARNING, wxGetTopLevelParent(now));
        if (now == pastedInto.get()) now->SetFocus();
        g_fieldBeingTold = told;
    });
    return true;
}

}  // namespace DialogManners
