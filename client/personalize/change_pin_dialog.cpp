/*
 * Changes a token's PIN by verifying the current one and then writing the new one, while a timer
 * follows the reader. The constructor reads the token once; afterwards each tick rereads it only
 * if the reader has changed. Both the text handler and the token refresh set the status line and
 * the OK button from the contents of the PIN fields. A failed attempt leaves the dialog open for
 * another try.
 */
#include "client/personalize/change_pin_dialog.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "client/busy_cursor.h"
#include "client/master/master_dialog.h"
#include "client/personalize/personalize_rules.h"
#include "client/prompt/prompt_rules.h"
#include "client/secret_text.h"
#include "client/token_ui.h"
#include "dialogs/message_box/message_box.h"
#include "token/card/card_support.h"
#include "token/text.h"

namespace Varnock {
namespace {

constexpr int kPollMs = 500;
constexpr int kDescriptionWidth = 250;
// Starting value of the tries count, handed to the failure report if VerifyPin does not set one.
constexpr int kTriesUnknown = 10;

}  // namespace

// Selecting by kind changes which token the handle works on, while the other path only queries the
// current selection. The message is written only on failure, so callers can reuse it on success.
bool CheckTokenPresent(bool selectByKind, std::wstring& message, Token& token, int kindFilter) {
    if (selectByKind) {
        if (token.SelectFirstOfKind(kindFilter) == 0) return true;
    } else if (token.GetInfo(kInfoBasic).valid) {
        return true;
    }
    message = ConnectTokenText(!selectByKind, kindFilter);
    return false;
}

wxChangePin::wxChangePin(wxWindow* parent, Token* token_)
    : ChangePin(parent, "Change USB token PIN"), token(token_) {
    // A token keeps at most kMaxPinLength characters of a PIN; more is a
    // wrong PIN that would cost a try, or a new one it cannot keep.
    for (wxTextCtrl* edit : {currentPinEdit, newPinEdit, verifyPinEdit}) edit->SetMaxLength(kMaxPinLength);
    // Called before the first read, so that a change arriving during that read is left for a later
    // poll. The result is ignored because the refresh follows anyway.
    token->WaitForReaderChange(readerChangeCounter, 0);
    RefreshTokenState();
    pollTimer_.Start(kPollMs);
    SetTitle(ApplyTokenTermsW(GetTitle().ToStdWstring()));
    Layout();
    Fit();
    Centre(wxBOTH);
}

wxChangePin::~wxChangePin() {
    pollTimer_.Stop();
}

void wxChangePin::Notify() {
    if (token->WaitForReaderChange(readerChangeCounter, 0)) RefreshTokenState();
}

void wxChangePin::RefreshTokenState() {
    std::wstring message;
    if (CheckTokenPresent(selectByKind, message, *token, kindFilter)) {
        const TokenInfo info = token->GetInfo(kInfoDescription);
        if (info.personalized)
            message = Utf8ToWide(info.displayText);
        else
            message = L"This " + Utf8ToWide(info.model) + L" must first be personalized.";
        RewrapText(descriptionText, message, kDescriptionWidth);
        // The handler ignores its event, so an empty one is enough to recompute the status and OK
        // from the PINs already typed, for instance when a token returns after its removal
        // disabled the button.
        wxCommandEvent made(wxEVT_TEXT, 0);
        OnPinText(made);
    } else {
        RewrapText(descriptionText, message, kDescriptionWidth);
        okButton->Enable(false);
    }
    Layout();
    Refresh();
    Fit();
}

void wxChangePin::OnPinText(wxCommandEvent&) {
    const SecretWideText current(*currentPinEdit), pin(*newPinEdit), verify(*verifyPinEdit);
    const PinFieldsVerdict verdict = ChangePinVerdict(current.Get(), pin.Get(), verify.Get());
    statusText->SetLabel(verdict.status);
    okButton->Enable(verdict.enable);
}

void wxChangePin::OnPinMaxLen(wxCommandEvent& event) {
    statusText->SetLabel("The PIN cannot be longer than eight characters.");
    wxBell();
    event.Skip();
}

void wxChangePin::OnOK(wxCommandEvent&) {
    BusyCursorScope busy;
    int triesLeft = kTriesUnknown;
    int result;
    {
        // The copy of the current PIN lives only for this call and is gone before the new PIN is
        // read.
        SecretText current(*currentPinEdit);
        result = token->VerifyPin(current.Get(), triesLeft);
    }
    // The new PIN is written only after the current one was accepted. From here on, result holds
    // the outcome of whichever step ran last, so one branch below reports both kinds of failure.
    if (result == 0) {
        PersonalizationData change;
        change.newPin = SecretText(*newPinEdit).Get();
        result = token->Personalize(change);
        // The record wipes its PIN when it goes.
    }
    // Cleared on success and failure alike; after a failure the two new PIN fields stay filled,
    // and only the current PIN has to be typed again.
    currentPinEdit->Clear();
    // Ended by hand, since the scope would otherwise keep the busy state while a message box
    // waits.
    busy.End();
    if (result != 0) {
        ReportPinFailure(this, result, triesLeft, L"PIN");
        currentPinEdit->SetFocus();
        return;
    }
    const std::wstring model = Utf8ToWide(token->GetInfo(kInfoDescription).model);
    ShowMessageBox(L"The " + model + L" PIN was successfully changed.", "PIN Changed",
                   wxOK | wxICON_INFORMATION, this);
    newPinEdit->Clear();
    verifyPinEdit->Clear();
    EndModal(wxID_OK);
}

}  // namespace Varnock
