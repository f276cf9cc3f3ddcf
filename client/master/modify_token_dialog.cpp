/*
 * Lets a Master change the token connected beside it, in two phases. RefreshTarget, handed to
 * StartTokenPoll, finds the target, keeps its data in targetInfo and sets the controls to match;
 * Apply and UnlockFlash then turn those controls into a TokenOperationRequest that the Master's
 * ApplyOperation carries out. The rows of the group list, shownGroups and originalMembership share
 * one index, so FillGroupList and RefreshTarget change them together. Handlers that open a box or
 * a prompt hold a PollPause, so the target can't change under them. Whether the target is
 * registered to this Master decides which controls work and how much of the request is filled.
 */
#include "client/master/modify_token_dialog.h"

#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <optional>

#include "client/busy_cursor.h"
#include "client/flash/choose_flash_unlock_dialog.h"
#include "client/master/modify_rules.h"
#include "client/master/security_levels.h"
#include "client/master/token_setting_controls.h"
#include "client/token_ui.h"
#include "client/secret_text.h"
#include "dialogs/message_box/message_box.h"
#include "platform/secure_memory.h"
#include "token/features/rights.h"
#include "token/text.h"
#include "token/handle/token_handle.h"
#include "token/token_list.h"
#include "token/token_result.h"

namespace Varnock {
namespace {

// The wrap width of both the target text and the status text.
constexpr int kTargetWidth = 300;
// The hardware's switch for modifying by a Master the token is not registered to.
constexpr uint32_t kFeatureModifyByOtherMaster = 2;

// Works on the text the layout has already given the label, and may change its length, so the
// dialog needs a new Layout and Fit afterwards.
void SetTermsLabel(wxStaticText* text) {
    text->SetLabel(ApplyTokenTermsW(text->GetLabel().ToStdWstring()));
}

void SetTermsToolTip(wxWindow* window) {
    window->SetToolTip(ApplyTokenTermsW(window->GetToolTipText().ToStdWstring()));
}

// kError leaves the switch for the final return, so a value outside the enumeration also shows the
// error icon.
long IconOf(ResultMessage::Icon icon) {
    switch (icon) {
        case ResultMessage::kInformation:
            return wxICON_INFORMATION;
        case ResultMessage::kWarning:
            return wxICON_EXCLAMATION;
        case ResultMessage::kError:
            break;
    }
    return wxICON_ERROR;
}

// The groups a target holds: those it has names for, then the others.
std::vector<TokenGroup> TargetGroups(const TokenInfo& info) {
    std::vector<TokenGroup> groups = info.namedGroups;
    groups.insert(groups.end(), info.unnamedGroups.begin(), info.unnamedGroups.end());
    return groups;
}

wxString GroupItemText(const TokenGroup& group) {
    // A group only the target knows may have no name: its identifier stands in.
    // Items are shown as given: GTK would show a doubled "&" twice.
    return Utf8ToWide(group.name.empty() ? FormatTokenId(group.id) : group.name);
}

}  // namespace

// The generic term serves until RefreshTarget finds a token and puts its model in targetTerm.
// Layout and Fit follow the text changes because these alter the sizes, and Centre comes last
// because it depends on the final size.
wxModifyToken::wxModifyToken(wxWindow* parent, Token& master)
    : ModifyToken(parent, "USB token Modification", wxDefaultSize),
      MasterDlg(*this, master),
      targetTerm(ApplyTokenTermsW(L"USB token")) {
    SetTermsToolTip(unlockFlashButton);
    SetTermsToolTip(applyButton);
    SetTermsLabel(lockNotice);
    SetTermsLabel(modifyingLabel);
    SetTermsLabel(groupsNotice);
    SetTitle(ApplyTokenTermsW(GetTitle().ToStdWstring()));
    Layout();
    Fit();
    Centre(wxBOTH);
}

void wxModifyToken::OnInitDialog(wxInitDialogEvent& event) {
    event.Skip();
    ReserveTwoLines(targetText);
    RewrapText(targetText, kReadingTokensText, kTargetWidth);
    RewrapText(currentStatusText, kReadingTokensText, kTargetWidth);
    // No target has been read yet. RefreshTarget enables these buttons once one is present.
    for (wxWindow* window :
         std::initializer_list<wxWindow*>{applyButton, unlockFlashButton, resetButton, selectAllButton})
        window->Enable(false);
    ShowLikelyLevels(securityLevelChoice);
    // The handler ignores its event, so an empty one is enough to bring the offline rows in line
    // with the level now selected.
    wxCommandEvent none;
    OnSecurityLevel(none);
    FitToShownRows(*this);
    // The first callback updates the dialog; the second loads the groups FillGroupList builds on.
    // With masterGroups still empty, the target's groups would all be listed as ones the Master
    // doesn't have.
    StartTokenPoll([this] { RefreshTarget(); },
                   [this] {
                       masterGroups = masterToken->GetInfo(kInfoGroups).namedGroups;
                       const auto everyone =
                           std::find_if(masterGroups.begin(), masterGroups.end(),
                                        [](const TokenGroup& group) { return group.id == kEveryoneGroupId; });
                       // Erasing end() is undefined, so the group is removed only when it was
                       // found.
                       if (everyone != masterGroups.end()) masterGroups.erase(everyone);
                   },
                   closeButton);
}

// Brings the dialog in line with what FindAnyTarget reports. A new target is read in full, one
// that was there before keeps the targetInfo read earlier, and a missing one empties the list and
// disables the controls. Apply also calls this after a success, to show the token's new state.
void wxModifyToken::RefreshTarget() {
    Token& target = targetClient.token;
    // The data and the registration status are read in the same piece of token work as the search,
    // so they describe the token it has just selected.
    const Target found = TokenWork([&] {
        const Target look = FindAnyTarget();
        if (look == Target::kNew) {
            targetInfo =
                target.GetInfo(kInfoDescription | kInfoFlash | kInfoManagement | kInfoGroups | kInfoServer);
            registeredToMaster = masterToken->GetRegistrationStatus(target, &registrationText) == kTokenOk;
        }
        return look;
    });
    if (found == Target::kMasterGone) {
        EndOnce(kRepeatMasterOperation);
        return;
    }
    const bool present = found != Target::kNone;
    const bool fresh = found == Target::kNew;

    // The level, the offline limits and the description are set only for a newly found target. A
    // later refresh of the same token leaves what the user has entered there.
    if (present && fresh) {
        securityLevelChoice->Show(
            FillSecurityLevelChoice(securityLevelChoice, targetInfo.model, targetInfo.version,
                                    static_cast<uint32_t>(targetInfo.DisabledFeatures())));
        // Selecting has to follow the fill, since the level is looked up among the items made for
        // this model and version.
        SelectSecurityLevel(securityLevelChoice, targetInfo.securityLevel);
        if (targetInfo.offlineMaximum != 0) maxOfflineUsesSpin->SetValue(targetInfo.offlineMaximum);
        // A deadline of 0 stands for none: put into the picker as it is, it would show a day
        // around 1 January 1970, so the default end is used instead.
        if (targetInfo.offlineDeadline != 0)
            disableOfflinePicker->SetValue(wxDateTime(static_cast<time_t>(targetInfo.offlineDeadline)));
        else
            SetDefaultOfflineEnd(disableOfflinePicker);
    }

    if (present) {
        targetTerm = Utf8ToWide(targetInfo.model);
        targetPlain_ = Utf8ToWide(targetInfo.displayText);
        statusPlain_ = Utf8ToWide(registrationText);
        applyButton->Enable(true);
        // Unlocking is for a token of this Master that has flash; a flashTotal of 0 means it has
        // none.
        unlockFlashButton->Enable(registeredToMaster && targetInfo.flashTotal != 0);
        for (wxWindow* window : {static_cast<wxWindow*>(resetButton), static_cast<wxWindow*>(selectAllButton),
                                 static_cast<wxWindow*>(groupsNotice)})
            window->Enable(true);
        FillGroupList(TargetGroups(targetInfo));
        // ChangeValue sends no text event, unlike SetValue, so filling the field is not taken for
        // typing.
        if (fresh) descriptionText->ChangeValue(Utf8ToWide(targetInfo.description));
    } else {
        // The rows and both vectors go together. Entries left behind would let CheckToggle judge a
        // row by a token that is gone.
        groupsCheckList->Clear();
        shownGroups.clear();
        originalMembership.clear();
        targetPlain_ = ApplyTokenTermsW(isGrandMaster ? L"Please connect a Master or USB token..."
                                                      : L"Please connect a USB token...");
        applyButton->Enable(false);
        statusPlain_ = L"None";
        // Cleared before the test below, so that a missing target takes the same path as an
        // unregistered one and loses its personalization fields.
        registeredToMaster = false;
        for (wxWindow* window :
             {static_cast<wxWindow*>(unlockFlashButton), static_cast<wxWindow*>(resetButton),
              static_cast<wxWindow*>(selectAllButton), static_cast<wxWindow*>(groupsNotice)})
            window->Enable(false);
    }

    if (registeredToMaster) {
        securityLevelChoice->Enable(true);
        personalizationRadio->Enable(true);
        // With "Keep personalization" a typed description would not be sent.
        wxCommandEvent none;
        OnPersonalizationOption(none);
    } else {
        // Going back to "Keep personalization" matters beyond the display: Apply looks at this
        // selection before it looks at the registration, so a leftover "Set personalization" would
        // have it validate fields the user can't reach.
        personalizationRadio->SetSelection(kKeepPersonalization);
        for (wxWindow* window : std::initializer_list<wxWindow*>{
                 personalizationRadio, securityLevelChoice, descriptionLabel, descriptionText, newPinLabel,
                 newPinText, verifyPinLabel, verifyPinText, lockNotice})
            window->Enable(false);
    }

    // Both texts are wrapped before the dialog is fitted, because the number of lines decides the
    // height. The level rows follow, as the choice may have been refilled above.
    RewrapText(targetText, targetPlain_, kTargetWidth);
    RewrapText(currentStatusText, statusPlain_, kTargetWidth);
    FitToShownRows(*this);
    wxCommandEvent none;
    OnSecurityLevel(none);
}

// Lists the Master's groups first, then those only the target holds, and checks the target's own.
// With Master groups A and B and a target holding B and C, the rows are A, B, C,
// originalMembership is false, true, true, and B and C are checked.
void wxModifyToken::FillGroupList(const std::vector<TokenGroup>& groups) {
    groupsCheckList->Clear();
    shownGroups = masterGroups;
    originalMembership.assign(masterGroups.size(), false);
    for (const TokenGroup& group : masterGroups) groupsCheckList->Append(GroupItemText(group));
    for (const TokenGroup& group : groups) {
        // This group was also taken out of masterGroups, so it gets no row and can't come from the
        // list into a request.
        if (group.id == kEveryoneGroupId) continue;
        const auto known = std::find_if(masterGroups.begin(), masterGroups.end(),
                                        [&](const TokenGroup& shown) { return shown.id == group.id; });
        size_t item;
        if (known != masterGroups.end()) {
            item = static_cast<size_t>(known - masterGroups.begin());
            originalMembership[item] = true;
        } else {
            // The size before push_back is the index the new row is about to get.
            item = shownGroups.size();
            groupsCheckList->Append(GroupItemText(group));
            shownGroups.push_back(group);
            originalMembership.push_back(true);
        }
        groupsCheckList->Check(static_cast<unsigned>(item), true);
    }
}

void wxModifyToken::OnPersonalizationOption(wxCommandEvent&) {
    EnablePersonalizationFields(personalizationRadio,
                                {descriptionLabel, descriptionText, newPinLabel, newPinText, verifyPinLabel,
                                 verifyPinText, lockNotice});
}

void wxModifyToken::OnSecurityLevel(wxCommandEvent&) {
    if (!UpdateSecurityLevelRows({securityLevelChoice, securityLevelLabel, groupsLine, maxOfflineUsesLabel,
                                  maxOfflineUsesSpin, disableOfflineLabel, disableOfflinePicker}))
        return;
    Layout();
    Refresh();
    FitToShownRows(*this);
}

void wxModifyToken::OnGroupToggled(wxCommandEvent& event) {
    CheckToggle(event.GetInt());
}

// A click on the name is toggled by code, and a check set by code sends no toggle event.
// CheckToggle is therefore called here, so that both ways of unchecking meet the same rule.
void wxModifyToken::OnGroupListClick(wxMouseEvent& event) {
    event.Skip();  // a click on the check box itself is the list's own to toggle
    const int item = ToggleItemByName(groupsCheckList, event.GetPosition());
    if (item != wxNOT_FOUND) CheckToggle(item);
}

// Runs after the row has changed, so an unchecked row is one the user has just cleared. A refusal
// puts the check back.
void wxModifyToken::CheckToggle(int item) {
    // The negative test comes first: wxNOT_FOUND is -1, which the cast to size_t would turn into a
    // huge number.
    if (item < 0 || static_cast<size_t>(item) >= shownGroups.size()) return;
    const auto index = static_cast<unsigned>(item);
    if (groupsCheckList->IsChecked(index)) return;  // checking a group is always allowed
    const GroupRemoval rule = GroupRemovalRule(shownGroups[index].id, originalMembership[index],
                                               registeredToMaster, targetInfo.storedId);
    if (rule == GroupRemoval::kAllowed) return;
    // Restored before the box opens, so the list behind it already shows the group as kept. Check
    // sends no event, so this does not come back here.
    groupsCheckList->Check(index, true);
    PollPause pause(*this);
    ShowMessageBox(GroupRemovalText(rule, targetTerm), L"Cannot Remove Group", wxOK | wxICON_EXCLAMATION,
                   this);
}

void wxModifyToken::OnSelectAll(wxCommandEvent&) {
    CheckAllItems(groupsCheckList);
}

// Rebuilds the rows from the targetInfo last read, without asking the token again; changes not yet
// applied are dropped.
void wxModifyToken::OnReset(wxCommandEvent&) {
    FillGroupList(TargetGroups(targetInfo));
}

void wxModifyToken::OnDifferentOperation(wxCommandEvent&) {
    EndOnce(kDifferentOperation);
}

void wxModifyToken::OnApply(wxCommandEvent&) {
    // Held through the target's PIN prompt and every box: a token swapped in
    // meanwhile is not selected, and a Master pulled out ends the dialog only
    // once no nested loop runs.
    PollPause pause(*this);
    // The work is in a function of its own so that its early returns all come back here and the
    // focus is set after each of them.
    Apply();
    FocusReadyControl();
}

// Checks the fields, reads the target again, gathers the choices, and sends the request only when
// nothing has refused. An unregistered target must also pass the feature check, be personalized
// and be unlocked with its own PIN and answer.
void wxModifyToken::Apply() {
    const int option = personalizationRadio->GetSelection();
    if (option == kSetPersonalization &&
        !ValidatePersonalizationFields({this, descriptionText, newPinText, verifyPinText}))
        return;
    // Optional so that it can be ended before a box or prompt opens and started again after it.
    std::optional<Busy> busy(std::in_place, *this);
    auto tell = [&](const std::wstring& caption, const std::wstring& text, long icon) {
        busy.reset();
        ShowMessageBox(text, caption, wxOK | icon, this);
    };
    Token& target = targetClient.token;
    // Read afresh rather than taken from targetInfo, because the token may have been pulled out
    // since. Groups are not asked for: the wanted ones come from the list.
    const TokenInfo info =
        TokenWork([&] { return target.GetInfo(kInfoDescription | kInfoFlash | kInfoManagement); });
    if (!info.valid) {
        tell(targetTerm + L" Not Found",
             L"The " + targetTerm + L" to be modified can no longer be found. Please verify that the same " +
                 targetTerm + L" is connected and try again.",
             wxICON_EXCLAMATION);
        return;
    }
    ModifyChoices choices;
    // Row and vector entry share the index, and the shorter of the two ends the loop.
    for (unsigned item = 0; item < groupsCheckList->GetCount() && item < shownGroups.size(); ++item) {
        if (groupsCheckList->IsChecked(item)) choices.groups.push_back(shownGroups[item]);
    }
    choices.registered = registeredToMaster;
    choices.level = SelectedSecurityLevel(securityLevelChoice);
    if (!registeredToMaster) {
        if (CheckFeatureEnabled(info, kFeatureModifyByOtherMaster, this, false) != 0) return;
        // Tested before the unlock, which asks for the PIN and answer that personalizing gives a
        // token.
        if (!info.personalized) {
            tell(L"Not Yet Personalized",
                 L"This " + targetTerm +
                     L" has not yet been personalized. You must personalize it or use its registered Master "
                     L"to continue. If this is a new " +
                     targetTerm +
                     L", you should register it to your Master first.\n\nClick the \"Different Operation\" "
                     L"button for options to clear or register this " +
                     targetTerm + L", or connect a different " + targetTerm + L".",
                 wxICON_EXCLAMATION);
            return;
        }
        busy.reset();
        if (targetClient.UnlockToken(kRightPin | kRightAnswer, kTokenKindAny, false) != 0) return;
        busy.emplace(*this);
    } else {
        // Only a registered target gets these choices. For another one they stay at their
        // defaults, with kKeepPersonalization, and just the groups and the level are filled in.
        choices.personalization = option;
        choices.currentLevel = info.securityLevel;
        choices.managementServer = TokenWork([&] { return masterToken->GetInfo(kInfoServer).server; });
        choices.pickedOfflineEnd = PickedSeconds(disableOfflinePicker);
        choices.maxOfflineUses = maxOfflineUsesSpin->GetValue();
        choices.flashSizeMb = info.flashTotal;
        choices.currentFlash = CurrentFlashLayout(info);
    }
    TokenOperationRequest request;
    FillModifyRequest(request, choices);
    if (registeredToMaster && option == kSetPersonalization) {
        request.description = WideToUtf8(descriptionText->GetValue().ToStdWstring());
        // The PIN is read only after the checks above have passed, so an Apply they stop has put
        // no copy of it in a request.
        request.pin = SecretText(*newPinText).Get();
    }

    const int result = TokenWork([&] { return masterToken->ApplyOperation(request, target); });
    // A failure skips this block, so the typed fields and checked groups remain for another try.
    if (result == kTokenOk) {
        // The PIN is on the token now: no copy stays in the fields.
        if (registeredToMaster && option == kSetPersonalization) {
            ClearSecretField(*newPinText);
            ClearSecretField(*verifyPinText);
        }
        // Forgotten and selected again: every field shows what the token now holds.
        TokenWork([&] { target.SelectById(TokenId{}); });
        RefreshTarget();
    }
    // Pulled out meanwhile, the Master has ended the dialog: no box over it.
    if (Ending()) return;
    const ResultMessage message = ModifyResultMessage(result, choices.level, targetTerm);
    tell(message.caption, message.text, IconOf(message.icon));
}

void wxModifyToken::OnUnlockFlash(wxCommandEvent&) {
    PollPause pause(*this);
    UnlockFlash();
}

// Sends a request in which only the final flash mode is set. A custom read-only startup disk
// brings up the question, where the first item gives mode 3 and another gives 5; for other layouts
// nothing is asked and mode 5 stands.
void wxModifyToken::UnlockFlash() {
    Token& target = targetClient.token;
    TokenOperationRequest request;
    request.finalFlashMode = kUnlockEncryptedDisk;
    if (FlashUnlockAsks(CurrentFlashLayout(TokenWork([&] { return target.GetInfo(kInfoFlash); })))) {
        wxChooseFlashUnlock question(this);
        // Cancelling leaves before anything is sent to the Master.
        if (question.ShowModal() != wxID_OK) return;
        if (question.partitionChoice->GetSelection() == 0) request.finalFlashMode = kUnlockStartupDisk;
    }
    std::optional<Busy> busy(std::in_place, *this);
    const int result = TokenWork([&] { return masterToken->ApplyOperation(request, target); });
    busy.reset();
    if (result == kTokenOk) {
        ShowMessageBox(
            L"The " + targetTerm +
                L" flash has been unlocked for writing and should be showing up in Windows Explorer.",
            L"Flash Unlocked", wxOK | wxICON_INFORMATION, this);
        return;
    }
    ShowMessageBox(L"The Master was unable to unlock the flash on this " + targetTerm +
                       L". If this problem persists, try using a different USB port or hub to connect the " +
                       targetTerm + L".",
                   L"Unable to Unlock Flash", wxOK | wxICON_EXCLAMATION, this);
}

}  // namespace Varnock
