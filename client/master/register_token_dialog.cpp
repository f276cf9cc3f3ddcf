/*
 * Registers one token after another to the connected Master, or Masters to a GrandMaster. The poll
 * started in OnInitDialog reads the Master's groups and calls RefreshTarget, which selects a
 * target and sets the controls for it. Apply reads that target again, refuses those that must not
 * be registered, and has the Master carry out the request built by FillRegisterRequest.
 * masterGroups and the rows of the list share one index. registeredAny records a success and
 * decides how the dialog ends when the Master is pulled out.
 */
#include "client/master/register_token_dialog.h"

#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/radiobox.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <optional>

#include "client/flash/custom_mass_storage_dialog.h"
#include "client/master/register_rules.h"
#include "client/master/registration_status.h"
#include "client/master/security_levels.h"
#include "client/master/token_setting_controls.h"
#include "client/secret_text.h"
#include "dialogs/message_box/message_box.h"
#include "platform/secure_memory.h"
#include "token/text.h"
#include "token/handle/token_handle.h"

namespace Varnock {
namespace {

// The wrap width of both the target text and the status text.
constexpr int kTargetWidth = 285;

void SetTermsLabel(wxStaticText* text) {
    text->SetLabel(ApplyTokenTermsW(text->GetLabel().ToStdWstring()));
}

void SetTermsToolTip(wxWindow* window) {
    window->SetToolTip(ApplyTokenTermsW(window->GetToolTipText().ToStdWstring()));
}

}  // namespace

// The wording is replaced before Layout and Fit, which need the final text lengths; centring needs
// the final size and comes last.
wxRegisterToken::wxRegisterToken(wxWindow* parent, Token& master)
    : RegisterToken(parent, "USB token Registration", wxDefaultSize), MasterDlg(*this, master) {
    SetTermsLabel(registeringLabel);
    SetTermsLabel(lockNotice);
    SetTermsLabel(groupsNotice);
    SetTermsToolTip(massStorageButton);
    SetTermsToolTip(applyButton);
    SetTitle(ApplyTokenTermsW(GetTitle().ToStdWstring()));
    Layout();
    Fit();
    Centre(wxBOTH);
}

void wxRegisterToken::OnInitDialog(wxInitDialogEvent& event) {
    event.Skip();
    registeredAny = false;
    // The flash options live in the dialog, not with the target, so they hold from one token to
    // the next until OnMassStorage changes them.
    startupDiskOption = encryptedDiskOption = allocationPercent = 0;
    SetDefaultOfflineEnd(disableOfflinePicker);
    ReserveTwoLines(targetText);
    RewrapText(targetText, kReadingTokensText, kTargetWidth);
    RewrapText(currentStatusText, kReadingTokensText, kTargetWidth);
    applyButton->Enable(false);
    massStorageButton->Enable(false);
    ShowLikelyLevels(securityLevelChoice);
    wxCommandEvent none;
    OnSecurityLevel(none);
    FitToShownRows(*this);
    StartTokenPoll(
        [this] {
            // The list is filled only while empty, so later polls keep the user's checks. If the
            // Master has no other groups it stays empty and the refill does nothing.
            if (groupsCheckList->IsEmpty()) ShowGroupList();
            RefreshTarget(false);
        },
        [this] { ReadGroupList(); }, closeButton);
}

// Touches no control, so it can run as token work; ShowGroupList puts the result on screen
// afterwards.
void wxRegisterToken::ReadGroupList() {
    masterGroups = masterToken->GetInfo(kInfoGroups).namedGroups;
    const auto everyone = std::find_if(masterGroups.begin(), masterGroups.end(),
                                       [](const TokenGroup& group) { return group.id == kEveryoneGroupId; });
    // Erasing end() is undefined, so the group is removed only when it was found.
    if (everyone != masterGroups.end()) masterGroups.erase(everyone);
}

// Appends in the order of masterGroups, on which Apply relies when it turns a checked row back
// into a group. The new rows start unchecked.
void wxRegisterToken::ShowGroupList() {
    groupsCheckList->Clear();
    // Items are shown as given: GTK would show a doubled "&" twice.
    for (const TokenGroup& group : masterGroups) groupsCheckList->Append(Utf8ToWide(group.name));
}

// Ends the dialog if the Master is gone, and otherwise looks for a target when the selected one no
// longer answers. While it does answer, the description and the level choice are left alone, which
// keeps the user's entries. After a registration `afterRegistration` forces a new selection,
// because the token still answers but what is shown of it is out of date.
void wxRegisterToken::RefreshTarget(bool afterRegistration) {
    if (!TokenWork([&] { return masterToken->GetInfo(kInfoBasic).valid; })) {
        // Once a token has been registered, pulling out the Master is the normal way to finish and
        // counts as OK; before that the operation is to be repeated.
        EndOnce(registeredAny ? wxID_OK : kRepeatMasterOperation);
        return;
    }
    Token& target = targetClient.token;
    if (afterRegistration || !TokenWork([&] { return target.GetInfo(kInfoBasic).valid; })) {
        TokenInfo info;
        if (TokenWork([&] {
                // The selection's result leaves the lambda, 0 being success, and info is read only
                // then. A GrandMaster looks for Masters, a Master for ordinary tokens.
                const int selected =
                    target.SelectFirstOfKind(isGrandMaster ? kTokenKindMaster : kTokenKindOrdinary);
                if (selected == 0)
                    info = target.GetInfo(kInfoBasic | kInfoDescription | kInfoFlash | kInfoManagement);
                return selected;
            }) != 0) {
            targetPlain_ = isGrandMaster ? std::wstring(L"Please connect a Master...")
                                         : ApplyTokenTermsW(L"Please connect a USB token...");
            descriptionText->ChangeValue(wxString());
            securityLevelChoice->Enable(false);
            applyButton->Enable(false);
            massStorageButton->Enable(false);
            statusPlain_ = L"None";
        } else {
            targetPlain_ = Utf8ToWide(info.displayText);
            applyButton->Enable(true);
            statusPlain_ = RegistrationStatusText(info);
            securityLevelChoice->Enable(true);
            securityLevelChoice->Show(
                FillSecurityLevelChoice(securityLevelChoice, info.model, info.version,
                                        static_cast<uint32_t>(info.DisabledFeatures())));
            massStorageButton->Enable(info.flashTotal != 0);
            // A token without a description leaves the field as it is, so text already typed there
            // is kept.
            if (!info.description.empty()) descriptionText->ChangeValue(Utf8ToWide(info.description));
        }
    }
    RewrapText(targetText, targetPlain_, kTargetWidth);
    RewrapText(currentStatusText, statusPlain_, kTargetWidth);
    FitToShownRows(*this);
    wxCommandEvent none;
    // The level choice may have been refilled above, so the rows that depend on it are updated
    // again.
    OnSecurityLevel(none);
}

void wxRegisterToken::OnSecurityLevel(wxCommandEvent&) {
    if (!UpdateSecurityLevelRows({securityLevelChoice, securityLevelLabel, securityLevelLine,
                                  maxOfflineUsesLabel, maxOfflineUsesSpin, disableOfflineLabel,
                                  disableOfflinePicker}))
        return;
    Layout();
    Refresh();
    FitToShownRows(*this);
}

void wxRegisterToken::OnPersonalizationOption(wxCommandEvent&) {
    EnablePersonalizationFields(personalizationRadio,
                                {descriptionLabel, descriptionText, newPinLabel, newPinText, verifyPinLabel,
                                 verifyPinText, lockNotice});
}

void wxRegisterToken::OnSelectAll(wxCommandEvent&) {
    CheckAllItems(groupsCheckList);
}

// Reads the groups from the Master again, unlike a mere unchecking, so groups added since then
// appear too.
void wxRegisterToken::OnReset(wxCommandEvent&) {
    TokenWork([&] { ReadGroupList(); });
    ShowGroupList();
}

// Nothing has to follow the toggle: the target is not yet registered, so no group is being taken
// from it.
void wxRegisterToken::OnGroupListClick(wxMouseEvent& event) {
    event.Skip();  // a click on the check box itself is the list's own to toggle
    ToggleItemByName(groupsCheckList, event.GetPosition());
}

void wxRegisterToken::OnDifferentOperation(wxCommandEvent&) {
    EndOnce(kDifferentOperation);
}

// Opens the flash settings with the values chosen last and takes them back only on OK, so
// cancelling changes nothing. They take effect with the next Apply.
void wxRegisterToken::OnMassStorage(wxCommandEvent&) {
    PollPause pause(*this);
    wxCustomMassStorage dialog(this, *masterToken);
    dialog.startupDiskChoice->SetSelection(startupDiskOption);
    dialog.encryptedFlashChoice->SetSelection(encryptedDiskOption);
    dialog.spaceAllocationSlider->SetValue(allocationPercent);
    if (dialog.ShowModal() == wxID_OK) {
        startupDiskOption = dialog.startupDiskChoice->GetSelection();
        encryptedDiskOption = dialog.encryptedFlashChoice->GetSelection();
        allocationPercent = dialog.spaceAllocationSlider->GetValue();
    }
}

void wxRegisterToken::OnApply(wxCommandEvent&) {
    // Keeps the poll from selecting another token while a box is open or the request is under way.
    PollPause pause(*this);
    Apply();
    FocusReadyControl();
}

// The refusals come before the first change to the token, so a refused one is left as it was.
// After a success the dialog is refreshed first and the completion message is shown last.
void wxRegisterToken::Apply() {
    std::optional<Busy> busy(std::in_place, *this);
    // Ends the busy state before the box opens; resetting an empty optional does nothing. The icon
    // defaults to a warning, since most calls are refusals.
    auto warn = [&](const std::wstring& caption, const std::wstring& text, long icon = wxICON_EXCLAMATION) {
        busy.reset();
        ShowMessageBox(text, caption, wxOK | icon, this);
    };
    const bool lock = personalizationRadio->GetSelection() == 1;
    if (lock) {
        // No Busy is held while the fields are validated; it starts again once they pass.
        busy.reset();
        if (!ValidatePersonalizationFields({this, descriptionText, newPinText, verifyPinText})) return;
        busy.emplace(*this);
    }
    Token& target = targetClient.token;
    // Read afresh, because the token may have been pulled out since the last poll. The PIV part is
    // asked for here for the HoldsPivData test below.
    const TokenInfo info =
        TokenWork([&] { return target.GetInfo(kInfoBasic | kInfoDescription | kInfoFlash | kInfoPiv); });
    if (!info.valid) {
        warn(ApplyTokenTermsW(L"USB token Not Found"),
             ApplyTokenTermsW(
                 L"The USB token to be registered can no longer be found. Please verify that the same "
                 L"USB token is connected and try again."));
        return;
    }
    const std::wstring model = Utf8ToWide(info.model);
    RegisterChoices choices;
    // The row number is the index into masterGroups; the shorter of the two ends the loop.
    for (unsigned item = 0; item < groupsCheckList->GetCount() && item < masterGroups.size(); ++item) {
        if (groupsCheckList->IsChecked(item)) choices.groups.push_back(masterGroups[item]);
    }
    if (info.personalized) {
        warn(L"Already Personalized", AlreadyPersonalizedText(model));
        return;
    }
    if (info.HoldsPivData()) {
        warn(L"Already Provisioned", AlreadyProvisionedText(model));
        return;
    }
    // Only a Master brings group identifiers of its own, so other kinds skip the search.
    if (info.kind == kTokenKindMaster && MasterGroupsAlreadyCopied(info.appletId, masterGroups)) {
        warn(
            L"Registration Failed",
            L"Groups on this Master Token have previously been copied to the GrandMaster. Continuing to "
            L"register "
            L"would create two groups with the same ID but different keys. Registration cannot continue with "
            L"this hardware.");
        return;
    }
    if (info.flashTotal != 0)
        TokenWork([&] { target.ResetFlashMode(); });  // back to mode 1; its result does not matter

    choices.level = SelectedSecurityLevel(securityLevelChoice);
    // The server is read only for a level that uses it, as FillRegisterRequest ignores it for PIN
    // only.
    if (choices.level != kLevelPinOnly)
        choices.managementServer = TokenWork([&] { return masterToken->GetInfo(kInfoServer).server; });
    choices.maxOfflineUses = maxOfflineUsesSpin->GetValue();
    choices.pickedOfflineEnd = PickedSeconds(disableOfflinePicker);
    choices.lock = lock;
    choices.flashSizeMb = info.flashTotal;
    choices.startupOption = startupDiskOption;
    choices.encryptedOption = encryptedDiskOption;
    choices.allocationPercent = allocationPercent;
    TokenOperationRequest request;
    FillRegisterRequest(request, choices);
    request.description = WideToUtf8(descriptionText->GetValue().ToStdWstring());
    request.pin = SecretText(*newPinText).Get();
    // Made from the info read before registering, so the message still describes this token if the
    // refresh below selects another one.
    const std::wstring notes = info.flashTotal != 0
                                   ? RegistrationFlashNotes(startupDiskOption, info.version, model)
                                   : std::wstring();

    // A failure leaves registeredAny and the fields as they were, so the user can try again with
    // the same entries.
    if (TokenWork([&] { return masterToken->ApplyOperation(request, target); }) != 0) {
        warn(L"Registration Failed", RegistrationFailedText(model), wxICON_ERROR);
        return;
    }
    // Set before the refresh, which reads it: if the Master is already out, the dialog would
    // otherwise end as an operation to repeat, although this token was registered.
    registeredAny = true;
    RefreshTarget(true);
    // Pulled out meanwhile, the Master has ended the dialog: no box may open
    // over a dialog that ends.
    if (Ending()) return;
    warn(L"Registration Complete", RegistrationCompleteText(model, isGrandMaster, notes), wxICON_INFORMATION);
}

}  // namespace Varnock
