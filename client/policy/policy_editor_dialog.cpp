/*
 * Fills a policy form from the arguments or from the server, then turns what the controls show
 * into a stored policy and a link to it. The OK and link buttons go through a queued command into
 * SavePolicy, which checks a snapshot of the form, copies it into the policy member and sends a
 * trimmed copy from a worker thread. Three flags steer this: modified decides whether a save does
 * anything, saved decides the code the dialog ends with, and an empty policyId means the server is
 * asked for a new policy. For such a new policy SettleNewPolicy must run before the save, since it
 * may find that an earlier attempt already made it.
 */
#include "client/policy/policy_editor_dialog.h"

#include <wx/datetime.h>

#include <ctime>

#include "client/busy_cursor.h"
#include "client/master/lock_personalize_dialog.h"
#include "client/master/master_dialog.h"
#include "client/policy/policy_link.h"
#include "client/policy/policy_rules.h"
#include "client/master/security_levels.h"
#include "client/master/token_setting_controls.h"
#include "client/token_ui.h"
#include "dialogs/dlgkit/worker.h"
#include "dialogs/message_box/message_box.h"
#include "platform/secure_memory.h"
#include "token/text.h"
#include "token/handle/token_handle.h"
#include "vault/items/item_ids.h"
#include "vault/status.h"
#include "vault/session/token_vault_access.h"

namespace Varnock {
namespace {

// The row number is used as the purpose value: SelectPurpose passes the kPurpose constants
// straight to SetSelection, and the selection is read back as the purpose. The order here must
// therefore match those constants.
const wchar_t* const kPurposeItems[] = {
    L"Register new USB tokens",
    L"Distribute Groups to USB tokens",
    L"Duplicate a registered USB token",
};
const wchar_t* const kPersonalizationItems[] = {
    L"Let user personalize remote token later",
    L"Lock token personalization right now",
};
// The index of the second personalization row; row 0 is the "later" choice that a new policy
// starts with.
constexpr int kLockNow = 1;
// The same server again after a save's lost answer.
constexpr int kReconnectTimeoutMs = 10000;

void SetTermsLabel(wxStaticText* text) {
    text->SetLabel(ApplyTokenTermsW(text->GetLabel().ToStdWstring()));
}

std::string FieldUtf8(const wxTextCtrl* field) {
    return WideToUtf8(field->GetValue().ToStdWstring());
}

// A picker without a valid date gives INT64_MIN, a value below the current time that SavePolicy
// puts beside it in the form.
int64_t PickedMilliseconds(const wxDatePickerCtrl* picker) {
    const wxDateTime value = picker->GetValue();
    return value.IsValid() ? static_cast<int64_t>(value.GetValue().GetValue()) : INT64_MIN;
}

}  // namespace

// Sets up the controls first, since the group rows and masterGroups must exist before any group
// can be checked. The purpose then follows from the arguments: duplicate wins, otherwise a given
// identifier means distributing that group, and an empty one means registering tokens.
wxPoProperties::wxPoProperties(wxWindow* parent, TokenClient* client, const std::string& host, int port,
                               const std::string& idText, const std::string& name, bool duplicate)
    : PolicyProperties(parent, "Remote Management Policy") {
    isNew = 1;
    SetUpControls(client, host, port);
    passPhraseText->SetFocus();
    policyNameText->ChangeValue(Utf8ToWide(name));
    if (duplicate) {
        SelectPurpose(kPurposeDuplicate);
        duplicateIdText->ChangeValue(Utf8ToWide(idText));
        std::vector<VaultItem> items;
        TokenVaultAccess access(tokenClient->token);
        loadStatus = tokenClient->vaultClient.ListItems(access, items, idText, 1, nullptr);
        if (loadStatus != 0) return;
        for (const VaultItem& item : items) {
            // The token's items can be of other types; just its groups are carried over, and a
            // group the Master cannot distribute has no row and is skipped.
            if (item.item_type != kItemTokenGroup) continue;
            const int at = FindGroup(masterGroups, ParseTokenId(item.id_text));
            // An index into masterGroups is also the row in the check list, because SetUpControls
            // fills the list from that vector in order.
            if (at >= 0) groupsCheckList->Check(static_cast<unsigned>(at));
        }
    } else if (!idText.empty()) {
        SelectPurpose(kPurposeDistributeGroups);
        const int at = FindGroup(masterGroups, ParseTokenId(idText));
        if (at >= 0) {
            groupsCheckList->Check(static_cast<unsigned>(at));
        } else {
            // The identifier is none of the Master's groups, so the name given with it is dropped
            // and the user is put in the field to type one.
            policyNameText->ChangeValue(wxEmptyString);
            policyNameText->SetFocus();
        }
    } else {
        SelectPurpose(kPurposeRegister);
    }
    Centre(wxBOTH);
    EndInnermostBusyCursor();
}

wxPoProperties::wxPoProperties(wxWindow* parent, TokenClient* client, const std::string& host, int port,
                               const std::string& policyIdText)
    : PolicyProperties(parent, "Remote Management Policy") {
    isNew = 0;
    SetUpControls(client, host, port);
    std::string name;
    {
        // The inner block gives the token access back as soon as the policy is read, before the
        // controls are filled.
        TokenVaultAccess access(tokenClient->token);
        loadStatus = tokenClient->vaultClient.GetPolicy(access, policyIdText, name, policy);
    }
    if (loadStatus != 0) return;
    policyId = policyIdText;
    policyNameText->ChangeValue(Utf8ToWide(name));
    // The stored request has no field for the row itself; the presence of lock data decides it.
    personalizationChoice->SetSelection(policy.request.lockGiven ? kLockNow : 0);
    const int purpose = PurposeForOperationType(policy.request.type);
    if (purpose < 0) {
        // The request's type has no row in the purpose list. The load counts as failed, and the
        // caller, which looks at loadStatus before showing the editor, reports it.
        loadStatus = kErrorNotSupported;
    } else {
        SelectPurpose(purpose);
        if (purpose == kPurposeDuplicate)
            duplicateIdText->ChangeValue(Utf8ToWide(FormatTokenId(policy.request.sourceId)));
    }
    passPhraseText->ChangeValue(Utf8ToWide(policy.pass_phrase));
    maxUsesSpin->SetValue(policy.max_uses);
    // The policy keeps this time in whole seconds, while the picker's own value is in
    // milliseconds; SavePolicy divides by 1000 on the way back.
    usableUntilPicker->SetValue(wxDateTime(static_cast<time_t>(policy.usable_until)));
    for (size_t i = 0; i < masterGroups.size(); ++i) {
        // Goes through the Master's groups rather than the policy's, so a group in the policy that
        // the Master no longer offers gets no check mark, and a later save leaves it out.
        if (FindGroup(policy.request.groups, masterGroups[i].id) >= 0)
            groupsCheckList->Check(static_cast<unsigned>(i));
    }
    Centre(wxBOTH);
    // Must come after the controls are filled, because SetUpControls set the flag to 1. With it at
    // 0, pressing OK without an edit sends nothing and ends with the Cancel code.
    modified = 0;
    EndInnermostBusyCursor();
}

void wxPoProperties::SetUpControls(TokenClient* client, const std::string& host, int port) {
    tokenClient = client;
    serverHost = host;
    serverPort = port;
    loadStatus = 0;
    // A new policy counts as modified from the start, so that OK saves it even when the user
    // accepts the defaults untouched.
    modified = 1;
    SetTermsLabel(duplicateIdHint);
    SetTermsLabel(groupsNotice);
    for (const wchar_t* item : kPurposeItems) purposeChoice->Append(ApplyTokenTermsW(item));
    purposeChoice->SetSelection(kPurposeDistributeGroups);
    for (const wchar_t* item : kPersonalizationItems) personalizationChoice->Append(ApplyTokenTermsW(item));
    personalizationChoice->SetSelection(0);
    // Escape is the Cancel button, which carries no stock identifier; the
    // close box keeps ending the editor with the toolkit's Cancel code.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // Other keys, and Escape while Cancel is disabled, are skipped so that the toolkit handles
        // them in its usual way.
        if (event.GetKeyCode() != WXK_ESCAPE || !cancelButton->IsEnabled()) {
            event.Skip();
            return;
        }
        wxCommandEvent click(wxEVT_BUTTON, cancelButton->GetId());
        click.SetEventObject(cancelButton);
        cancelButton->ProcessWindowEvent(click);
    });
    // These three receive the commands that Deferred queues. The handlers are the same ones the
    // buttons call, so each runs twice per click: once to queue and once to act.
    Bind(wxEVT_MENU, &wxPoProperties::OnOK, this, kCommandOK);
    Bind(wxEVT_MENU, &wxPoProperties::OnSendPolicyEmail, this, kCommandSendEmail);
    Bind(wxEVT_MENU, &wxPoProperties::OnCopyPolicyLink, this, kCommandCopyLink);
    usableUntilPicker->SetValue(wxDateTime(DefaultUsableUntil(std::time(nullptr))));
    maxUsesSpin->SetValue(1);
    ShowPurposeRows(true, false);
    Centre(wxBOTH);

    // The Master's free identifiers have no name and are no group yet.
    masterGroups = DistributableGroups(tokenClient->token.GetInfo(kInfoGroups).namedGroups);
    // wx's check list shows its items' texts literally: names stay as they are.
    for (const TokenGroup& group : masterGroups) groupsCheckList->Append(Utf8ToWide(group.name));
}

// Shows or hides the two groups of rows and then fits the dialog to what is left. The settings
// button follows the personalization rows for visibility, but is enabled just while "lock now" is
// selected, so callers must change that choice before calling this.
void wxPoProperties::ShowPurposeRows(bool personalization, bool duplicate) {
    for (wxWindow* window :
         {static_cast<wxWindow*>(personalizationLabel), static_cast<wxWindow*>(personalizationChoice),
          static_cast<wxWindow*>(settingsButton)})
        window->Show(personalization);
    for (wxWindow* window :
         {static_cast<wxWindow*>(duplicateIdLabel), static_cast<wxWindow*>(duplicateIdText),
          static_cast<wxWindow*>(duplicateIdHint)})
        window->Show(duplicate);
    settingsButton->Enable(personalizationChoice->GetSelection() == kLockNow);
    Layout();
    Refresh();
    FitToShownRows(*this);
}

// Setting the selection in code raises no choice event, so OnPurposeSelected does not run and the
// rows have to be updated here. For the same reason modified stays as it was.
void wxPoProperties::SelectPurpose(int purpose) {
    purposeChoice->SetSelection(purpose);
    ShowPurposeRows(PurposeShowsPersonalization(purpose), PurposeShowsDuplicateId(purpose));
}

void wxPoProperties::OnFieldText(wxCommandEvent& event) {
    modified = 1;
    event.Skip();
}

void wxPoProperties::OnMaxUsesSpin(wxSpinEvent& event) {
    modified = 1;
    event.Skip();
}

void wxPoProperties::OnUsableUntilChanged(wxDateEvent& event) {
    modified = 1;
    event.Skip();
}

void wxPoProperties::OnGroupToggled(wxCommandEvent&) {
    modified = 1;
}

void wxPoProperties::OnGroupListClick(wxMouseEvent& event) {
    event.Skip();
    // A click that hits no item name leaves the check marks alone and must not make the policy
    // count as changed.
    if (ToggleItemByName(groupsCheckList, event.GetPosition()) != wxNOT_FOUND) modified = 1;
}

void wxPoProperties::OnPurposeSelected(wxCommandEvent&) {
    modified = 1;
    const int purpose = purposeChoice->GetSelection();
    // Distribution never personalizes: the choice goes back to "later" (the
    // lock data stays in the request; a save leaves it out).
    if (purpose == kPurposeDistributeGroups) personalizationChoice->SetSelection(0);
    // Comes after the reset above, because ShowPurposeRows reads the personalization choice to
    // enable the settings button. A negative selection means no row is chosen, and the shown rows
    // then stay.
    if (purpose >= 0) ShowPurposeRows(PurposeShowsPersonalization(purpose), PurposeShowsDuplicateId(purpose));
}

void wxPoProperties::OnPersonalizationSelected(wxCommandEvent&) {
    modified = 1;
    const bool lock = personalizationChoice->GetSelection() == kLockNow;
    settingsButton->Enable(lock);
    // Going back to "later" by hand withdraws the lock data, unlike a change of purpose, which
    // keeps the mark. Choosing "lock now" again then reaches the form check with lockGiven false
    // until the settings dialog has supplied the data.
    if (!lock) policy.request.lockGiven = 0;
}

void wxPoProperties::OnSettings(wxCommandEvent&) {
    // The dialog works on the policy member through the pointer, so the lock data it gathers is
    // already in place when SavePolicy reads it.
    wxLockPersonalize dialog(this, &policy);
    if (dialog.ShowModal() == wxID_OK) modified = 1;
}

// A hidden row counts as not chosen even if its selection still says "lock now", so what the user
// cannot see does not lock a token.
bool wxPoProperties::LockRowChosen() const {
    return personalizationChoice->IsShown() && personalizationChoice->GetSelection() == kLockNow;
}

void wxPoProperties::Refuse(const std::wstring& caption, const std::wstring& text, wxWindow* focus) {
    // The busy cursor ends before the box opens, and the focus moves after it closes, so that the
    // user lands in the field that needs correcting. A null focus leaves it where it was.
    EndInnermostBusyCursor();
    ShowMessageBox(text, caption, wxOK | wxICON_EXCLAMATION, this);
    if (focus != nullptr) focus->SetFocus();
}

// Checks, stores and sends the form. The fields are copied into the policy after the check has
// passed, so a refused form leaves them unchanged there. Every failing path returns with modified
// still set, which lets the next press of a button try again.
int wxPoProperties::SavePolicy() {
    // Nothing to send is a success: the link buttons can hand out the link of an untouched stored
    // policy without a trip to the server.
    if (!modified) return 0;
    PolicyForm form;
    form.name = policyNameText->GetValue().ToStdWstring();
    form.usableUntilMs = PickedMilliseconds(usableUntilPicker);
    form.nowMs = static_cast<int64_t>(wxDateTime::UNow().GetValue().GetValue());
    form.maxUsesText = maxUsesSpin->GetTextValue().ToStdWstring();
    form.lockChosen = personalizationChoice->GetSelection() == kLockNow;
    form.lockGiven = policy.request.lockGiven != 0;
    form.purpose = purposeChoice->GetSelection();
    form.duplicateIdUtf8 = FieldUtf8(duplicateIdText);
    std::vector<bool> checked(masterGroups.size());
    for (size_t i = 0; i < checked.size(); ++i)
        checked[i] = groupsCheckList->IsChecked(static_cast<unsigned>(i));
    form.checkedGroups = CheckedPolicyGroups(masterGroups, checked).size();

    const PolicyRefusal refusal = CheckPolicyForm(form);
    if (!refusal.ok) {
        // A refusal without a text ends the save without a message box.
        if (refusal.text.empty()) return -1;
        wxWindow* focus = nullptr;
        switch (refusal.focus) {
            case PolicyField::kName:
                focus = policyNameText;
                break;
            case PolicyField::kUsableUntil:
                focus = usableUntilPicker;
                break;
            case PolicyField::kMaxUses:
                focus = maxUsesSpin;
                break;
            case PolicyField::kDuplicateId:
                focus = duplicateIdText;
                break;
            case PolicyField::kGroups:
                focus = groupsCheckList;
                break;
            default:
                break;
        }
        Refuse(refusal.caption, refusal.text, focus);
        // Lock data has no field to focus, so its own dialog opens instead. The save is still
        // refused afterwards; with the data filled in, the user presses the button again.
        if (refusal.focus == PolicyField::kLockData) {
            wxLockPersonalize dialog(this, &policy);
            if (dialog.ShowModal() == wxID_OK) modified = 1;
        }
        return -1;
    }

    policy.name = FieldUtf8(policyNameText);
    // The old pass phrase is wiped before the new one is assigned, since assignment alone could
    // leave the old characters behind in memory.
    Platform::WipeSecret(policy.pass_phrase);
    policy.pass_phrase = FieldUtf8(passPhraseText);
    // What the field shows (checked above), whether or not the control
    // has taken it as its value yet.
    ParsePolicyUses(form.maxUsesText, policy.max_uses);
    const wxDateTime picked = usableUntilPicker->GetValue();
    // Milliseconds become whole seconds, rounded down: 1700000000999 gives 1700000000. An invalid
    // date is passed as false with 0, so its value is not read.
    policy.usable_until = static_cast<uint64_t>(
        PolicyUsableUntil(picked.IsValid(), picked.IsValid() ? picked.GetValue().GetValue() / 1000 : 0));
    TokenOperationRequest& request = policy.request;
    request.type = OperationTypeForPurpose(form.purpose);
    // The source identifier is written for a duplication alone; for other purposes the request
    // keeps the one it had.
    if (request.type == kOperationDuplicate) request.sourceId = ParseTokenId(form.duplicateIdUtf8);
    request.groups = CheckedPolicyGroups(masterGroups, checked);

    Token& master = tokenClient->token;
    // When the Master's disabled features carry this flag, the policy also brings a security level
    // and the Master's own management server to the tokens. Otherwise these request fields stay as
    // they were loaded.
    if (static_cast<uint32_t>(master.GetInfo(0).DisabledFeatures()) & kFeatureNoPinOnlyLevel) {
        request.settingsGiven = 1;
        request.securityLevel = kLevelPinOnline;
        request.managementServer = master.GetInfo(kInfoServer).server;
    }

    // Lock data is kept in the editor while its row is hidden or says
    // "later", but a saved policy without that choice must not lock the
    // tokens it reaches.
    ManagementPolicy stored = policy;
    if (!LockRowChosen()) {
        // Just the copy is stripped. The policy member keeps the description and PIN, so showing
        // the row again does not make the user enter them anew.
        stored.request.lockGiven = 0;
        stored.request.description.clear();
        Platform::WipeSecret(stored.request.pin);
    }
    // May fill policyId with the policy an earlier save made, so the item below must take its
    // identifier after this step. Taken before, it would be empty and the save would make a second
    // policy.
    if (policyId.empty()) {
        if (int rc = SettleNewPolicy(); rc != 0) {
            tokenClient->ReportError("write policy changes", rc);
            return -1;
        }
    }
    VaultItem item;
    item.item_type = kItemPolicy;
    item.id_text = policyId;
    item.name = policy.name;
    // On the worker too: the windows keep painting while the server saves.
    int rc = ServerWork([this, &master, &item, &stored] {
        TokenVaultAccess access(master);
        return tokenClient->vaultClient.SaveItem(access, item, &stored, nullptr);
    });
    // This concerns new policies alone. With an identifier, repeating the save addresses the same
    // item again, so a lost answer there needs no settling and is reported like other failures.
    if (rc != 0 && item.id_text.empty() && IsAnswerLost(rc)) {
        unsettledSave_ = true;
        // Keeps the name that was sent, since the user can edit the field before trying again.
        unsettledName_ = policy.name;
        ShowMessageBox(
            "The server's answer to the save was lost: the policy may have been saved. Saving again looks "
            "for it on the server first and does not make a second one.",
            "Policy May Be Saved", wxOK | wxICON_EXCLAMATION, this);
        return -1;
    }
    if (rc == kErrorInvalidParameter) rc = kErrorNotSupported;
    if (rc == kErrorFileNotFound && request.type == kOperationDuplicate) {
        Refuse(L"Insufficient Data",
               L"The server does not have the necessary data that is required to duplicate the specified ID. "
               L"Please select a different ID in order to continue.",
               duplicateIdText);
        return -1;
    }
    if (tokenClient->ReportError("write policy changes", rc) != 0) return -1;
    // For a new policy this is the identifier SaveItem put into the item. From here on further
    // saves change that policy, and the link can be built.
    policyId = item.id_text;
    modified = 0;
    // Is not cleared again: a later Cancel must still tell the caller that the server's policies
    // have changed.
    saved = 1;
    return 0;
}

// The work may capture the caller's locals by reference, as the ones here do, because this returns
// with the work's result and so not before it is finished.
int wxPoProperties::ServerWork(std::function<int()> work) {
    BusyCursorScope busy;
    return Dlgkit::RunWhileBusy(std::move(work), this);
}

int wxPoProperties::ReconnectOnWorker() {
    VaultClient& vault = tokenClient->vaultClient;
    Token& master = tokenClient->token;
    if (int rc = vault.Connect(serverHost, serverPort, kReconnectTimeoutMs); rc != 0) return rc;
    // Without an applet identifier there is no token to sign in with, so the cached credentials
    // are used. Otherwise the access object supplies the login peer and is held until the login
    // returns.
    if (IsNullTokenId(master.GetInfo(0).appletId)) return vault.LoginWithCachedCredentials();
    TokenVaultAccess access(master);
    return vault.LoginWithToken(*access.LoginPeer(), nullptr, "");
}

// Before a first save it records which policies exist; after a lost answer it compares against
// that record. With A and B recorded and a lost save named "Sales", a new item C of that name is
// taken over, while a list of A and B alone means the save never arrived. A policy named "Sales"
// that was already A is not mistaken for it.
int wxPoProperties::SettleNewPolicy() {
    VaultClient& vault = tokenClient->vaultClient;
    if (unsettledSave_ && !vault.GetSessionInfo().connected) {
        // The lost answer took the connection with it. The Master as the
        // token client holds it signs in again on the worker; only where
        // that is not enough does the sign-in with its windows run.
        int rc = ServerWork([this] { return ReconnectOnWorker(); });
        if (rc != 0) {
            // This sign-in can open windows, so it runs here on the dialog's own thread and not
            // inside ServerWork.
            VaultLink link;
            link.kind = kVaultLinkToken;
            link.host = serverHost;
            link.port = serverPort;
            link.hardware_session = 1;
            rc = tokenClient->ProcessVaultLink(link);
            if (rc != 0) return rc;
        }
    }
    // The windows keep painting while the server lists.
    std::vector<VaultItem> items;
    const int rc = ServerWork([this, &items] {
        TokenVaultAccess access(tokenClient->token);
        return tokenClient->vaultClient.ListItems(access, items, "", 0, nullptr);
    });
    if (!unsettledSave_) {
        // Without the list the save goes ahead as ever; only a lost answer
        // to it would then be harder to settle.
        policiesBefore_.clear();
        // A failed listing is remembered rather than returned, so that an empty record is not
        // later read as proof that the server had no policies.
        beforeKnown_ = rc == 0;
        for (const VaultItem& listed : items)
            if (listed.item_type == kItemPolicy) policiesBefore_.insert(listed.id_text);
        return 0;
    }
    // After a lost save the list is required: going on without it could make a second policy.
    if (rc != 0) return rc;
    const VaultItem* made = nullptr;
    for (const VaultItem& listed : items) {
        // Compares with the name that was sent, not the one in the field now. If the user has
        // renamed the policy since, the save that follows gives the found one its new name.
        if (listed.item_type == kItemPolicy && listed.name == unsettledName_ &&
            policiesBefore_.count(listed.id_text) == 0) {
            made = &listed;
            break;
        }
    }
    if (made == nullptr) {
        unsettledSave_ = false;  // the lost save never took: this one makes the policy
        return 0;
    }
    if (!beforeKnown_) {
        // A policy of that name may be older than this editor: never taken
        // over on a guess.
        ShowMessageBox(wxString(Utf8ToWide(
                           "A policy named \"" + unsettledName_ +
                           "\" is on the server. It may be the one the lost save made: to change it, open it "
                           "from the file list.")),
                       "Policy May Be Saved", wxOK | wxICON_EXCLAMATION, this);
        // The unsettled mark stays set, so another press of the button looks on the server again
        // instead of saving blindly.
        return kCancelledByUser;
    }
    policyId = made->id_text;
    // The server already holds this policy, so the editor has to end with the OK code even if the
    // change that follows fails.
    saved = 1;
    unsettledSave_ = false;
    return 0;
}

// Returns false when the event is the queued command itself, and the caller then acts. For the
// button's click it queues that command and returns true, so the action runs after the focus
// change has been handled.
bool wxPoProperties::Deferred(wxCommandEvent& event, int command) {
    if (event.GetEventType() == wxEVT_MENU && event.GetId() == command) return false;
    policyNameText->SetFocus();
    wxCommandEvent* posted = new wxCommandEvent(wxEVT_MENU, command);
    posted->SetEventObject(this);
    // The queue takes ownership of the event and deletes it, which is why it is created with new.
    GetEventHandler()->QueueEvent(posted);
    return true;
}

void wxPoProperties::EndEditor(int code) {
    if (IsModal()) EndModal(code);
}

void wxPoProperties::OnOK(wxCommandEvent& event) {
    if (Deferred(event, kCommandOK)) return;
    // Read before SavePolicy, which changes both flags. A new policy has modified 1 and saved 0,
    // giving true; after a link button has saved it, the values are 0 and 1, and OK ends without
    // the notice.
    const bool firstSave = modified && !saved;
    if (SavePolicy() != 0) return;
    if (firstSave && isNew)
        ShowMessageBox(
            "The new management policy has been saved and will be added to your file list. To distribute "
            "this "
            "policy, send a link to applicable users. Each user must run the link you send them while you "
            "have "
            "a remote management session open. To start a remote management session now, click on the remote "
            "management toolbar icon.",
            "New Policy Created", wxOK | wxICON_INFORMATION, this);
    EndEditor(saved ? wxID_OK : wxID_CANCEL);
}

void wxPoProperties::OnCancel(wxCommandEvent&) {
    // A link button may have saved the policy earlier, so Cancel drops just the edits made since
    // and still reports that save.
    EndEditor(saved ? wxID_OK : wxID_CANCEL);
}

void wxPoProperties::OnSendPolicyEmail(wxCommandEvent& event) {
    if (Deferred(event, kCommandSendEmail)) return;
    HandOutLink(true);
}

void wxPoProperties::OnCopyPolicyLink(wxCommandEvent& event) {
    if (Deferred(event, kCommandCopyLink)) return;
    HandOutLink(false);
}

void wxPoProperties::HandOutLink(bool email) {
    // The link names the policy by its identifier, so unsaved changes go to the server first, and
    // a refused save hands out nothing.
    if (SavePolicy() != 0) return;
    // The save succeeded but left no identifier to put in a link. The policy is stored, so the
    // editor ends with the OK code.
    if (policyId.empty()) {
        ShowMessageBox(
            "The management server has not yet created a policy link. Please right-click on this policy in "
            "the "
            "file list in order to get the policy link.",
            "Policy Link Not Available", wxOK | wxICON_EXCLAMATION, this);
        EndEditor(wxID_OK);
        return;
    }
    VaultLink link;
    link.kind = kVaultLinkPolicy;
    link.host = serverHost;
    link.port = serverPort;
    link.value = policyId;
    if (email) {
        // A failure is reported but does not close the editor, and the policy stays saved.
        tokenClient->ReportError(
            "open email draft with link",
            SendPolicyEmail(
                "Varnock Policy: " + FieldUtf8(policyNameText), "", link,
                "The Varnock software must be installed to use the link above. Make sure the link "
                "is unbroken and complete. Copy and Paste the entire link into VarnockVault Explorer "
                "if necessary.",
                this));
    } else {
        tokenClient->ReportError("add link to clipboard", CopyPolicyLink(link));
    }
}

}  // namespace Varnock
