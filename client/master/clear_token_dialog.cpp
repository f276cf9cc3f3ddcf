/*
 * Erases the connected target token on the Master's authority. The poll runs RefreshTarget, which
 * keeps targetClient.token pointed at a target and updates the labels and applyButton to match.
 * Apply works on that same handle without selecting again, so OnApply must hold the poll while it
 * runs. Tokens with something to lose are cleared only after a yes from the user.
 */
#include "client/master/clear_token_dialog.h"

#include <wx/button.h>
#include <wx/stattext.h>

#include <optional>

#include "client/busy_cursor.h"
#include "client/master/registration_status.h"
#include "client/token_ui.h"
#include "dialogs/message_box/message_box.h"
#include "token/master/operation_request.h"
#include "token/text.h"
#include "token/handle/token_handle.h"

namespace Varnock {
namespace {

constexpr int kTargetWidth = 285;
constexpr uint32_t kFeatureClearByMaster = 1;

void SetTermsLabel(wxStaticText* text) {
    text->SetLabel(ApplyTokenTermsW(text->GetLabel().ToStdWstring()));
}

}  // namespace

wxClearToken::wxClearToken(wxWindow* parent, Token& master)
    : ClearToken(parent, "Clear a USB token"), MasterDlg(*this, master) {
    applyButton->SetToolTip(ApplyTokenTermsW(applyButton->GetToolTipText().ToStdWstring()));
    // The wording is changed before Layout and Fit, so the window is sized for the final texts.
    SetTermsLabel(clearingLabel);
    SetTermsLabel(explanationText);
    SetTitle(ApplyTokenTermsW(GetTitle().ToStdWstring()));
    Layout();
    Fit();
    Centre(wxBOTH);
}

void wxClearToken::OnInitDialog(wxInitDialogEvent& event) {
    event.Skip();
    ReserveTwoLines(targetText);
    RewrapText(targetText, kReadingTokensText, kTargetWidth);
    RewrapText(currentStatusText, kReadingTokensText, kTargetWidth);
    // Stays disabled until RefreshTarget has found a target.
    applyButton->Enable(false);
    Fit();
    StartTokenPoll([this] { RefreshTarget(); }, nullptr, closeButton);
}

void wxClearToken::RefreshTarget() {
    // The Master is tried first on each poll, and the dialog ends when it no longer answers.
    if (!TokenWork([&] { return masterToken->GetInfo(kInfoBasic).valid; })) {
        EndOnce(kRepeatMasterOperation);
        return;
    }
    Token& target = targetClient.token;
    std::wstring targetPlain, statusPlain;
    TokenInfo info;
    // The token selected earlier is kept as long as it answers; a search starts only when it does
    // not. A second token plugged in therefore does not take the place of the one shown.
    if (TokenWork([&] {
            const bool found =
                target.GetInfo(kInfoBasic).valid ||
                target.SelectFirstOfKind(isGrandMaster ? kTokenKindMaster : kTokenKindOrdinary) == 0;
            if (found) info = target.GetInfo(kInfoDescription | kInfoManagement);
            return found;
        })) {
        targetPlain = Utf8ToWide(info.displayText);
        applyButton->Enable(true);
        statusPlain = RegistrationStatusText(info);
    } else {
        targetPlain = ApplyTokenTermsW(L"Please connect a USB token...");
        applyButton->Enable(false);
        statusPlain = L"None";
    }
    RewrapText(targetText, targetPlain, kTargetWidth);
    RewrapText(currentStatusText, statusPlain, kTargetWidth);
    Fit();
}

void wxClearToken::OnDifferentOperation(wxCommandEvent&) {
    EndOnce(kDifferentOperation);
}

void wxClearToken::OnApply(wxCommandEvent&) {
    // Held through the question too: a token swapped in while it is asked
    // is not selected, so only the token asked about can be cleared.
    PollPause pause(*this);
    Apply();
    FocusReadyControl();
}

void wxClearToken::Apply() {
    // An optional, so that the busy state can be dropped while a box is open and taken up again
    // afterwards.
    std::optional<Busy> busy(std::in_place, *this);
    Token& target = targetClient.token;
    const TokenInfo info =
        TokenWork([&] { return target.GetInfo(kInfoBasic | kInfoDescription | kInfoPiv); });
    const std::wstring model = Utf8ToWide(info.model);
    // Ends here before any question is asked or anything is erased.
    if (CheckFeatureEnabled(info, kFeatureClearByMaster, this, false) != 0) return;
    // Lifts the busy state for the question and restores it before returning, so the code after it
    // runs busy whatever the answer.
    auto ask = [&](const std::wstring& caption, const std::wstring& text) {
        busy.reset();
        const int answer = ShowMessageBox(text, caption, wxYES_NO | wxICON_EXCLAMATION, this);
        busy.emplace(*this);
        return answer == wxYES;
    };
    const std::wstring anyway = L"\n\nWould you like to clear this " + model + L" anyway?";
    // Tested before the PIV data, so a token that is personalized and also holds PIV data brings
    // up one question, not two.
    if (info.personalized) {
        if (!ask(L"Personalized " + model, L"This " + model +
                                               L" has already been personalized. Continuing to clear it may "
                                               L"cause any data it secures to be lost forever. Make sure you "
                                               L"really want to do this." +
                                               anyway))
            return;
    } else if (info.HoldsPivData()) {
        if (!ask(L"Provisioned " + model,
                 L"This " + model +
                     L" has PIV smart card information on it. Continuing to will erase "
                     L"any certificates stored on the " +
                     model + L". Make sure you really want to do this." + anyway))
            return;
    }
    TokenOperationRequest request;
    request.type = kOperationClear;
    // The Master carries out the operation; target is the token that gets erased.
    const int result = TokenWork([&] { return masterToken->ApplyOperation(request, target); });
    if (result == 0) {
        // The poll is held, so the labels are brought up to date by hand before the success box
        // appears. The box uses the model name read before the clear.
        RefreshTarget();
        busy.reset();
        // Pulled out meanwhile, the Master has ended the dialog: no box over it.
        if (Ending()) return;
        ShowMessageBox(L"The " + model + L" was successfully cleared.", model + L" Cleared",
                       wxOK | wxICON_INFORMATION, this);
        return;
    }
    // Every failure of the operation ends here with the same message, and the dialog stays open
    // for another try.
    busy.reset();
    ShowMessageBox(L"There was an error while clearing the " + model +
                       L". If this problem persists, try using a different USB port or hub to connect the " +
                       model + L".",
                   L"Clearing " + model + L" Failed", wxOK | wxICON_ERROR, this);
}

}  // namespace Varnock
