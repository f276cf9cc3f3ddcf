/*
 * Runs the set-up of an easy sign-in, from five text fields to a stored result. OK validates the
 * fields, starts the owner's progress, posts the request and disables the dialog while the answer
 * is pending. The response callback only queues the reply, and HandleReply then either re-opens
 * the form for another try or saves the school id and closes the dialog by timer. Each path after
 * StartProgress sets the owner's request_done. The edit controls, the row table and the field
 * values share one index order, so a change to one must be made in all.
 */
#include "app/easy_sign_in_dialog.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialogs/dlgkit/controls.h"
#include "dialogs/dlgkit/units.h"
#include "client/secret_text.h"
#include "app/app_settings.h"
#include "app/https_request.h"
#include "app/settings_notice.h"
#include "app/sign_in_window.h"
#include "app/user_key.h"
#include "dialogs/message_box/message_box.h"
#include "token/text.h"

namespace {

constexpr int kCloseTimer = 10;
const wxColour kHeadingColour(0x00, 0x33, 0x99);

// One input line of the layout; y is in dialog units, and cue is the hint shown in the field.
struct EditRow {
    int id;
    int y;
    const char* cue;
    bool password;
};
// The rows must follow the App field indices, because edits_ is filled by position here and read
// elsewhere as edits_[App::kNewPassword] and the like.
constexpr EditRow kEditRows[App::kEasyFieldCount] = {
    {CEasySignInSetupDlg::kNewUserNameEdit, 29, "New Username", false},
    {CEasySignInSetupDlg::kNewPasswordEdit, 51, "New Password", true},
    {CEasySignInSetupDlg::kNewPasswordAgainEdit, 73, "Re-enter Password", true},
    {CEasySignInSetupDlg::kExistingIdEdit, 123, "Tolvane ID", false},
    {CEasySignInSetupDlg::kExistingPasswordEdit, 145, "Password", true},
};

wxRect Dlu(int x, int y, int w, int h) {
    return wxRect(Dlgkit::DialogUnitsToPixelsX(x), Dlgkit::DialogUnitsToPixelsY(y),
                  Dlgkit::DialogUnitsToPixelsX(w), Dlgkit::DialogUnitsToPixelsY(h));
}

}  // namespace

CEasySignInSetupDlg::CEasySignInSetupDlg(SignInWindow* owner)
    : wxDialog(owner->Window(), wxID_ANY, "Create an Easy Sign In"), owner_(owner), closeTimer_(this, kCloseTimer) {
    wxFont heading = GetFont();
    // A width of 0 lets the toolkit choose the width that suits a height of 21 pixels.
    heading.SetPixelSize(wxSize(0, 21));
    auto addHeading = [&](int id, int y, const char* text) {
        auto* label = new wxStaticText(this, id, text, Dlu(32, y, 185, 13).GetPosition(),
                                       Dlu(32, y, 185, 13).GetSize(), wxST_NO_AUTORESIZE);
        label->SetFont(heading);
        label->SetForegroundColour(kHeadingColour);
        // The heading's own line height, so that its descenders are not cut.
        label->SetSize(label->GetSize().x, std::max(label->GetSize().y, label->GetBestSize().y));
    };
    addHeading(kHeadingNew, 11, "Choose a New Sign In");
    for (int i = 0; i < App::kEasyFieldCount; ++i) {
        const EditRow& row = kEditRows[i];
        wxRect r = Dlu(32, row.y, 185, 13);
        edits_[i] = new wxTextCtrl(this, row.id, wxString(), r.GetPosition(), wxDefaultSize,
                                   row.password ? wxTE_PASSWORD : 0);
        // The layout's height is a minimum; a native control that needs more gets it, so its text
        // is not clipped.
        edits_[i]->SetSize(r.width, std::max(r.height, edits_[i]->GetBestSize().y));
        Dlgkit::SetCueBanner(edits_[i], row.cue);
        // The second heading follows the third field and sits at 105, in the gap between the rows
        // at 73 and 123.
        if (i == App::kNewPasswordAgain)
            addHeading(kHeadingExisting, 105, "Enter your Existing Tolvane Sign In");
    }
    wxRect e = Dlu(33, 162, 184, 8);
    errorText_ =
        new wxStaticText(this, kErrorText, wxString(), e.GetPosition(), e.GetSize(), wxST_NO_AUTORESIZE);
    errorText_->SetForegroundColour(*wxRED);
    // The toolkit's line is taller than the layout's: the whole line, so
    // that its bottom is not cut.
    errorText_->SetLabel("Ag");
    errorText_->SetSize(e.width, std::max(e.height, errorText_->GetBestSize().y));
    errorText_->SetLabel(wxString());
    wxRect okRect = Dlu(133, 177, 50, 14);
    wxRect cancelRect = Dlu(192, 177, 50, 14);
    auto* ok = new wxButton(this, wxID_OK, "OK", okRect.GetPosition(), okRect.GetSize());
    new wxButton(this, wxID_CANCEL, "Cancel", cancelRect.GetPosition(), cancelRect.GetSize());
    ok->SetDefault();

    SetBackgroundColour(*wxWHITE);
    SetClientSize(Dlgkit::DialogUnitsToPixelsX(249), Dlgkit::DialogUnitsToPixelsY(198));
    ok->Bind(wxEVT_BUTTON, &CEasySignInSetupDlg::OnBnClickedOk, this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent& event) { OnTimer(event.GetId()); });
    Centre();
}

CEasySignInSetupDlg::~CEasySignInSetupDlg() {
    // No reply may reach a dialog that is gone.
    CancelHttpsRequests(this);
    closeTimer_.Stop();
}

// The result holds passwords in ordinary strings, so the caller has to wipe every field after use,
// as ValidateEasySignIn does.
App::EasyFields CEasySignInSetupDlg::Fields() const {
    App::EasyFields fields;
    for (int i = 0; i < App::kEasyFieldCount; ++i) fields[i] = Varnock::SecretWideText(*edits_[i]).Get();
    return fields;
}

bool CEasySignInSetupDlg::ValidateEasySignIn() {
    App::EasyFields fields = Fields();
    const App::EasyVerdict verdict = App::CheckEasySignIn(fields);
    // Wiped before any message box opens, so the copies do not stay in memory while the user reads
    // it.
    for (std::wstring& field : fields) Platform::WipeSecret(field);
    // Also removes the text of an earlier attempt when this one has no empty field.
    errorText_->SetLabel(verdict.check == App::EasyCheck::kEmptyField ? App::EasyEmptyFieldText(verdict.field)
                                                                      : "");
    switch (verdict.check) {
        case App::EasyCheck::kOk:
            return true;
        case App::EasyCheck::kEmptyField:
            edits_[verdict.field]->SetFocus();
            return false;
        case App::EasyCheck::kPasswordsDiffer:
            ShowMessageBox("The new passwords do not match. Please enter your new password again.",
                           "Passwords do Not Match", wxOK | wxICON_WARNING, this);
            // The fields are masked, so the user cannot see which entry was mistyped; both are
            // cleared and typing resumes at the first.
            ClearSecretField(*edits_[App::kNewPassword]);
            ClearSecretField(*edits_[App::kNewPasswordAgain]);
            edits_[App::kNewPassword]->SetFocus();
            return false;
    }
    return false;
}

// Sends the request only after validation passes. The secrets are read again from the controls,
// because validation has wiped its own copies.
void CEasySignInSetupDlg::OnBnClickedOk(wxCommandEvent&) {
    if (!ValidateEasySignIn()) return;
    owner_->StartProgress(App::kRequestProgressTimer);
    const Varnock::SecretText existingId(*edits_[App::kExistingId]);
    const Varnock::SecretText existingPassword(*edits_[App::kExistingPassword]);
    const Varnock::SecretText newUserName(*edits_[App::kNewUserName]);
    const Varnock::SecretText newPassword(*edits_[App::kNewPassword]);
    std::string body = App::EasySignInBody(App::ApplicationId(), existingId.Get(), existingPassword.Get(),
                                           newUserName.Get(), newPassword.Get());
    Platform::WipeSecretOnExit<std::string> wipeBody(body);  // the request keeps its own copy
    // Passing this as the context ties the request to the dialog, so that the destructor can
    // cancel it by the same pointer.
    if (StartHttpsRequest(App::SignInHost(), App::kSignInPath, &CEasySignInSetupDlg::OnEasySignInResponse,
                          this, "POST", body)) {
        // Blocks a second OK or a Cancel while the request is pending; HandleReply enables the
        // dialog again.
        Disable();
        return;
    }
    // The request did not start, so no reply will come to mark it done; that happens here, and the
    // dialog stays open for another try.
    owner_->State().request_done = true;
    ShowMessageBox(
        "There was an error while connecting to the server. Please check your Internet connection and try "
        "again.",
        "Failed to Connect", wxOK | wxICON_WARNING, this);
}

// Receives the response and passes it to the dialog's event queue. A null result from
// ReadHttpsResponse leaves nothing to hand on in this call.
void CEasySignInSetupDlg::OnEasySignInResponse(void*, void* context, uint32_t status, void*, uint32_t) {
    App::SignInReply reply;
    auto* dialog = static_cast<CEasySignInSetupDlg*>(ReadHttpsResponse(reply, context, status));
    if (!dialog) return;
    // The reply is captured by copy because the local one ends with this callback. CallAfter runs
    // HandleReply from the event loop, and events still queued for a destroyed dialog are dropped.
    dialog->CallAfter([dialog, reply] { dialog->HandleReply(reply); });
}

void CEasySignInSetupDlg::HandleReply(const App::SignInReply& reply) {
    owner_->State().request_done = true;
    Enable();
    App::StudentOutcome outcome = App::ReadStudentReply(reply);
    if (outcome.kind == App::StudentOutcome::Kind::kFailed) {
        ShowMessageBox(wxString(Varnock::Utf8ToWide(outcome.text)), "Easy Sign In Setup",
                       wxOK | wxICON_WARNING, this);
        // Only the existing password is cleared; the new name and passwords stay, so a retry needs
        // just this one field.
        ClearSecretField(*edits_[App::kExistingPassword]);
        edits_[App::kExistingPassword]->SetFocus();
        return;
    }
    if (!outcome.school_id.empty()) App::SaveSchoolIdOrTell(outcome.school_id, this);
    // The dialog closes behind the message, which stays until confirmed.
    closeTimer_.Start(100);
    ShowMessageBox(
        "Easy sign in was successfully configured for your device and location.\n\nYou may now use the "
        "username "
        "and password you chose.",
        "Easy Sign In Setup", wxOK | wxICON_INFORMATION, owner_->Window());
}

void CEasySignInSetupDlg::OnTimer(int id) {
    if (id != kCloseTimer) return;
    // The timer repeats, so it is stopped first; a further tick would call EndModal a second time.
    closeTimer_.Stop();
    EndModal(wxID_OK);
}
