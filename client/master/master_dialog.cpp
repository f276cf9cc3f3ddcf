#include "client/master/master_dialog.h"

#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <vector>

#include "client/master/token_setting_controls.h"
#include "dialogs/manners/first_paint.h"
#include "token/handle/token_handle.h"
#include "token/token_id.h"

namespace Varnock {

namespace {

// While token work runs, the dialog is the one window that takes input, and
// only to be closed: its controls are disabled, its Close button is not and
// has the keyboard (the toolkit forgot the focus when the window was
// disabled, and Escape reaches a window only through a focused control).
class OnlyCloseTakesInput {
public:
    explicit OnlyCloseTakesInput(wxDialog& dialog)
        : dialog_(dialog), wasEnabled_(dialog.IsThisEnabled()), focus_(wxWindow::FindFocus()) {
        wxWindow* close = dialog.FindWindow(wxID_CANCEL);
        for (wxWindow* child : dialog.GetChildren()) {
            if (child == close || child->IsTopLevel() || !child->IsThisEnabled()) continue;
            child->Disable();
            disabled_.push_back(child);
        }
        dialog.Enable();
        if (close != nullptr && close->IsEnabled() && close->IsShown()) close->SetFocus();
    }
    ~OnlyCloseTakesInput() {
        for (wxWindow* child : disabled_)
            if (child) child->Enable();
        if (focus_ && wxGetTopLevelParent(focus_.get()) == &dialog_ && focus_->IsEnabled() && focus_->IsShown())
            focus_->SetFocus();
        dialog_.Enable(wasEnabled_);
    }
    OnlyCloseTakesInput(const OnlyCloseTakesInput&) = delete;
    OnlyCloseTakesInput& operator=(const OnlyCloseTakesInput&) = delete;

private:
    wxDialog& dialog_;
    bool wasEnabled_;
    wxWeakRef<wxWindow> focus_;
    std::vector<wxWeakRef<wxWindow>> disabled_;
};

}  // namespace

MasterDlg::MasterDlg(wxDialog& dialog, Token& master)
    : isGrandMaster(master.GetInfo(0).kind == kTokenKindGrandMaster), masterToken(&master), dialog_(dialog) {
    dialog_.Bind(wxEVT_CLOSE_WINDOW, &MasterDlg::OnCloseBox, this);
    dialog_.Bind(wxEVT_BUTTON, &MasterDlg::OnCloseButton, this, wxID_CANCEL);
}

MasterDlg::~MasterDlg() {
    poll_.Stop();
    dialog_.Unbind(wxEVT_CLOSE_WINDOW, &MasterDlg::OnCloseBox, this);
    dialog_.Unbind(wxEVT_BUTTON, &MasterDlg::OnCloseButton, this, wxID_CANCEL);
}

MasterDlg::PollPause::PollPause(MasterDlg& owner) : owner_(owner) {
    ++owner_.pauses_;
}

MasterDlg::PollPause::~PollPause() {
    if (--owner_.pauses_ > 0) return;
    // A close asked during the handler's work: its work has ended now.
    if (owner_.closeAsked_) {
        owner_.HonourClose();
        return;
    }
    // The look the skipped ticks would have taken, now that no nested loop runs.
    if (owner_.refresh_ && !owner_.ending_) owner_.Look();
}

void MasterDlg::OnCloseBox(wxCloseEvent& event) {
    if (working_ == 0 || !event.CanVeto()) {
        event.Skip();
        return;
    }
    closeAsked_ = true;
    event.Veto();
}

void MasterDlg::OnCloseButton(wxCommandEvent& event) {
    if (working_ == 0) {
        event.Skip();
        return;
    }
    closeAsked_ = true;
}

void MasterDlg::HonourClose() {
    if (!closeAsked_ || ending_) return;
    closeAsked_ = false;
    EndOnce(wxID_CANCEL);
}

MasterDlg::Target MasterDlg::FindAnyTarget() {
    // A Master from this version on modifies any kind of token, not only ordinary ones.
    constexpr int kVersionAnyTarget = 114;
    const TokenInfo master = masterToken->GetInfo(kInfoBasic);
    if (!master.valid) return Target::kMasterGone;
    Token& target = targetClient.token;
    if (target.GetInfo(kInfoBasic).valid) return Target::kSame;
    const bool anyKind = isGrandMaster || master.version >= kVersionAnyTarget;
    for (const TokenListEntry& entry : EnumerateTokens(kTokenKindAny)) {
        if (entry.id == master.appletId) continue;
        if (entry.kind != kTokenKindOrdinary && !anyKind) continue;
        if (target.SelectById(entry.id) == kTokenOk) return Target::kNew;
    }
    return Target::kNone;
}

void MasterDlg::ShowLikelyLevels(wxChoice* choice) {
    const TokenInfo master = masterToken->GetInfo(kInfoState);
    choice->Show(FillSecurityLevelChoice(choice, master.model, master.version, 0));
    choice->Enable(false);
}

void MasterDlg::StartTokenPoll(std::function<void()> refresh, std::function<void()> firstRead,
                               wxWindow* readyFocus) {
    // The first look reads the tokens, which can take seconds: the dialog is
    // painted first, so that it never shows what was behind it meanwhile, and
    // the reads run on a worker, so that it keeps painting.
    DialogManners::AfterFirstPaint(dialog_, [this, refresh = std::move(refresh),
                                             firstRead = std::move(firstRead), readyFocus]() mutable {
        // Ended (or closed) before it was painted: nothing left to show.
        if (ending_ || !dialog_.IsShown()) return;
        refresh_ = std::move(refresh);
        readyFocus_ = readyFocus;
        starting_ = true;
        // Escape reaches the dialog, and Enter a control that starts nothing
        // long; taken first, so that the end of the busy time gives it back.
        const auto focus = [readyFocus] {
            if (readyFocus != nullptr && readyFocus->IsEnabled() && readyFocus->IsShown())
                readyFocus->SetFocus();
        };
        focus();
        {
            Busy busy(*this);
            refreshing_ = true;
            TokenWork([&] {
                masterToken->WaitForReaderChange(changeCounter_, 0);
                if (firstRead) firstRead();
            });
            refresh_();
            refreshing_ = false;
        }
        HonourClose();
        starting_ = false;
        if (ending_) return;
        poll_.Start(kMasterPollMs, wxTIMER_CONTINUOUS);
        focus();
    });
}

void MasterDlg::FocusReadyControl() {
    if (ending_ || readyFocus_ == nullptr || !readyFocus_->IsEnabled() || !readyFocus_->IsShown()) return;
    wxWindow* focus = wxWindow::FindFocus();
    const bool inside = focus != nullptr && wxGetTopLevelParent(focus) == &dialog_;
    // Close is where the busy time put the keyboard, not a field of the
    // handler's. Begun while the window had no focus (its box just closed),
    // the toolkit still names Close here though that focus never arrived, and
    // the window hands its last control, Apply, the focus once it is active.
    const bool busyClose = focus == dialog_.FindWindow(wxID_CANCEL);
    if (inside && focus != dialog_.GetDefaultItem() && !busyClose) return;
    readyFocus_->SetFocus();
}

void MasterDlg::Look() {
    if (pauses_ > 0 || working_ > 0 || ending_ || !refresh_) return;
    if (!masterToken->WaitForReaderChange(changeCounter_, 0)) return;
    refreshing_ = true;
    refresh_();
    refreshing_ = false;
    HonourClose();
}

int MasterDlg::RunTokenWork(std::function<int()> work) {
    ++working_;
    int result;
    {
        Dlgkit::BusyScope noInput(&dialog_);
        OnlyCloseTakesInput closable(dialog_);
        result = Dlgkit::RunWhileBusy(std::move(work), &dialog_);
    }
    --working_;
    // Work of its own (neither a read of the poll nor a handler's): done now.
    if (pauses_ == 0 && !refreshing_) HonourClose();
    return result;
}

MasterDlg::Busy::Busy(MasterDlg& owner) : scope_(&owner.dialog_) {}

void MasterDlg::EndOnce(int code) {
    if (ending_) return;
    ending_ = true;
    poll_.Stop();
    if (starting_) {
        wxDialog* dialog = &dialog_;
        dialog_.CallAfter([dialog, code] {
            if (dialog->IsModal()) dialog->EndModal(code);
        });
        return;
    }
    if (dialog_.IsModal()) dialog_.EndModal(code);
}

void RewrapText(wxStaticText* text, const wxString& plain, int width) {
    wxWindow* parent = text->GetParent();
    text->SetLabelText(plain);  // shown as it is: an "&" is no mnemonic
    parent->Layout();
    text->Wrap(width);
    parent->Layout();
    text->Refresh();
}

void ReserveTwoLines(wxStaticText* text) {
    text->SetMinSize(wxSize(-1, 2 * text->GetTextExtent("Ag").GetHeight()));
}

void FitToShownRows(wxDialog& dialog) {
    dialog.SetMinSize(wxDefaultSize);
    if (wxSizer* sizer = dialog.GetSizer()) sizer->SetSizeHints(&dialog);
}

}  // namespace Varnock
