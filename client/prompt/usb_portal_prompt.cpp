/*
 * Runs the PIN dialog on the user-interface thread while a worker thread reads the token and asks
 * the server. The timer is the link between them: each tick looks at the worker's state, shows
 * progress, starts a new pass when a reader changes, or rebuilds the rows once the worker asks for
 * it. OK first brings the worker to idle, then checks PIN and answer on the token and weighs the
 * server's result. The worker's results may be read only while it is idle or, apart from the
 * server's result, approving. Cancel during a pass only sets a flag, and a later tick closes the
 * dialog.
 */
#include "client/prompt/usb_portal_prompt.h"

#include <wx/bitmap.h>
#include <wx/sizer.h>
#include <wx/time.h>
#include <wx/utils.h>

#include <chrono>
#include <thread>

#include "client/busy_cursor.h"
#include "client/prompt/prompt_rules.h"
#include "client/secret_text.h"
#include "client/token_ui.h"
#include "dialogs/message_box/message_box.h"
#include "dialogs/secret_edit/secret_edit.h"
#include "platform/secure_memory.h"
#include "token/card/card_support.h"
#include "token/text.h"
#include "token/handle/token_handle.h"
#include "vault/status.h"

// XPM lines for the banner, read once when a prompt is constructed; while it is null the layout's
// own bitmap stays.
const char* const* PortalPromptBanner = nullptr;

namespace Varnock {
namespace {

constexpr int kIdleTick = 500;
constexpr int kBusyTick = 10;
constexpr int kWorkerStep = 10;
// Steps of kWorkerStep that OK grants a busy worker: 100 times 10 ms, about a second, before its
// network waits are cut short.
constexpr int kPatientWaits = 100;
constexpr int kStatusWidth = 250;
// Start value for both try counters. The smaller of the two is reported, so a check that did not
// run must not lower it: 2 PIN tries left and no answer asked gives min(2, 10) = 2.
constexpr int kTriesUnknown = 10;
constexpr int64_t kSelectAllAfterSeconds = 2;

const wchar_t kInformation[] = L"Information:";
const wchar_t kPleaseWait[] = L"Please wait ...";

PortalPromptWorker::Setup MakeSetup(const VaultLink& link, TokenClient* client, uint8_t rights, int filter,
                                    bool anyToken) {
    PortalPromptWorker::Setup setup;
    setup.link = link;
    setup.requestedRights = rights;
    setup.kindFilter = filter;
    // Read once, before the worker starts, so the token the prompt insists on stays the same even
    // if another is inserted later.
    if (!anyToken) setup.expected = client->token.GetInfo(0).appletId;
    return setup;
}

void SleepStep() {
    std::this_thread::sleep_for(std::chrono::milliseconds(kWorkerStep));
}

void WipeEdit(wxTextCtrl* edit) {
    ClearSecretField(*edit);
}

}  // namespace

wxUsbPortalPrompt::wxUsbPortalPrompt(wxWindow* parent, const VaultLink& link, TokenClient* client,
                                     uint8_t rights, int kindFilter, bool anyToken)
    : PortalPinPrompt(parent, "Enter USB token PIN"),
      tokenClient_(client),
      worker_(*client, MakeSetup(link, client, rights, kindFilter, anyToken)) {
    // The client outlives the prompt but the worker's poll does not, so the former poll is kept
    // for the destructor to put back.
    savedCancelPoll_ = tokenClient_->vaultClient.cancel_poll.get();
    tokenClient_->vaultClient.cancel_poll = worker_.Poll();

    // A token keeps at most kMaxPinLength characters of a PIN; more is a
    // wrong PIN that would cost a try.
    pinEdit->SetMaxLength(kMaxPinLength);
    descriptionLabel->Hide();
    if (PortalPromptBanner != nullptr) bannerBitmap->SetBitmap(wxBitmap(PortalPromptBanner));
    // No token is known yet: the PIN row shows but is disabled, and passing "personalized" keeps
    // Personalize Now hidden.
    UpdateControlStates(false, true, rights);
    SetStatus(kInformation, kPleaseWait);
    readyForInput_ = false;
    okButton->Enable(false);
    // The result is dropped because the first pass is due anyway; the later ticks go on from the
    // counter this call was given.
    tokenClient_->token.WaitForReaderChange(readerChangeCounter_, 0);
    worker_.Start();
    ticker_.StartOnce(1);

    SetTitle(ApplyTokenTermsW(GetTitle().ToStdWstring()));
    // Sized as every later state is: the layout's first fit was for all rows.
    RewrapStatus();
    Centre(wxBOTH);
}

// The order matters: no tick may find a stopped worker, and the worker must have ended before the
// poll it may be using is replaced.
wxUsbPortalPrompt::~wxUsbPortalPrompt() {
    ticker_.Stop();
    worker_.Stop();
    tokenClient_->vaultClient.cancel_poll = savedCancelPoll_;
}

void wxUsbPortalPrompt::SetStatus(const wxString& caption, const wxString& text) {
    if (descriptionLabel->GetLabel() != caption) descriptionLabel->SetLabel(caption);
    // Compared with the unwrapped text, since the label itself may hold the line breaks Wrap
    // added. Busy ticks repeat the same text every 10 ms, and skipping equal text spares the label
    // those updates.
    if (statusPlain_ != text) {
        statusPlain_ = text;
        statusText->SetLabel(text);
    }
}

void wxUsbPortalPrompt::RewrapStatus() {
    // Wrap writes its line breaks into the label: start again from the text.
    statusText->SetLabel(statusPlain_);
    Layout();
    statusText->Wrap(kStatusWidth);
    Layout();
    Refresh();
    // Rows shown or hidden change the size the dialog needs; the layout's
    // first fit made its full size the minimum, which would keep it large.
    SetMinSize(wxDefaultSize);
    GetSizer()->SetSizeHints(this);
}

void wxUsbPortalPrompt::OnTick() {
    // Set first so that every early return below leaves the idle pace; only a pass in progress
    // shortens it to 10 ms.
    ticker_.Start(kIdleTick);
    if (!IsShownOnScreen()) return;
    if (worker_.cancelRequested) {
        // The dialog closes only once the worker is idle; until then each tick just looks again,
        // which keeps the window responsive.
        if (!WorkerBusy()) EndModal(wxID_CANCEL);
        return;
    }
    // One copy for all the tests below, as the worker can change the state between two reads.
    const int state = worker_.state;
    // kApproving lies outside this range on purpose: the token has been read by then, so the user
    // can type the PIN while the server is still being asked.
    if (state >= PortalPromptWorker::kPassDue && state <= PortalPromptWorker::kServing) {
        if (state == PortalPromptWorker::kConnecting) {
            SetStatus(kInformation,
                      "Connecting to server " + wxString::FromUTF8(worker_.GetSetup().link.host) + " ...");
        } else {
            SetStatus(kInformation, kPleaseWait);
        }
        ticker_.Start(kBusyTick);
        return;
    }
    if (tokenClient_->token.WaitForReaderChange(readerChangeCounter_, 0)) {
        // The approval under way belongs to the token read before the change, so it is ended
        // first. The worker must be idle before kPassDue is stored, or its own state changes could
        // overwrite it.
        if (worker_.state == PortalPromptWorker::kApproving) WaitForIdleWorker();
        readyForInput_ = false;
        okButton->Enable(false);
        worker_.state = PortalPromptWorker::kPassDue;
    } else if (worker_.refreshNeeded.exchange(false)) {
        // Cleared before the refresh: a pass that ends meanwhile asks again.
        RefreshPrompt();
    }
}

// Blocks the user-interface thread, so no tick runs meanwhile. The flag makes the worker's poll
// end network waits early, and it must be cleared afterwards or the next pass would have its waits
// cut too.
void wxUsbPortalPrompt::WaitForIdleWorker() {
    worker_.waitingForWorker = true;
    while (WorkerBusy()) SleepStep();
    worker_.waitingForWorker = false;
}

// Rebuilds every row from the worker's results for one of three cases: a verification method this
// software lacks, no suitable token, or a token that was read. Called only while the worker is
// idle or approving, when those results are stable.
void wxUsbPortalPrompt::RefreshPrompt() {
    const TokenInfo& info = worker_.tokenInfo;
    const uint8_t wanted = worker_.wantedRights;
    questionChoice->Clear();
    noQuestionsFallback_ = false;

    if (!VerificationSupported(wanted, info.value8F)) {
        SetStatus(kInformation, "The required user verification method is not supported by this software.");
        UpdateControlStates(false, true, wanted);
        pinEdit->Enable(false);
        answerEdit->Enable(false);
        questionChoice->Enable(false);
        readyForInput_ = false;
    } else if (!info.valid) {
        SetStatus(kInformation, ConnectTokenText(!IsNullTokenId(worker_.GetSetup().expected),
                                                 worker_.GetSetup().kindFilter));
        readyForInput_ = false;
        UpdateControlStates(false, true, wanted);
    } else {
        // A copy, because the answer row may have to be hidden while the wanted rights stay as the
        // worker wrote them.
        uint8_t stateRights = wanted;
        const bool lockedQuestions = info.personalized && info.noQuestions;
        if (wanted & kRightAnswer) {
            int entries = 0;
            for (int n = 0; n < 3; ++n) {
                if (info.questions[n].empty()) continue;
                questionChoice->Append(wxString::FromUTF8(info.questions[n]));
                // Empty questions are skipped, so a list position is not the token's question
                // number. With only the second and third filled, positions 0 and 1 map to numbers
                // 2 and 3.
                questionNumbers_[entries++] = static_cast<uint8_t>(n + 1);
            }
            if (entries == 0) {
                // When locked, the row stays visible but disabled and its empty answer keeps OK
                // disabled. Otherwise the row is hidden and OnOK asks for no answer.
                if (lockedQuestions) {
                    questionChoice->Append("Personalization is locked by the registered Master.");
                } else {
                    questionChoice->Append("No security questions are available.");
                    noQuestionsFallback_ = true;
                    stateRights &= static_cast<uint8_t>(~kRightAnswer);
                }
            }
            questionChoice->SetSelection(0);
        }
        UpdateControlStates(true, info.personalized != 0, stateRights);

        // While the approval is pending the server's result must not be read; this code stands in
        // for it and matches none of the tests below.
        const int serverResult =
            worker_.state == PortalPromptWorker::kIdle ? worker_.lastServerResult : kErrorNotSupported;
        const wxString model = wxString::FromUTF8(info.model);
        if (!info.personalized && offerPersonalization) {
            SetStatus(kInformation, "This " + model + " must be personalized in order to continue.");
            readyForInput_ = false;
        } else if (serverResult == kErrorAccessDenied) {
            SetStatus(kInformation, "This " + model + " has been blocked and cannot be used.");
            readyForInput_ = false;
        } else {
            SetStatus(" Description:", wxString::FromUTF8(info.description));
            readyForInput_ = true;
            pinEdit->SetFocus();
            // Typing replaces a selection, so a refresh arriving 1 second after the last keystroke
            // must not select the PIN begun; after 3 seconds it does.
            if (!answerEdit->IsShown() && wxGetUTCTime() - lastInputTime_ > kSelectAllAfterSeconds)
                pinEdit->SelectAll();
        }
        // UpdateControlStates enabled the rows for any token present; this narrows that to a token
        // that can take input now.
        pinEdit->Enable(readyForInput_);
        pinLabel->Enable(readyForInput_);
        const bool answers = readyForInput_ && !lockedQuestions;
        questionChoice->Enable(answers);
        answerEdit->Enable(answers);
        questionLabel->Enable(answers);
        answerLabel->Enable(answers);
    }
    // Comes after the rows are settled, since it looks at whether the answer row is shown and a
    // question is selected.
    UpdateOkButton();
    RewrapStatus();
}

void wxUsbPortalPrompt::UpdateControlStates(bool present, bool personalized, uint8_t rights) {
    const VaultLink& link = worker_.GetSetup().link;
    // Hardware sessions never ask for the list; otherwise the soft-token row shows only if the
    // link's server has at least one.
    const bool softTokens =
        !link.hardware_session && !tokenClient_->vaultClient.ListSoftTokens(link.host, link.port).empty();
    softTokenBitmap->Show(softTokens);
    softTokenSignInButton->Show(softTokens);

    const bool questions = (rights & kRightAnswer) != 0;
    questionLabel->Show(questions);
    answerLabel->Show(questions);
    questionChoice->Show(questions);
    answerEdit->Show(questions);

    const bool personalizeNow = !personalized && offerPersonalization;
    personalizeNowButton->Show(personalizeNow);
    if (personalizeNow) personalizeNowButton->SetFocus();

    // Without a token the PIN row shows whatever the rights are, as a disabled placeholder. With
    // one it needs the PIN right and gives way to Personalize Now.
    const bool pinRow = !present || ((rights & kRightPin) && !personalizeNow);
    pinLabel->Show(pinRow);
    pinEdit->Show(pinRow);

    pinLabel->Enable(present);
    questionLabel->Enable(present);
    answerLabel->Enable(present);
    questionChoice->Enable(present);
    answerEdit->Enable(present);
    pinEdit->Enable(present && pinRow);
}

void wxUsbPortalPrompt::UpdateOkButton() {
    // While a pass reads the token the worker writes the rights read here,
    // and the prompt is not ready for input anyway.
    if (WorkerBusy() && worker_.state != PortalPromptWorker::kApproving) {
        okButton->Enable(false);
        return;
    }
    bool enable = readyForInput_;
    // A required but empty PIN decides at once; only otherwise does a visible answer row add its
    // own conditions, a text and a chosen question.
    if (pinEdit->IsEmpty() && (worker_.wantedRights & kRightPin)) {
        enable = false;
    } else if (answerEdit->IsShown()) {
        enable = readyForInput_ && !answerEdit->IsEmpty() && questionChoice->GetSelection() != wxNOT_FOUND;
    }
    okButton->Enable(enable);
}

void wxUsbPortalPrompt::OnInputText(wxCommandEvent&) {
    UpdateOkButton();
    lastInputTime_ = wxGetUTCTime();
}

void wxUsbPortalPrompt::OnOK(wxCommandEvent&) {
    if (!readyForInput_) return;
    BusyCursorScope busy;
    // The worker must be idle before the token is used here and the server's result is read. An
    // approval about to arrive gets its second; after that the wait is ended and its outcome is
    // taken as it stands.
    if (WorkerBusy()) {
        for (int i = 0; i < kPatientWaits && WorkerBusy(); ++i) SleepStep();
        if (WorkerBusy()) WaitForIdleWorker();
    }

    Token& token = tokenClient_->token;
    const uint8_t wanted = worker_.wantedRights;
    const int serverResult = worker_.lastServerResult;
    int pinResult = 0, answerResult = 0;
    int pinTries = kTriesUnknown, answerTries = kTriesUnknown;
    int approval = 0;
    {
        // One session spans both checks and the offline authorization. It ends with this block,
        // before any message box opens.
        TokenSession session(&token, 0);
        if (wanted & kRightPin) {
            SecretText pin(*pinEdit);
            pinResult = token.VerifyPin(pin.Get(), pinTries);
        }
        if ((wanted & kRightAnswer) && !noQuestionsFallback_) {
            SecretText answer(*answerEdit);
            const int selected = questionChoice->GetSelection();
            // 0 when nothing is selected or the position lies outside the three stored numbers.
            const int number = selected >= 0 && selected < 3 ? questionNumbers_[selected] : 0;
            answerResult = token.VerifySecurityAnswer(answer.Get(), number, answerTries);
        }
        // Approval is considered only after both checks pass. 0 means nothing stands in the way;
        // the 3 below is only ever compared with 0.
        if (pinResult == 0 && answerResult == 0) {
            const uint8_t all = wanted | worker_.groupRights;
            if (all & kRightOfflineUse) approval = token.AuthorizeOfflineUse(serverResult);
            if (approval == 0 && (all & kRightOnlineApproval) && serverResult != 0) approval = 3;
        }
    }
    // Both fields are emptied whatever the outcome and before a message box can keep them on
    // screen, so another try means typing again.
    WipeEdit(pinEdit);
    WipeEdit(answerEdit);
    busy.End();

    if (pinResult != 0 || answerResult != 0) {
        // A wrong PIN or answer leaves the prompt open for another try.
        ReportPinFailure(this, CombinedVerifyResult(pinResult, answerResult), std::min(pinTries, answerTries),
                         (wanted & kRightPin) ? L"password" : L"PIN");
        pinEdit->SetFocus();
        UpdateOkButton();
        return;
    }
    if (approval == 0) {
        EndModal(wxID_OK);
        return;
    }
    if (serverResult == kErrorAccessDenied) {
        ShowMessageBox(
            "This " + wxString::FromUTF8(worker_.tokenInfo.model) + " has been blocked and cannot be used.",
            "Verification Failed", wxOK | wxICON_ERROR, this);
        // The box ran the timer: a pass may have started meanwhile, and then
        // the timer refreshes the prompt when it ends.
        if (!WorkerBusy()) RefreshPrompt();
        return;
    }
    // Approval was called for by groupRights alone, so its failure does not keep the prompt open.
    if (!(wanted & (kRightOnlineApproval | kRightOfflineUse))) {
        EndModal(wxID_OK);
        return;
    }
    // Set before the box opens, so the worker can already ask the server again while the user
    // reads the message. OK then stays disabled until that pass reaches approval or ends.
    if (serverResult == kErrorTimeout) worker_.state = PortalPromptWorker::kPassDue;
    ShowMessageBox(ApprovalFailureText(serverResult), "Verification Failed", wxOK | wxICON_EXCLAMATION, this);
    UpdateOkButton();
}

void wxUsbPortalPrompt::OnCancel(wxCommandEvent&) {
    if (!WorkerBusy()) {
        EndModal(wxID_CANCEL);
        return;
    }
    SetStatus(kInformation, "Closing, please wait ...");
    RewrapStatus();
    // Makes the poll end network waits and tells OnTick to close the dialog once the worker is
    // idle. Both buttons are disabled, as the choice is final.
    worker_.cancelRequested = true;
    readyForInput_ = false;
    okButton->Enable(false);
    cancelButton->Enable(false);
}

void wxUsbPortalPrompt::OnPersonalizeNow(wxCommandEvent&) {
    // The worker may still be busy here; the destructor stops it.
    EndModal(kPersonalizeNow);
}

void wxUsbPortalPrompt::OnSoftTokenSignIn(wxCommandEvent&) {
    EndModal(kSoftTokenSignIn);
}

}  // namespace Varnock
