/*
 * Walks the holder of a USB token through the account steps, starting from what the token itself
 * stores. The constructor reads the token once, OnInitDialog puts its texts into the controls, and
 * a status query for page 1 starts before any input is asked for. A confirmed page other than
 * recovery then passes through OnOK, which builds and starts a request, and OnRequestDone, which
 * acts on its result.
 */
#include "account/enrolment/add_usb_token_dlg.h"

#include <wx/textctrl.h>

#include "dialogs/dlgkit/controls.h"
#include "account/strings.h"
#include "account/token_client.h"
#include "token/text.h"
#include "token/token_info.h"

CAddUSBTokenDlg::CAddUSBTokenDlg(Varnock::TokenClient& client, std::string_view pin)
    : CEnrolmentWizard(client.vaultClient, 3221, false) {
    // The token is read only here; later pages work from the copies made below.
    const Varnock::TokenInfo info =
        client.token.GetInfo(Varnock::kInfoBasic | Varnock::kInfoDescription | Varnock::kInfoGroups);
    work_.token_hex = FormatTokenIdHex(info.storedId);
    work_.account = info.EmailText();
    work_.SetPin(pin);
    account_ = work_.account;
    description_ = info.description;
    phone_text_ = info.PhoneText();
}

// The account steps sit two below the soft-token wizard's pages, so phone is 4 here and 6 there;
// UsbTokenRequiredFields and UsbTokenScript rely on that shift.
int CAddUSBTokenDlg::PageOf(Step step) const {
    switch (step) {
        case Step::kCreateAccount:
            return 3;
        case Step::kPhone:
            return 4;
        case Step::kPhoneCode:
            return 5;
        case Step::kQuestion:
            return 6;
        case Step::kEmail:
            return 7;
        case Step::kEmailCode:
            return 8;
        case Step::kRecovery:
            return 9;
    }
    return 0;
}

void CAddUSBTokenDlg::OnInitDialog() {
    CreateWizardControls();
    static_cast<wxTextCtrl*>(Ctl(kCtlName))->ChangeValue(Varnock::Utf8ToWide(description_));
    static_cast<wxTextCtrl*>(Ctl(kCtlEmail))->ChangeValue(Varnock::Utf8ToWide(account_));
    std::string code, number;
    // For example "+44 20 7946" fills the boxes with "+44" and "20 7946"; a text without a leading
    // code gets string 3215 as its code.
    SplitPhoneText(phone_text_, Varnock::WideToUtf8(LoadStringEntry(3215)), code, number);
    static_cast<wxTextCtrl*>(Ctl(kCtlDialCode))->ChangeValue(Varnock::Utf8ToWide(code));
    static_cast<wxTextCtrl*>(Ctl(kCtlPhone))->ChangeValue(Varnock::Utf8ToWide(number));
    ShowPage(2);
    OnOK(1);  // the first status query runs before the user sees a page
    CentreOverOwner();
}

void CAddUSBTokenDlg::ShowPage(int page) {
    if (page == 0) {
        ShowBusyPage();
        return;
    }
    PageLayout p;
    switch (page) {
        case 2:
            p.subtitle = 3164;
            p.items = {PageItem(kCtlExplain, LoadStringEntry(3210)), PageItem(kCtlEmail)};
            p.ok_text = 3229;
            p.focus = kCtlEmail;
            break;
        case 3:
            p = SharedStepLayout(Step::kCreateAccount, work_.kept);
            // Focus skips the name and e-mail boxes, which OnInitDialog has already filled from
            // the token.
            if (!QuestionChosen()) p.focus = kCtlPhone;
            break;
        case 4:
            p = SharedStepLayout(Step::kPhone, work_.kept);
            break;
        case 5:
            p = SharedStepLayout(Step::kPhoneCode, work_.kept);
            break;
        case 6:
            p = SharedStepLayout(Step::kQuestion, work_.kept);
            break;
        case 7:
            p = SharedStepLayout(Step::kEmail, work_.kept);
            break;
        case 8:
            p = SharedStepLayout(Step::kEmailCode, work_.kept);
            break;
        case 9:
            p = SharedStepLayout(Step::kRecovery, work_.kept);
            break;
        default:
            return;
    }
    LayOutPage(page, p);
    if (page == 2) SetTitle(LoadStringEntry(3194));
}

void CAddUSBTokenDlg::OnOK(int page) {
    if (Busy()) return;
    PageInput input;
    if (page == 9) {
        OpenRecoveryPage(work_.token_hex);
        EndDialog(2);
        return;
    }
    // Page 1 has nothing to read, so its request is built from an empty PageInput.
    if (page != 1) {
        if (!ReadPage(UsbTokenRequiredFields, page, input)) return;
    }
    // On 0 no request starts and the current page stays.
    if (work_.BuildRequest(page, input) == 0) return;
    account_ = work_.account;
    StartRequest([this] { work_.RunRequest(RequestCancelPoll()); });
}

void CAddUSBTokenDlg::OnRequestDone() {
    ActOn(work_.TakeResult(pending_message_));
}
