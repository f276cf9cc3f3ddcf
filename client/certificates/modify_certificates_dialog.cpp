/*
 * Runs the dialog that lists, shows, removes and imports the certificates of a token's built-in
 * smart card. RefreshTarget, started through the token poll, looks for a token, keeps what it read
 * in targetInfo and fills the two slot lists; the button handlers work from that copy. Removal and
 * import each build a TokenOperationRequest, pass ConfirmSlotWrite and end in WriteSlot, which has
 * the Master apply the request and then reads the token again. Calls to the tokens are wrapped in
 * TokenWork.
 */
#include "client/certificates/modify_certificates_dialog.h"

#include <wx/filedlg.h>

#include <optional>

#include "dialogs/dlgkit/worker.h"
#include "client/busy_cursor.h"
#include "client/certificates/certificate_helpers.h"
#include "client/certificates/certificate_slot_rules.h"
#include "client/certificates/piv_admin_dialog.h"
#include "client/master/registration_status.h"
#include "client/secret_text.h"
#include "dialogs/message_box/message_box.h"
#include "platform/secure_memory.h"
#include "token/master/operation_request.h"
#include "token/text.h"
#include "token/handle/token_handle.h"

namespace Varnock {
namespace {

constexpr int kTargetWidth = 300;
// RefreshTarget asks for all of this in one GetInfo call, made only for a new token. Later steps
// use that result, so whatever they need has to be requested here.
constexpr uint32_t kTargetInfoFlags = kInfoDescription | kInfoManagement | kInfoPiv;

void SetTermsLabel(wxStaticText* text) {
    text->SetLabel(ApplyTokenTermsW(text->GetLabel().ToStdWstring()));
}

}  // namespace

wxModifyCertificates::wxModifyCertificates(wxWindow* parent, Token& master)
    : ModifyCertificates(parent, "Manage Built-in Smart Card", wxDefaultSize),
      MasterDlg(*this, master),
      targetTerm(ApplyTokenTermsW(L"USB token")) {
    // The labels get their final wording before Layout and Fit, so that the window is sized for
    // the text it shows.
    SetTermsLabel(modifyingLabel);
    SetTermsLabel(slotsNotice);
    SetTermsLabel(pivNotice);
    SetTitle(ApplyTokenTermsW(GetTitle().ToStdWstring()));
    Layout();
    Fit();
    Centre(wxBOTH);
}

void wxModifyCertificates::OnInitDialog(wxInitDialogEvent& event) {
    event.Skip();
    ReserveTwoLines(targetText);
    RewrapText(targetText, kReadingTokensText, kTargetWidth);
    RewrapText(currentStatusText, kReadingTokensText, kTargetWidth);
    // No token has been read yet. RefreshTarget enables the buttons once targetInfo has been
    // filled, because their handlers index its slots.
    for (wxWindow* button : std::initializer_list<wxWindow*>{importButton, viewButton, removeButton})
        button->Enable(false);
    Fit();
    // Comes last, so that a refresh finds the first texts and button states already in place.
    StartTokenPoll([this] { RefreshTarget(); }, nullptr, closeButton);
}

// Brings the dialog in line with the token now connected. A new token is read and both lists are
// rebuilt; for the same token the earlier data is kept; without one the lists are emptied and the
// buttons disabled. A missing Master ends the dialog.
void wxModifyCertificates::RefreshTarget() {
    // Above zero while OnPivSettings has its own dialog open; a refresh that comes in meanwhile
    // must leave targetInfo alone.
    if (refreshSuppressed != 0) return;
    Token& target = targetClient.token;
    // The lambda only fills in data members; the controls are changed after it has returned.
    const Target found = TokenWork([&] {
        const Target look = FindAnyTarget();
        if (look == Target::kNew) {
            targetInfo = target.GetInfo(kTargetInfoFlags);
            // Cleared first, so that no text about the previous token remains. A status of 0 is
            // what counts as registered, and ConfirmSlotWrite depends on that flag.
            registrationText.clear();
            registeredToMaster = masterToken->GetRegistrationStatus(target, &registrationText) == 0;
        }
        return look;
    });
    if (found == Target::kMasterGone) {
        EndOnce(kRepeatMasterOperation);
        return;
    }
    const bool present = found == Target::kSame;
    const bool selected = found == Target::kNew;

    std::wstring targetPlain, statusPlain;
    if (present || selected) {
        targetTerm = Utf8ToWide(targetInfo.model);
        targetPlain = Utf8ToWide(targetInfo.displayText);
        importButton->Enable(true);
        viewButton->Enable(true);
        removeButton->Enable(true);
        statusPlain = RegistrationStatusText(targetInfo);
        if (selected) {
            // Forgets the choice made for the previous token, so that FillSlotLists picks the
            // first empty slot of this one.
            preferredSlot = -1;
            FillSlotLists();
        } else {
            // The selection is saved before a possible refill. A token without certificates has an
            // empty certificateList on every pass and is refilled each time, which would otherwise
            // lose the user's slot.
            if (slotChoice->GetCount() > 0) preferredSlot = slotChoice->GetSelection();
            if (certificateList->GetCount() == 0) FillSlotLists();
        }
    } else {
        targetPlain = ApplyTokenTermsW(isGrandMaster ? L"Please connect a Master or USB token..."
                                                     : L"Please connect a USB token...");
        importButton->Enable(false);
        viewButton->Enable(false);
        removeButton->Enable(false);
        statusPlain = L"None";
        registeredToMaster = false;
        certificateList->Clear();
        // Remembered before the list is cleared: if the token is next reported as kSame, the same
        // slot is selected again.
        if (slotChoice->GetCount() > 0) preferredSlot = slotChoice->GetSelection();
        slotChoice->Clear();
    }
    RewrapText(targetText, targetPlain, kTargetWidth);
    RewrapText(currentStatusText, statusPlain, kTargetWidth);
    Fit();
}

// Rebuilds both lists from targetInfo. slotChoice gets every slot, so its item index is the slot
// number minus one; certificateList gets only the filled ones. With slots 1 and 9 filled, their
// items are 0 and 8 in slotChoice but 0 and 1 in certificateList.
void wxModifyCertificates::FillSlotLists() {
    certificateList->Clear();
    slotChoice->Clear();
    const int slots = PivSlotCount(targetInfo.version);
    for (int slot = 1; slot <= slots; ++slot) {
        const std::vector<uint8_t>& bytes = targetInfo.slotCertificates[static_cast<size_t>(slot - 1)];
        std::wstring text;
        if (bytes.empty()) {
            text = SlotItemText(slot, L"Empty slot");
            // Only the first empty slot is taken, as preferredSlot is no longer negative after it.
            // With slots 1 and 2 filled it becomes 2, which selects slot 3.
            if (preferredSlot < 0) preferredSlot = slot - 1;
        } else {
            CertificateSummary summary;
            text = ParseCertificateSummary(bytes, summary)
                       ? SlotItemText(slot,
                                      Utf8ToWide(summary.commonName) + L" - " + Utf8ToWide(summary.keyType))
                       : SlotItemText(slot, L"Unexpected certificate data");
            // Data that does not parse is listed as well, so that it can still be selected for
            // removal.
            certificateList->Append(text);
        }
        slotChoice->Append(text);
    }
    // With every slot filled the first one is selected. A remembered slot beyond the end of the
    // list selects nothing.
    if (preferredSlot < 0) preferredSlot = 0;
    if (preferredSlot < static_cast<int>(slotChoice->GetCount())) slotChoice->SetSelection(preferredSlot);
}

// The zero-based slot of the selected item, or -1. It is read from the item's text because
// positions in certificateList skip empty slots: "12. " at the start gives 11. A text without a
// slot number gives 0 - 1, so it counts as no selection.
int wxModifyCertificates::SelectedSlot(const wxControlWithItems* list) {
    const int item = list->GetSelection();
    if (item == wxNOT_FOUND) return -1;
    return SlotOfItemText(list->GetString(static_cast<unsigned>(item)).ToStdWstring()) - 1;
}

// Both texts go through ApplyTokenTermsW here, as in Tell, so callers pass the plain wording.
bool wxModifyCertificates::Ask(const std::wstring& caption, const std::wstring& text) {
    return ShowMessageBox(ApplyTokenTermsW(text), ApplyTokenTermsW(caption), wxYES_NO | wxICON_EXCLAMATION,
                          this) == wxYES;
}

void wxModifyCertificates::Tell(const std::wstring& caption, const std::wstring& text, long icon) {
    ShowMessageBox(ApplyTokenTermsW(text), ApplyTokenTermsW(caption), wxOK | icon, this);
}

// The checks that removal and import share, in this order: the token still answers, it is
// registered to this Master, and the user accepts the loss of an existing CHUID. The two words
// complete the messages, as "import" and "Importing" do. On false the user has already been told
// or has declined, so callers just return.
bool wxModifyCertificates::ConfirmSlotWrite(const std::wstring& verb, const std::wstring& gerund) {
    // Asks the token itself, since targetInfo comes from an earlier read and the token may have
    // been pulled out since.
    if (!TokenWork([&] { return targetClient.token.GetInfo(kInfoBasic).valid; })) {
        Tell(L"USB token Not Found",
             L"The USB token to be modified can no longer be found. Please verify that the USB token is "
             L"connected and try again.",
             wxICON_EXCLAMATION);
        return false;
    }
    if (!registeredToMaster) {
        Tell(L"Missing Registered Master",
             L"This USB token is not registered to the connected Master. The registered Master, or "
             L"GrandMaster, is required in order to " +
                 verb + L" a certificate.",
             wxICON_EXCLAMATION);
        return false;
    }
    return !targetInfo.pivDataPresent ||
           Ask(L"CHUID Exists", L"This USB token has a Card Holder Unique Identifier (CHUID). " + gerund +
                                    L" a certificate will clear the existing CHUID.\n\nWould you like to "
                                    L"continue anyway?");
}

bool wxModifyCertificates::WriteSlot(TokenOperationRequest& request, const std::wstring& caption,
                                     const std::wstring& failure) {
    // Held in an optional so that it can end before the failure message opens; on success it lasts
    // through the refresh.
    std::optional<Busy> busy(std::in_place, *this);
    // The card writes for seconds: the windows keep painting.
    if (TokenWork([&] { return masterToken->ApplyOperation(request, targetClient.token); }) != 0) {
        busy.reset();
        Tell(caption, failure, wxICON_EXCLAMATION);
        return false;
    }
    // Forgotten, so that the refresh reads the token again.
    TokenWork([&] { targetClient.token.SelectById(TokenId{}); });
    RefreshTarget();
    return true;
}

void wxModifyCertificates::OnView(wxCommandEvent&) {
    PollPause pause(*this);
    const int slot = SelectedSlot(certificateList);
    if (slot < 0) {
        Tell(L"No Certificate Slot Selected",
             L"You must select a slot from the list to view its certificate. If the certificate slot list "
             L"is empty there are no certificates on the USB token.",
             wxICON_EXCLAMATION);
        return;
    }
    targetClient.SetParentWindow(this);
    // The stored bytes are passed as they are, because ViewCertificate does the unwrapping.
    targetClient.ViewCertificate(targetInfo.slotCertificates[static_cast<size_t>(slot)]);
}

void wxModifyCertificates::OnRemove(wxCommandEvent&) {
    PollPause pause(*this);
    Remove();
}

void wxModifyCertificates::Remove() {
    const int slot = SelectedSlot(certificateList);
    if (slot < 0) {
        Tell(L"No Certificate Slot Selected",
             L"You must select a slot from the list to remove its certificate. If the certificate slot list "
             L"is empty there are no certificates on the USB token.",
             wxICON_EXCLAMATION);
        return;
    }
    // The question comes before the checks, so answering No costs no access to the token.
    if (!Ask(L"Removing Certificate",
             L"You are about to remove a certificate from the USB token. The USB token will no longer "
             L"have the private key associated with this certificate. Would you like to proceed?") ||
        !ConfirmSlotWrite(L"remove", L"Removing"))
        return;
    TokenOperationRequest request;
    request.pivSlotOperations.emplace_back();
    request.pivSlotOperations.back().operation = kPivClearSlot;
    // Slots are sent zero-based: the item " 3. " is sent as 2.
    request.pivSlotOperations.back().slot = static_cast<uint8_t>(slot);
    // The result is not needed, since WriteSlot reports a failure itself and nothing follows.
    WriteSlot(request, L"Removing Certificate Failed",
              L"There was an error while removing the public key pair. If this problem persists, try using "
              L"a different USB port or hub to connect the " +
                  targetTerm + L".");
}

void wxModifyCertificates::OnBrowse(wxCommandEvent&) {
    PollPause pause(*this);
    wxFileDialog dialog(this, "Choose a certificate file to import", wxEmptyString, wxEmptyString,
                        "Personal Information Exchange (*.pfx;*.p12)|*.pfx;*.p12",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "filedlg");
    // Only the path is taken over; the file is first read by Import. Cancelling keeps the earlier
    // text.
    if (dialog.ShowModal() == wxID_OK) pfxFileText->SetValue(dialog.GetPath());
}

void wxModifyCertificates::OnImport(wxCommandEvent&) {
    PollPause pause(*this);
    Import();
}

// The file and its password are touched last, after the slot, the token and the Master have passed
// their checks. A refused import therefore never decrypts a private key it could not write.
void wxModifyCertificates::Import() {
    const int slot = SelectedSlot(slotChoice);
    if (slot < 0) {
        Tell(L"Must Select a Slot", L"Please select a slot for the key pair to be imported to.",
             wxICON_EXCLAMATION);
        return;
    }
    // An occupied slot is refused outright, so an import does not replace a stored key; the user
    // has to remove that one first.
    if (!targetInfo.slotCertificates[static_cast<size_t>(slot)].empty()) {
        Tell(L"Certificate Slot in Use",
             L"The selected certificate slot already contains a certificate. Please clear this slot first, "
             L"or choose a different slot.",
             wxICON_EXCLAMATION);
        return;
    }
    if (!ConfirmSlotWrite(L"import", L"Importing")) return;
    TokenOperationRequest request;
    request.pivSlotOperations.emplace_back();
    PivSlotOperation& operation = request.pivSlotOperations.back();
    // This is the same version test that PivSlotCount uses: below 112 only RSA-1024 keys are
    // accepted. The operation kind and the slot are set afterwards, because reading the file does
    // not supply them.
    if (!ImportFromFields(operation, targetInfo.version < kRsa2048Version)) return;
    operation.operation = kPivImportKey;
    operation.slot = static_cast<uint8_t>(slot);
    if (!WriteSlot(request, L"Writing Certificate Failed",
                   L"There was an error while writing the key pair to the " + targetTerm +
                       L". The private key may not be valid."))
        return;
    // The password is cleared only after a successful write; after a failure it stays in its field
    // for another try.
    filePasswordText->Clear();
    // Pulled out meanwhile, the Master has ended the dialog: no box over it.
    if (Ending()) return;
    Tell(L"Import Complete", L"The certificate and private key were successfully written to the USB token.",
         wxICON_INFORMATION);
}

bool wxModifyCertificates::ImportFromFields(PivSlotOperation& operation, bool rsa1024Only) {
    if (pfxFileText->GetValue().empty()) {
        Tell(L"No PFX File Specified", L"Please specify a file to import a private key from.",
             wxICON_EXCLAMATION);
        pfxFileText->SetFocus();
        return false;
    }
    const SecretText password(*filePasswordText);
    const std::string path = WideToUtf8(pfxFileText->GetValue().ToStdWstring());
    // Covers just the reading of the file and is reset before a message box can open.
    std::optional<BusyCursorScope> busy(std::in_place);
    const int result = ImportPfxFile(path, password.Get(), operation, rsa1024Only);
    busy.reset();
    // Shows the message, then moves to the field that needs correcting, if there is one, with its
    // text selected for overtyping. It returns false so that each case can return its result
    // directly.
    auto refuse = [&](const wchar_t* caption, const wchar_t* text, long icon, wxTextCtrl* field) {
        Tell(caption, text, icon);
        if (field) {
            field->SetFocus();
            field->SelectAll();
        }
        return false;
    };
    switch (result) {
        case 0:
            return true;
        case kPfxUnsupported:
            return refuse(L"Unsupported Key Type",
                          rsa1024Only
                              ? L"The private key type is not supported. Only RSA-1024 keys are supported "
                                L"by this USB token hardware version."
                              : L"The private key type is not supported, or the key is in an unsupported "
                                L"format. The following key types are supported by this software: RSA-1024, "
                                L"RSA-2048, ECC P256, and ECC P384.",
                          wxICON_EXCLAMATION, nullptr);
        case kPfxNoKey:
            return refuse(
                L"No Private Key with Certificate",
                L"The specified file does not contain a private key and matching certificate. Please "
                L"specify a file that contains a private key and certificate.",
                wxICON_ERROR, pfxFileText);
        // ImportPfxFile gives this result for a file that is not PKCS#12 too, hence the second
        // half of the message.
        case kPfxBadPassword:
            return refuse(L"Password Incorrect",
                          L"The password for the PFX file is incorrect, or the file is corrupted.",
                          wxICON_EXCLAMATION, filePasswordText);
        case kPfxNoFile:
            return refuse(
                L"Invalid PFX File",
                L"The specified PFX file cannot be found or is invalid. Please select a different file.",
                wxICON_ERROR, pfxFileText);
        default:
            return refuse(L"Import Failed", L"The private key could not be imported from the specified file.",
                          wxICON_ERROR, nullptr);
    }
}

void wxModifyCertificates::OnPivSettings(wxCommandEvent&) {
    PollPause pause(*this);
    // Raised before the settings dialog is built and lowered after the inner block has destroyed
    // it. The RefreshTarget at the end would return at once if the count were still raised.
    ++refreshSuppressed;
    {
        // Without a valid read of a token, an empty TokenId is passed instead.
        wxPivAdmin settings(this, *masterToken, targetInfo.valid ? targetInfo.appletId : TokenId{});
        settings.ShowModal();
    }
    --refreshSuppressed;
    RefreshTarget();
}

void wxModifyCertificates::OnDifferentOperation(wxCommandEvent&) {
    EndOnce(kDifferentOperation);
}

}  // namespace Varnock
