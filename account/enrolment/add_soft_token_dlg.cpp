/*
 * Drives the soft-token wizard as numbered pages, where 0 is the busy page and 1 is a status query
 * that has no layout of its own. OnOK reads and checks the page, has work_ build the request and
 * starts it; OnRequestDone then hands the result to ActOn. work_ holds the data the requests
 * share, while account_ mirrors its account for the page texts. The constructors decide whether
 * the dialog opens on a page or by routing a status reply.
 */
#include "account/enrolment/add_soft_token_dlg.h"

#include <wx/textctrl.h>

#include "dialogs/dlgkit/controls.h"
#include "dialogs/secret_edit/secret_edit.h"
#include "account/strings.h"
#include "token/text.h"
#include "vault/no_case.h"
#include "vault/vault_client.h"

namespace {

std::string VaultHostSetting() {
    std::string host;
    int port = 443;
    return SoftTokenServer(host, port) ? host : std::string();
}

// The port is taken over only when a server is named; otherwise 443 stands, whatever the call left
// in the local.
int VaultPortSetting() {
    std::string host;
    int port = 443;
    return SoftTokenServer(host, port) ? port : 443;
}

}  // namespace

bool SoftTokenServer(std::string& host, int& port) {
    return SoftTokenVaultServer(host, port);
}

CAddSoftTokenDlg::CAddSoftTokenDlg(Varnock::VaultClient& vault)
    : CEnrolmentWizard(vault, 3219, true), work_(vault, VaultHostSetting(), VaultPortSetting()) {
    work_.device = Varnock::WideToUtf8(LoadStringEntry(3193));
}

CAddSoftTokenDlg::CAddSoftTokenDlg(Varnock::VaultClient& vault, const Varnock::SoftTokenListEntry& entry,
                                   bool reset_pin, const FormMap* status_reply)
    : CAddSoftTokenDlg(vault) {
    // The delegated constructor has already built work_ with the vault's host and port, which the
    // comparison below needs.
    work_.token_hex = FormatTokenIdHex(entry.token_id);
    work_.account = entry.account;
    account_ = entry.account;
    // Another server: the host or the port differs from the vault server's.
    work_.other_server =
        Varnock::CompareNoCase(entry.host, work_.VaultHost()) != 0 || entry.port != work_.VaultPort();
    // A reset starts at page 4, which asks for no old PIN, and a PIN change at page 2, which does;
    // a new token keeps the default 3.
    first_page_ = reset_pin ? 4 : 2;
    // A reply without "Status" is ignored, and the wizard opens at first_page_.
    if (status_reply != nullptr && status_reply->count("Status") != 0) {
        work_.AdoptStatusReply(*status_reply);
        route_at_start_ = true;
    }
}

Platform::SecureString CAddSoftTokenDlg::ChosenPin() const {
    auto it = work_.local.find("pin");
    return it == work_.local.end() ? Platform::SecureString() : it->second;
}

// These numbers must agree with the pages RouteSoftTokenStatus picks and with the cases of
// ShowPage, OnOK and AddAccountStepFields.
int CAddSoftTokenDlg::PageOf(Step step) const {
    switch (step) {
        case Step::kCreateAccount:
            return 5;
        case Step::kPhone:
            return 6;
        case Step::kPhoneCode:
            return 7;
        case Step::kQuestion:
            return 8;
        case Step::kEmail:
            return 9;
        case Step::kEmailCode:
            return 10;
        case Step::kRecovery:
            return 11;
    }
    return 0;
}

void CAddSoftTokenDlg::OnInitDialog() {
    CreateWizardControls();
    wxWindow* change_user = footer_.GetControl(3212);
    Dlgkit::SetControlText(change_user, LoadStringEntry(3181));
    change_user->Show();
    // Page 3 shows the e-mail box without setting its text, so it is filled here once.
    static_cast<wxTextCtrl*>(Ctl(kCtlEmail))->ChangeValue(Varnock::Utf8ToWide(account_));
    if (route_at_start_) {
        ApplyRoute(RouteSoftTokenStatus(work_.request, work_.other_server, work_.local));
    } else {
        ShowPage(first_page_);
    }
    CentreOverOwner();
}

void CAddSoftTokenDlg::ShowPage(int page) {
    if (page == 0) {
        ShowBusyPage();
        return;
    }
    PageLayout p;
    switch (page) {
        case 2: {
            auto* email = static_cast<wxTextCtrl*>(Ctl(kCtlEmail));
            email->ChangeValue(Varnock::Utf8ToWide(account_));
            // The PIN change concerns the account of a stored token, so the address is shown but
            // cannot be edited.
            email->SetEditable(false);
            p.subtitle = 3211;
            p.items = {{kCtlEmail}, PageItem::Cleared(kCtlOldPin), {kCtlNewPin}, {kCtlConfirmPin}};
            p.ok_text = 3229;
            p.focus = kCtlOldPin;
            break;
        }
        case 3:
            p.subtitle = 3196;
            p.items = {{kCtlEmail}, {kCtlNewPin}, {kCtlConfirmPin}};
            p.ok_text = 3229;
            p.focus = kCtlEmail;
            break;
        case 4:
            p.subtitle = 3221;
            p.items = {{kCtlExplain, LoadStringEntry(3222)}, {kCtlNewPin}, {kCtlConfirmPin}};
            p.ok_text = 3223;
            p.focus = kCtlNewPin;
            break;
        case 5:
            p = SharedStepLayout(Step::kCreateAccount, work_.local);
            if (!QuestionChosen()) p.focus = kCtlName;
            break;
        case 6: {
            p = SharedStepLayout(Step::kPhone, work_.local);
            // The code typed on the account page goes with its number; the
            // default only fills an empty box.
            auto* code = static_cast<wxTextCtrl*>(Ctl(kCtlDialCode));
            // Item 1 must be the dial code's place in the shared phone layout, because it is
            // replaced by position. Blanks alone count as empty.
            if (code->GetValue().Strip(wxString::both).empty())
                p.items[1] = PageItem(kCtlDialCode, LoadStringEntry(3215));
            break;
        }
        case 7:
            p = SharedStepLayout(Step::kPhoneCode, work_.local);
            break;
        case 8:
            p = SharedStepLayout(Step::kQuestion, work_.local);
            break;
        case 9:
            p = SharedStepLayout(Step::kEmail, work_.local);
            break;
        case 10:
            p = SharedStepLayout(Step::kEmailCode, work_.local);
            break;
        case 11:
            p = SharedStepLayout(Step::kRecovery, work_.local);
            p.items[0].text = LoadStringEntry(3153) + L" - " + Varnock::Utf8ToWide(account_);
            break;
        default:
            // Page 1 and unknown numbers leave the current page as it is.
            return;
    }
    LayOutPage(page, p);
    if (page == 3) SetTitle(LoadStringEntry(3194));
}

void CAddSoftTokenDlg::OnOK(int page) {
    if (Busy()) return;
    PageInput input;
    if (page == 1) {
        // A token of another server needs no status query here, so the wizard ends as ready.
        if (work_.other_server) {
            EndDialog(1);
            return;
        }
    } else if (page == 11) {
        OpenRecoveryPage(work_.token_hex);
        EndDialog(2);
        return;
    } else {
        if (!ReadPage(SoftTokenRequiredFields, page, input)) return;
        // Only the two new-PIN boxes are cleared on a mismatch; an old PIN typed on page 2 stays.
        if ((page == 2 || page == 3 || page == 4) && input.Text(kCtlNewPin) != input.Text(kCtlConfirmPin)) {
            WarningBox(LoadStringEntry(3112));
            ClearSecretField(*static_cast<wxTextCtrl*>(Ctl(kCtlNewPin)));
            ClearSecretField(*static_cast<wxTextCtrl*>(Ctl(kCtlConfirmPin)));
            Ctl(kCtlNewPin)->SetFocus();
            return;
        }
    }
    work_.BuildRequest(page, input);
    // Copied after BuildRequest so that later pages show the account the request was built for.
    account_ = work_.account;
    StartRequest([this] { work_.RunRequest(RequestCancelPoll()); });
}

void CAddSoftTokenDlg::OnRequestDone() {
    ActOn(work_.TakeResult(pending_message_));
}

// The warning comes before the base class acts on the route, since RouteSoftTokenStatus pairs
// token_not_found with end code 3.
void CAddSoftTokenDlg::ApplyRoute(const StatusRoute& route) {
    // The account service's word does not delete the file: only the vault
    // server the soft token is registered with can say that it is gone, and
    // the login removes it then.
    if (route.token_not_found) WarningBox(LoadFormattedString(3231, Varnock::Utf8ToWide(account_)));
    CEnrolmentWizard::ApplyRoute(route);
}

void CAddSoftTokenDlg::OnCommand(int id) {
    if (id == 3212) {
        EndDialog(3);
        return;
    }
    CEnrolmentWizard::OnCommand(id);
}
