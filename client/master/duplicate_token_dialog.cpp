/*
 * Copies a token's registration onto a blank token through the connected Master. The poll runs
 * RefreshTarget, which reads the connected tokens into tokenRecords and rebuilds both lists, and
 * UpdateSelection turns the selected items into sourceId and targetId. Apply works from these two
 * identifiers. It has a single handle, targetClient.token, which it points first at the source and
 * then at the target, so all source data must be in memory before the switch. Nothing is written
 * until both tokens have passed their checks.
 */
#include "client/master/duplicate_token_dialog.h"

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
#include "client/master/duplicate_rules.h"
#include "client/master/registration_status.h"
#include "client/master/token_setting_controls.h"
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

constexpr int kStatusWidth = 300;
constexpr int kChoiceWidth = 300;
// A source Master older than this gives its duplication data only to its PIN.
constexpr uint8_t kVersionOpenDuplication = 112;
// Searched for in the source item's text: an item that contains it does not count as a source
// already chosen.
constexpr wchar_t kNotPersonalizedMark[] = L"Not yet personalized";

void SetTermsLabel(wxStaticText* text) {
    text->SetLabel(ApplyTokenTermsW(text->GetLabel().ToStdWstring()));
}

// The layout gives the lists a fixed width, which cuts the identifier off a
// blank token's item: wider items widen the list.
void FitItems(wxChoice* choice) {
    // The minimum from the last call is taken back first, so a list that was widened for a long
    // item can become narrow again when that item is gone.
    choice->SetMinSize(wxSize(kChoiceWidth, -1));
    choice->InvalidateBestSize();
    choice->SetMinSize(wxSize(std::max(kChoiceWidth, choice->GetBestSize().GetWidth()), -1));
}

// Selects the item with `text`, or item 0 when it is no longer listed.
void SelectText(wxChoice* choice, const wxString& text) {
    // The match is case-sensitive and on the whole item text.
    const int item = choice->FindString(text, true);
    choice->SetSelection(item == wxNOT_FOUND ? 0 : item);
}

// A target that must be cleared before it can become a duplicate.
std::wstring ClearFirstText(const std::wstring& model, const std::wstring& why) {
    // The reason continues the sentence right after the model name, so callers pass it with a
    // leading blank and a closing full stop.
    return L"The duplicate target " + model + why +
           L" Before it can become a duplicate it must first be cleared.\n\nClick the \"Different "
           L"Operation\" button for the option to clear this " +
           model + L", or select a different " + model + L".";
}

}  // namespace

wxDuplicateToken::wxDuplicateToken(wxWindow* parent, Token& master)
    : DuplicateToken(parent, "Duplicate a USB token", wxDefaultSize), MasterDlg(*this, master) {
    applyButton->SetToolTip(ApplyTokenTermsW(applyButton->GetToolTipText().ToStdWstring()));
    SetTermsLabel(lockNotice);
    SetTermsLabel(groupsNote);
    SetTitle(ApplyTokenTermsW(GetTitle().ToStdWstring()));
    Layout();
    Fit();
    Centre(wxBOTH);
}

void wxDuplicateToken::OnInitDialog(wxInitDialogEvent& event) {
    event.Skip();
    SetDefaultOfflineEnd(disableOfflinePicker);
    for (wxChoice* choice : {sourceChoice, targetChoice}) {
        choice->Clear();
        choice->Append(kReadingTokensText);
        choice->SetSelection(0);
        FitItems(choice);
    }
    RewrapText(sourceStatusText, kReadingTokensText, kStatusWidth);
    RewrapText(targetStatusText, kReadingTokensText, kStatusWidth);
    // Stays disabled until RefreshTarget has filled the lists for the first time.
    applyButton->Enable(false);
    ShowLikelyLevels(securityLevelChoice);
    // OnSecurityLevel does not look at its event, so an empty one is enough to set the rows for
    // the levels shown before the first read.
    wxCommandEvent none;
    OnSecurityLevel(none);
    FitToShownRows(*this);
    StartTokenPoll([this] { RefreshTarget(); }, nullptr, sourceChoice);
}

void wxDuplicateToken::RefreshTarget() {
    BusyCursorScope busy;
    std::vector<TokenInfo> found;
    // The tokens are gathered in a local list first. If the Master is gone, the dialog ends with
    // its lists and records untouched.
    const bool masterIn = TokenWork([&] {
        if (!masterToken->GetInfo(kInfoBasic).valid) return false;
        Token& handle = targetClient.token;
        for (const TokenListEntry& entry :
             EnumerateTokens(isGrandMaster ? kTokenKindMaster : kTokenKindOrdinary)) {
            // A token pulled out between the listing and this call is skipped, as is one whose
            // data cannot be read.
            if (handle.SelectById(entry.id) != kTokenOk) continue;
            TokenInfo info = handle.GetInfo(kInfoBasic | kInfoDescription | kInfoManagement | kInfoServer);
            if (info.valid) found.push_back(std::move(info));
        }
        return true;
    });
    if (!masterIn) {
        EndOnce(kRepeatMasterOperation);
        return;
    }
    // Disabled while the first read ran.
    securityLevelChoice->Enable(true);
    // The choices are remembered by text, because clearing the lists loses the selection and the
    // positions can change from one poll to the next.
    wxString source = sourceChoice->GetStringSelection();
    const wxString target = targetChoice->GetStringSelection();
    sourceChoice->Clear();
    targetChoice->Clear();
    tokenRecords.clear();

    for (TokenInfo& info : found) {
        // The item text is built before the record is moved into tokenRecords below. Once source
        // holds a personalized token's item, the test fails for the tokens that follow, so the
        // first one wins.
        const wxString item = DuplicateItemText(info);
        // The first personalized token is proposed as the source, unless one
        // is chosen already. A placeholder (the layout's first item too) is
        // no choice.
        if (info.personalized &&
            (IsNullTokenId(ItemTokenId(source.ToStdWstring())) || source.Contains(kNotPersonalizedMark)))
            source = item;
        tokenRecords.push_back(std::move(info));
        targetChoice->Append(item);
        sourceChoice->Append(item);
    }
    if (sourceChoice->IsEmpty()) sourceChoice->Append(kNoSourcePlaceholder);
    // One token alone cannot be both source and target. With a single token A the target list is
    // the placeholder and then A, so the placeholder is there to be selected while A is the
    // source.
    if (targetChoice->GetCount() < 2) targetChoice->Insert(kNoTargetPlaceholder, 0);
    FitItems(sourceChoice);
    FitItems(targetChoice);
    SelectText(sourceChoice, source);
    // If the target is gone from the list, item 0 is selected. With A and B listed and A as source
    // and target, the loop below tries item 0, finds A again, and stops at item 1, B.
    SelectText(targetChoice, target);
    // The target proposed is the first item that is not the source.
    for (unsigned item = 0; targetChoice->GetStringSelection() == sourceChoice->GetStringSelection() &&
                            item < targetChoice->GetCount();
         ++item)
        targetChoice->SetSelection(static_cast<int>(item));
    // Called by hand, since setting a selection from code sends no event. It is needed even when
    // the selection is the same, because the records behind it are new.
    UpdateSelection(sourceChoice->GetStringSelection(), true);
    UpdateSelection(targetChoice->GetStringSelection(), false);
    // Enabled even when a placeholder is selected; Apply then reports the missing token.
    applyButton->Enable(true);
}

void wxDuplicateToken::OnSourceSelected(wxCommandEvent&) {
    UpdateSelection(sourceChoice->GetStringSelection(), true);
}

void wxDuplicateToken::OnTargetSelected(wxCommandEvent&) {
    UpdateSelection(targetChoice->GetStringSelection(), false);
}

void wxDuplicateToken::UpdateSelection(const wxString& text, bool isSource) {
    std::wstring status = L"none";
    const TokenId id = ItemTokenId(text.ToStdWstring());
    const TokenInfo* record = nullptr;
    // Looked up by applet identifier, not by list position: a placeholder in the target list
    // shifts its items against tokenRecords.
    for (const TokenInfo& info : tokenRecords) {
        if (info.appletId == id) {
            record = &info;
            break;
        }
    }
    if (record) status = RegistrationStatusText(*record);
    if (isSource) {
        sourceId = id;
        sourceStatusText->SetLabelText(status);
    } else {
        targetId = id;
        // The levels on offer follow the target's model, version and disabled features, since the
        // target is the token that receives the level. The source has no influence on them.
        if (record)
            securityLevelChoice->Show(
                FillSecurityLevelChoice(securityLevelChoice, record->model, record->version,
                                        static_cast<uint32_t>(record->DisabledFeatures())));
        else
            securityLevelChoice->Hide();
        targetStatusText->SetLabelText(status);
        wxCommandEvent none;
        // The offline rows depend on the level list, which has just been filled or hidden, so they
        // are brought into line here.
        OnSecurityLevel(none);
    }
    RewrapText(sourceStatusText, sourceStatusText->GetLabelText(), kStatusWidth);
    RewrapText(targetStatusText, targetStatusText->GetLabelText(), kStatusWidth);
    FitToShownRows(*this);
}

void wxDuplicateToken::OnPersonalizationOption(wxCommandEvent&) {
    EnablePersonalizationFields(personalizationRadio,
                                {descriptionLabel, descriptionText, newPinLabel, newPinText, verifyPinLabel,
                                 verifyPinText, lockNotice});
}

void wxDuplicateToken::OnSecurityLevel(wxCommandEvent&) {
    // A target without a level row (a placeholder, a model without levels)
    // has no offline limits either.
    if (!UpdateSecurityLevelRows({securityLevelChoice, securityLevelLabel, noteLine, maxOfflineUsesLabel,
                                  maxOfflineUsesSpin, disableOfflineLabel, disableOfflinePicker, true}))
        return;
    // Skipped when there are no level rows. The dialog is still fitted then, because OnInitDialog
    // and UpdateSelection both do so after their call.
    Layout();
    Refresh();
    FitToShownRows(*this);
}

void wxDuplicateToken::OnDifferentOperation(wxCommandEvent&) {
    EndOnce(kDifferentOperation);
}

void wxDuplicateToken::OnApply(wxCommandEvent&) {
    // Held through the source Master's PIN prompt and every box: the lists
    // are not rebuilt (which points the token handle elsewhere) while Apply
    // works, and a Master pulled out ends the dialog only once no nested
    // loop runs.
    PollPause pause(*this);
    Apply();
    FocusReadyControl();
}

void wxDuplicateToken::Apply() {
    // Selection 1 means that the duplicate gets a description and a PIN of its own. The fields are
    // checked before any token is touched; otherwise their contents are ignored.
    const bool lock = personalizationRadio->GetSelection() == 1;
    if (lock && !ValidatePersonalizationFields({this, descriptionText, newPinText, verifyPinText})) return;
    std::optional<Busy> busy(std::in_place, *this);
    // Lifts the busy state and does not restore it, so a caller has to be finished with its token
    // work. Each use but the last is followed by a return.
    auto tell = [&](const std::wstring& caption, const std::wstring& text, long icon = wxICON_EXCLAMATION) {
        busy.reset();
        ShowMessageBox(text, caption, wxOK | icon, this);
    };
    // Two placeholders name no token at all: that is a token not found, not
    // the same token chosen twice.
    if (!IsNullTokenId(sourceId) && sourceId == targetId) {
        tell(
            L"Invalid Token Selection",
            L"The duplicate source and target tokens cannot be the same. Please choose a different source or "
            L"target.");
        return;
    }
    Token& handle = targetClient.token;
    // A placeholder names no token: the handle is not pointed at nothing.
    if (IsNullTokenId(sourceId) || TokenWork([&] { return handle.SelectById(sourceId); }) != kTokenOk) {
        tell(
            L"Token Not Found",
            L"The token to be duplicated cannot be found. Please verify that this token is connected and try "
            L"again.");
        return;
    }
    // Asks about the token the handle points at, so it has to come after the source has been
    // selected.
    if (TokenWork([&] { return masterToken->GetRegistrationStatus(handle); }) != kTokenOk) {
        tell(L"Missing Registered Master",
             L"The duplication source token is not registered to the connected Master. You must connect the "
             L"registered Master, or GrandMaster, in order to duplicate a token.");
        return;
    }
    // Shared by both reads of the source, so the one made after the PIN prompt fetches the same
    // parts as the first.
    constexpr uint32_t kSourceFlags =
        kInfoDescription | kInfoManagement | kInfoKeyBlobs | kInfoGroups | kInfoServer;
    TokenInfo info = TokenWork([&] { return handle.GetInfo(kSourceFlags); });
    const std::wstring model = Utf8ToWide(info.model);
    // A Master with version 111 takes this path and one with 112 does not. Ordinary tokens skip it
    // whatever their version.
    if (info.kind == kTokenKindMaster && info.version < kVersionOpenDuplication) {
        if (!info.personalized) {
            tell(model + L" Not Personalized", L"The duplication source " + model +
                                                   L" is not personalized. Please personalize this " + model +
                                                   L" and then try again.");
            return;
        }
        // The busy state is lifted while the user enters the PIN. If the unlocking does not
        // succeed, Apply ends without a message of its own.
        busy.reset();
        if (targetClient.UnlockToken(kRightPin, kTokenKindAny, false) != 0) return;
        busy.emplace(*this);
        // The session object lives just for this read. The new record replaces the first one
        // completely, including its valid flag, which is checked next.
        info = TokenWork([&] {
            TokenSession session(handle, kRightPin);
            return handle.GetInfo(kSourceFlags);
        });
    }
    // A source read only in part (pulled, or a reply lost) gives no sound
    // blobs to copy: it counts as not found, before anything is written.
    if (!info.valid) {
        tell(L"Token Not Found",
             L"The token to be duplicated cannot be found. Please verify that this token is connected and try "
             L"again.");
        return;
    }
    // Tested only after the possible second read, because an older Master gives its duplication
    // data only then.
    if (info.registrationBlobs.empty()) {
        tell(L"Duplication Failed",
             L"The information necessary to duplicate this " + model +
                 L" is not available. This may be due to old hardware.",
             wxICON_ERROR);
        return;
    }
    // From here on the handle points at the target, and the source is known only through info.
    if (IsNullTokenId(targetId) || TokenWork([&] { return handle.SelectById(targetId); }) != kTokenOk) {
        tell(L"Token Not Found",
             L"The duplication target token can not be found. Please verify that this token is connected and "
             L"try again.");
        return;
    }
    const TokenInfo target = TokenWork([&] { return handle.GetInfo(kInfoDescription | kInfoPiv); });
    const std::wstring targetModel = Utf8ToWide(target.model);
    // A target in use is refused rather than cleared: this dialog erases nothing, and the user is
    // sent to the clear operation instead.
    if (target.personalized) {
        tell(L"Already Personalized", ClearFirstText(targetModel, L" has already been personalized."));
        return;
    }
    if (target.HoldsPivData()) {
        tell(L"Already Provisioned", ClearFirstText(targetModel, L" has PIV smart card information on it."));
        return;
    }

    DuplicateChoices choices;
    choices.level = SelectedSecurityLevel(securityLevelChoice);
    choices.pickedOfflineEnd = PickedSeconds(disableOfflinePicker);
    choices.maxOfflineUses = maxOfflineUsesSpin->GetValue();
    choices.lock = lock;
    TokenOperationRequest request;
    // Moves the key blobs and groups out of info, so they must not be read from it afterwards. The
    // offline limits are built with the source's server value.
    FillDuplicateRequest(request, info, choices);
    if (lock) {
        request.description = WideToUtf8(descriptionText->GetValue().ToStdWstring());
        // The PIN enters the request only after all checks on source and target have passed.
        request.pin = SecretText(*newPinText).Get();
    }
    // The Master performs the operation and the handle names the token written to, which is the
    // target since the last selection.
    if (TokenWork([&] { return masterToken->ApplyOperation(request, handle); }) != kTokenOk) {
        tell(L"Duplication Failed",
             L"There was an error during duplication. If this problem persists, try using a different USB "
             L"port "
             L"or hub to connect the " +
                 targetModel + L".");
        return;
    }
    tell(L"Duplication Complete", L"The duplicate " + targetModel + L" was successfully created.",
         wxICON_INFORMATION);
    // The poll is still held, so the lists are rebuilt here to show the target in its new state.
    RefreshTarget();
}

}  // namespace Varnock
