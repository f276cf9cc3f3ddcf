/*
 * Runs the dialog that sets or changes a token's PIN, using one window whose controls are hidden
 * and placed anew for each page. OK checks the page, copies the input into request_ and starts the
 * worker; a timer waits for the worker, joins it, and then shows a failure, moves to the next page
 * or closes. The window and the worker share request_ without a lock, so the window's code leaves
 * it alone between start and join. RunPersonalizePinDialog is the way in: it reads the token's
 * state beforehand and reports the event afterwards.
 */
#include "account/personalize/personalize_pin_dlg.h"

#include <wx/gauge.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdio>

#include "account/display_text.h"
#include "dialogs/dlgkit/controls.h"
#include "account/minidriver_policy.h"
#include "account/pin_limits.h"
#include "account/strings.h"
#include "account/token_client.h"
#include "token/card/card_support.h"
#include "dialogs/message_box/message_box.h"
#include "dialogs/secret_edit/secret_edit.h"
#include "platform/shell_open.h"
#include "token/text.h"
#include "vault/status.h"

namespace {

// Edits stop at the length that is read back, so nothing typed is cut.
struct ControlSpec {
    int id;
    int kind;
    int width, height;
    long style;
    int cue;  // string entry, 0 none
    // Greatest number of characters the edit accepts; 0 sets no limit.
    int limit;
};

constexpr ControlSpec kControls[] = {
    {201, Dlgkit::kControlBitmap, 48, 48, 0, 0, 0},
    {202, Dlgkit::kControlEdit, 236, 21, 0, 3129, 63},
    // A USB token's PINs: it keeps at most kMaxPinLength characters of one.
    {203, Dlgkit::kControlEdit, 236, 21, Dlgkit::kStyleHiddenInput, 3130, static_cast<int>(Varnock::kMaxPinLength)},
    {204, Dlgkit::kControlEdit, 236, 21, Dlgkit::kStyleHiddenInput, 3240, static_cast<int>(Varnock::kMaxPinLength)},
    {205, Dlgkit::kControlEdit, 236, 21, Dlgkit::kStyleHiddenInput, 3128, static_cast<int>(Varnock::kMaxPinLength)},
    {206, Dlgkit::kControlLink, 304, 21, 0, 0, 0},  // the "hide" text needs the width of 207
    {207, Dlgkit::kControlStatic, 304, 21, 0, 0, 0},
    {208, Dlgkit::kControlStatic, 304, 21, 0, 0, 0},
    {209, Dlgkit::kControlProgress, 304, 10, 0, 0, 0},
    {210, Dlgkit::kControlEdit, 236, 21, 0, 3161, 127},
    {211, Dlgkit::kControlEdit, 236, 21, 0, 3241, 127},
    {212, Dlgkit::kControlEdit, 44, 21, 0, 0, 8},
    {213, Dlgkit::kControlEdit, 186, 21, 0, 3162, 63},
};

// The cast is unchecked, so id must be one of the edits in kControls. The destructor tests the
// result for null because the controls exist only once OnInitDialog has run.
wxTextCtrl* Edit(const wxWindow* dialog, int id) {
    return static_cast<wxTextCtrl*>(Dlgkit::FindControl(dialog, id));
}

}  // namespace

CPersonalizePinDlg::CPersonalizePinDlg(const Varnock::TokenInfo& info, Platform::SecureString& pin,
                                       bool pinExpired)
    : Dlgkit::Dialog(3123), callerPin_(pin), pinExpired_(pinExpired) {
    request_.token = info.appletId;
    request_.kindTerm = TokenKindDisplayName(info.model);
    description_ = Varnock::Utf8ToWide(info.description);
    // Depends on info having been read with kInfoQuestions. One non-empty question is enough, and
    // so is the noQuestions mark.
    recoveryKnown_ = info.noQuestions != 0 || std::any_of(info.questions.begin(), info.questions.end(),
                                                          [](const std::string& q) { return !q.empty(); });
    // Change mode asks for the old PIN and ends after the PIN step. An expired PIN selects it even
    // when the token is not marked as personalized.
    changeMode_ = info.personalized != 0 || pinExpired;
}

// The worker reaches request_ through this object, so it must be joined before the members are
// destroyed; the wait lasts until the running step ends. The PIN fields are wiped afterwards.
CPersonalizePinDlg::~CPersonalizePinDlg() {
    GetWorker().Join();
    for (int id : {203, 204, 205})
        if (wxTextCtrl* edit = Edit(this, id)) ClearSecretField(*edit);
}

void CPersonalizePinDlg::OnInitDialog() {
    SetBoxCaption(*this, LoadStringEntry(3100));  // also a box about a cut paste
    SetTitle(LoadFormattedString(3132, request_.kindTerm,
                                 Varnock::Utf8ToWide(Varnock::FormatTokenId(request_.token))));
    for (const ControlSpec& spec : kControls) {
        wxWindow* control = Dlgkit::CreateDialogControl(this, spec.id, spec.kind, wxEmptyString, spec.style,
                                                        spec.width, spec.height);
        if (auto* edit = dynamic_cast<wxTextCtrl*>(control)) {
            if (spec.cue != 0) Dlgkit::SetCueBanner(edit, LoadStringEntry(spec.cue));
            if (spec.limit != 0) edit->SetMaxLength(spec.limit);
        }
    }
    header_.CreatePanel(this);
    header_.Show();
    footer_.CreatePanel(this);
    footer_.Show();
    // Measured before a page changes the height, because GrowWindow counts from this value.
    initialHeight_ = GetWindowHeight();

    wxWindow* picture = Dlgkit::FindControl(this, 201);
    Dlgkit::SetControlBitmap(picture, 3221);
    Dlgkit::PlaceControl(picture, 34, 80);
    Edit(this, 202)->ChangeValue(description_);
    // A token with known recovery data keeps its name: the field is shown but cannot be edited.
    Edit(this, 202)->SetEditable(!recoveryKnown_);
    Edit(this, 212)->ChangeValue(LoadStringEntry(3215));
    Dlgkit::FitDialCode(Edit(this, 212), Dlgkit::FindControl(this, 213));
    Dlgkit::SetControlText(Dlgkit::FindControl(this, 206), LoadStringEntry(3143));
    Dlgkit::SetControlText(Dlgkit::FindControl(this, 208), LoadStringEntry(3152));
    Dlgkit::ScaleWindowFont(Dlgkit::FindControl(this, 208), 1.3);
    ShowPinPage();
    CentreOverOwner();
}

// Every page starts with this and brings back what it needs through PlaceControl. The picture,
// 201, is outside the range and stays visible on all pages.
void CPersonalizePinDlg::HideFields() {
    for (int id = 202; id <= 213; ++id)
        if (wxWindow* control = Dlgkit::FindControl(this, id)) control->Hide();
}

// Sets the height relative to the initial one, not to the current one, so calling it twice with
// 104 still gives initialHeight_ + 104. The footer has to be moved after each change to stay at
// the bottom edge.
void CPersonalizePinDlg::GrowWindow(int units) {
    grown_ = units;
    SetWindowHeight(initialHeight_ + units);
    footer_.MoveToOwnerBottom();
}

// Lays out the rows downward from 80 and sizes the window by the last one. For a new token, pitch
// 28 puts 202, 204 and 205 at 80, 108 and 136, and the window grows by 28 + 136 - 50 = 114. In
// change mode, pitch 26 puts the four rows at 80, 106, 132 and 158, and the growth is 134. A
// failed PIN step also comes back here; the layout itself does not clear the fields.
void CPersonalizePinDlg::ShowPinPage() {
    HideFields();
    const int pitch = changeMode_ ? 26 : 28;
    int y = 80;
    int last = y;
    std::vector<int> rows = {202};
    if (changeMode_) rows.push_back(203);
    rows.push_back(204);
    rows.push_back(205);
    for (int id : rows) {
        Dlgkit::PlaceControl(Dlgkit::FindControl(this, id), 104, y);
        last = y;
        y += pitch;
    }
    const std::wstring complexity = ReadPolicyWideString("PinComplexityMessage");
    // The policy's message adds link 206 as a further row, with text 207 below it but hidden until
    // the link is clicked. For a new token the link lies at 164 and last becomes 156, so the
    // window grows by 134 instead of 114.
    if (!complexity.empty()) {
        Dlgkit::PlaceControl(Dlgkit::FindControl(this, 206), 104, y);
        wxWindow* text = Dlgkit::FindControl(this, 207);
        Dlgkit::SetControlText(text, complexity);
        Dlgkit::PlaceControl(text, 104, y + pitch - 8);
        text->Hide();
        last = y - 8;
    }
    GrowWindow(pitch + last - 50);
    header_.title.clear();
    Dlgkit::SetControlText(header_.GetControl(3238), LoadFormattedString(3133, request_.kindTerm));
    Dlgkit::SetControlText(header_.GetControl(3239), LoadStringEntry(changeMode_ ? 3145 : 3124));
    footer_.GetControl(1)->Enable();
    if (changeMode_)
        Edit(this, 203)->SetFocus();
    else if (!Edit(this, 202)->GetValue().empty())
        Edit(this, 204)->SetFocus();
    else
        Edit(this, 202)->SetFocus();
}

// Shows or hides the policy's message and resizes the window by its height, estimated from the
// line breaks: two breaks mean three lines, 3 * 14 = 42 units. Both directions compute the same
// height from the same text, so opening and closing cancel out in grown_.
void CPersonalizePinDlg::ToggleComplexityText() {
    wxWindow* text = Dlgkit::FindControl(this, 207);
    const wxString message = Dlgkit::GetControlText(text);
    const int height = (static_cast<int>(std::count(message.begin(), message.end(), L'\n')) + 1) * 14;
    if (text->IsShown()) {
        text->Hide();
        GrowWindow(grown_ - height);
        Dlgkit::SetControlText(Dlgkit::FindControl(this, 206), LoadStringEntry(3143));
    } else {
        text->SetSize(text->GetSize().GetWidth(), Dlgkit::ScaleY(height));
        text->Show();
        GrowWindow(grown_ + height);
        Dlgkit::SetControlText(Dlgkit::FindControl(this, 206), LoadStringEntry(3144));
    }
}

void CPersonalizePinDlg::ShowRecoveryPage() {
    HideFields();
    Dlgkit::PlaceControl(Dlgkit::FindControl(this, 210), 104, 80);
    Dlgkit::PlaceControl(Dlgkit::FindControl(this, 211), 104, 108);
    Dlgkit::PlaceControl(Dlgkit::FindControl(this, 212), 104, 136);
    Dlgkit::PlaceAfter(Dlgkit::FindControl(this, 213), Dlgkit::FindControl(this, 212), 6);
    GrowWindow(104);
    Dlgkit::SetControlText(header_.GetControl(3238), LoadStringEntry(3164));
    Dlgkit::SetControlText(header_.GetControl(3239), LoadStringEntry(3165));
    footer_.GetControl(1)->Enable();
    Edit(this, 210)->SetFocus();
}

// OK is disabled here so that a second click cannot start another step while the worker runs.
// Cancel stays enabled, since OnTimer reads its state as the sign of a cancel request.
void CPersonalizePinDlg::ShowBusyPage() {
    HideFields();
    Dlgkit::PlaceControl(Dlgkit::FindControl(this, 208), 104, 84);
    auto* gauge = static_cast<wxGauge*>(Dlgkit::FindControl(this, 209));
    gauge->SetRange(1000);
    Dlgkit::PlaceControl(gauge, 104, 112);
    GrowWindow(90);
    footer_.GetControl(1)->Disable();
}

// Cuts to limit characters before converting, so the result may have more bytes than limit. The
// text stays in wiping string types on the way.
Platform::SecureString CPersonalizePinDlg::ReadEdit(int id, size_t limit) {
    Platform::SecureWString text = ReadSecretWide(*Edit(this, id));
    if (text.size() > limit) text.resize(limit);
    return SecretWideToUtf8(text);
}

// Checks the PIN page from top to bottom and stops at the first empty field, giving it the focus
// without a message. Values go into request_ as they are read, so a failed check leaves it partly
// filled; the next OK reads them again.
bool CPersonalizePinDlg::CheckPinStep() {
    // In this one case the name is neither required nor read: the field is read-only and a PIN
    // change writes no description.
    if (!(changeMode_ && recoveryKnown_)) {
        Platform::SecureString name = ReadEdit(202, 63);
        if (name.empty()) {
            Edit(this, 202)->SetFocus();
            return false;
        }
        request_.name.assign(name.data(), name.size());
    }
    if (changeMode_) {
        request_.oldPin = ReadEdit(203, kMaxPinTextLength);
        if (request_.oldPin.empty()) {
            Edit(this, 203)->SetFocus();
            return false;
        }
    }
    request_.newPin = ReadEdit(204, kMaxPinTextLength);
    Platform::SecureString confirmation = ReadEdit(205, kMaxPinTextLength);
    if (request_.newPin.empty()) {
        Edit(this, 204)->SetFocus();
        return false;
    }
    if (confirmation.empty()) {
        Edit(this, 205)->SetFocus();
        return false;
    }
    // Outside change mode oldPin is empty, and pinExpired_ implies change mode, so the comparison
    // with the old PIN always has a typed value to work with.
    const std::wstring problem = NewPinProblem(request_.newPin, confirmation, request_.oldPin, pinExpired_);
    confirmation.clear();
    if (!problem.empty()) {
        ShowMessageBox(problem, LoadStringEntry(3100), wxOK | wxICON_WARNING, this);
        // Only the new PIN and its confirmation are emptied; the name and the old PIN need not be
        // typed again.
        ClearSecretField(*Edit(this, 204));
        ClearSecretField(*Edit(this, 205));
        Edit(this, 204)->SetFocus();
        return false;
    }
    return true;
}

// Decides whether the worker registers the token first, and leaves the answer in
// registrationPolicy: empty means no registration. PIN changes and a MasterTokenManagement of 0
// skip the matter. Otherwise a policy from the machine settings is used without asking, and only
// when there is none does the user get a question. False means that the token could not be
// selected or that the user declined to go on, and the PIN page stays.
bool CPersonalizePinDlg::ChooseRegistration() {
    wxBusyCursor wait;
    const std::string server = ReadPolicyString("ManagementServer");
    const std::string defaultServer = Varnock::WideToUtf8(LoadStringEntry(kDefaultManagementServer));
    request_.managementServer = server.empty() ? defaultServer : server;
    request_.managementPort = static_cast<int>(ReadPolicyDword("ManagementServerPort", 443));
    // Cleared on each attempt, or a policy chosen before a failed step would be used again without
    // a new decision.
    request_.registrationPolicy.clear();
    if (changeMode_ || ReadPolicyDword("MasterTokenManagement", 1) == 0) return true;

    // A handle of its own, used on the window's thread before the worker starts; request_.handle
    // is left to the worker.
    Varnock::Token handle;
    request_.tokenResult = handle.SelectById(request_.token);
    if (request_.tokenResult != 0) {
        int code = 0;
        ShowMessageBox(PersonalizeFailureText(request_, code), LoadStringEntry(3100), wxOK | wxICON_WARNING,
                       this);
        return false;
    }
    const Varnock::TokenInfo info = handle.GetInfo(Varnock::kInfoDescription | Varnock::kInfoManagement);
    // The token is read afresh here. If an earlier attempt registered it and only the PIN step
    // failed, registered is now set and the retry does not register again.
    if (!info.valid || info.personalized || info.registered || info.kind == Varnock::kTokenKindGrandMaster)
        return true;
    const bool master = info.kind == Varnock::kTokenKindMaster;
    request_.registrationPolicy =
        ReadPolicyString(master ? "MasterRegistrationPolicy" : "RegistrationPolicy");
    if (!request_.registrationPolicy.empty()) return true;
    const std::wstring caption = LoadStringEntry(3100);
    // The entries end with their questions.
    if (request_.managementServer == defaultServer) {
        // Yes takes the built-in policy, Cancel returns to the page, and No falls through to the
        // question below. With a server other than the default one this question is left out, as
        // the built-in policy belongs to the default server.
        const int answer = ShowMessageBox(LoadFormattedString(master ? 3120 : 3102, request_.kindTerm), caption,
                                          wxYES_NO | wxCANCEL | wxICON_INFORMATION, this);
        if (answer == wxCANCEL) return false;
        if (answer == wxYES) {
            request_.registrationPolicy = Varnock::WideToUtf8(
                LoadStringEntry(master ? kMasterRegistrationPolicy : kRegistrationPolicy));
            return true;
        }
    }
    // Asks whether to go on without registration. Yes returns true with registrationPolicy still
    // empty, so the worker goes straight to the PIN.
    const int alone =
        ShowMessageBox(LoadFormattedString(3151, request_.kindTerm), caption, wxYES_NO | wxICON_WARNING, this);
    return alone == wxYES;
}

// Unlike on the PIN page, request_ is written only after all checks have passed. An empty field
// takes the focus without a message; addresses that differ are reported and both are cleared.
bool CPersonalizePinDlg::CheckRecoveryStep() {
    Platform::SecureString email = ReadEdit(210, 127);
    Platform::SecureString again = ReadEdit(211, 127);
    if (email.empty()) {
        Edit(this, 210)->SetFocus();
        return false;
    }
    if (again.empty()) {
        Edit(this, 211)->SetFocus();
        return false;
    }
    if (email != again) {
        ShowMessageBox(LoadFormattedString(3242), LoadStringEntry(3100), wxOK | wxICON_WARNING, this);
        Edit(this, 210)->ChangeValue(wxString());
        Edit(this, 211)->ChangeValue(wxString());
        Edit(this, 210)->SetFocus();
        return false;
    }
    wxString number = Edit(this, 213)->GetValue().Left(63);
    if (number.empty()) {
        Edit(this, 213)->SetFocus();
        return false;
    }
    request_.email.assign(email.data(), email.size());
    // The dial code may be empty: RecoveryPhone then stores the number alone.
    request_.phone = RecoveryPhone(Edit(this, 212)->GetValue().ToStdWstring(), number.ToStdWstring());
    return true;
}

bool CPersonalizePinDlg::OnOK() {
    if (request_.step == 0) {
        if (!CheckPinStep() || !ChooseRegistration()) return false;
    } else if (!CheckRecoveryStep()) {
        return false;
    }
    StartWorker();
    return true;
}

// From here on request_ belongs to the worker, until OnTimer has joined it. The lambda holds a
// plain pointer to this dialog, which is why the destructor joins as well.
void CPersonalizePinDlg::StartWorker() {
    busy_ = true;
    SetTimer(100, 100);
    GetWorker().Start([this] {
        PersonalizeThread(request_);
        return 0;
    });
}

// Ticks while a step runs, moving the progress bar and polling the worker. Once the worker is
// idle, it is joined before its results are read, and the timer is stopped before a message box or
// EndDialog, so that no further tick handles the same result.
void CPersonalizePinDlg::OnTimer(int id) {
    if (id != 100) return;
    if (auto* gauge = dynamic_cast<wxGauge*>(Dlgkit::FindControl(this, 209))) Dlgkit::StepProgress(gauge);
    if (!GetWorker().HasThread()) {
        KillTimer(100);
        return;
    }
    if (GetWorker().IsActive()) return;
    GetWorker().Join();
    busy_ = false;
    KillTimer(100);
    // A disabled Cancel button means that the user cancelled while the step ran. The dialog closes
    // with 2 now, without showing the step's result.
    if (!footer_.GetControl(2)->IsEnabled()) {
        EndDialog(2);
        return;
    }
    int code = 0;
    const std::wstring failure = PersonalizeFailureText(request_, code);
    if (!failure.empty()) {
        ShowMessageBox(failure, LoadStringEntry(3100), wxOK | wxICON_WARNING, this);
        // Result 10 is the one PersonalizeFailureText reports with the remaining tries, so the old
        // PIN has to be typed again. Other failures leave the fields as they are.
        if (request_.tokenResult == 10 && Edit(this, 203) != nullptr) {
            ClearSecretField(*Edit(this, 203));
            Edit(this, 203)->SetFocus();
        }
    }
    // Only success moves on. After a failure step keeps its value, and the branches below show the
    // same page again.
    if (code == 0) ++request_.step;
    if (request_.step == 0) {
        ShowPinPage();
    } else if (request_.step == 1) {
        // Handed over before the recovery page, so the caller holds the PIN now valid on the token
        // even if the user cancels there.
        callerPin_ = request_.newPin;
        if (changeMode_ || ReadPolicyDword("SkipRecoverySetup", 0) != 0) {
            EndDialog(1);
            return;
        }
        ShowRecoveryPage();
    } else {
        EndDialog(1);
        return;
    }
    footer_.GetControl(1)->Enable();
}

void CPersonalizePinDlg::OnCommand(int id) {
    if (id == 1) {
        if (OnOK()) ShowBusyPage();
        return;
    }
    if (id == 2) {
        // A running step is not interrupted. Disabling the button records the request, and OnTimer
        // closes the dialog when the step has ended.
        if (GetWorker().HasThread()) {
            footer_.GetControl(2)->Disable();
            return;
        }
        EndDialog(2);
    }
}

void CPersonalizePinDlg::OnLinkClick(const Dlgkit::LinkEvent& link) {
    if (link.GetId() == 206) ToggleComplexityText();
}

namespace Varnock {

// Tells the user about an expired PIN, runs the dialog and writes the matching event. It gives 0
// when the dialog ended with 1 and kCancelledByUser when it ended otherwise. The dialog keeps a
// reference to pin and fills it during the run.
int TokenClient::RunPersonalizePinDialog(Platform::SecureString& pin, bool pinExpired, wxWindow* owner) {
    if (owner == nullptr) owner = windowHost->parentWindow;
    const std::wstring caption = LoadStringEntry(3100);
    if (pinExpired) {
        std::wstring message = ReadPolicyWideString("PinExpiredMessage");
        if (message.empty())
            message = LoadFormattedString(3146, static_cast<int>(ReadPolicyDword("PinMaxAge", 182)));
        ShowMessageBox(message, caption, wxOK | wxICON_WARNING, owner);
    }
    // The questions are requested for the dialog's constructor, which derives recoveryKnown_ from
    // them.
    const TokenInfo info = token.GetInfo(kInfoDescription | kInfoQuestions);
    if (!info.valid) {
        ShowMessageBox(LoadFormattedString(3101), caption, wxOK | wxICON_WARNING, owner);
        return 2;
    }
    CPersonalizePinDlg dialog(info, pin, pinExpired);
    if (dialog.DoModal(owner) != 1) return kCancelledByUser;
    const std::string id = FormatTokenId(info.appletId);
    // info still describes the token as it was before the dialog, which is what tells a changed
    // PIN from a first personalization.
    if (info.personalized) {
        ReportMinidriverEvent(kEventPinChanged, id.c_str());
    } else {
        // Read again because the display text in info dates from before the token was given its
        // name.
        const TokenInfo after = token.GetInfo(kInfoDescription);
        ReportMinidriverEvent(kEventPersonalized, id.c_str(), after.displayText.c_str());
    }
    return 0;
}

}  // namespace Varnock
