/*
 * Builds the sign-in window and carries out what the engine asks of it; which page comes next is
 * the engine's choice. OnInitDialog creates the controls once, and LayOutPage then hides them and
 * arranges those of the page it is given. Clicks and timer ticks go the other way, through
 * OnCommand, OnLinkClick and OnTimer into the engine. The Run methods open follow-up dialogs over
 * this one and hand their end code and any result back. RunWebAuthDialog is the entry: it runs the
 * dialog modally and turns its end code into a status.
 */
#include "account/sign_in/web_auth_dlg.h"

#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include "account/enrolment/add_soft_token_dlg.h"
#include "account/enrolment/add_usb_token_dlg.h"
#include "account/sign_in/choose_soft_token_dlg.h"
#include "account/sign_in/web_auth_engine.h"
#include "dialogs/dlgkit/controls.h"
#include "dialogs/dlgkit/link_control.h"
#include "account/pin_limits.h"
#include "account/server_message.h"
#include "account/strings.h"
#include "account/token_client.h"
#include "dialogs/message_box/message_box.h"
#include "dialogs/message_box/open_address.h"
#include "dialogs/secret_edit/secret_edit.h"
#include "token/card/card_support.h"
#include "token/text.h"
#include "vault/status.h"

namespace {

// Holds no position, because the same control sits in different places on different pages;
// LayOutPage places it.
struct ControlSpec {
    int id;
    int kind;
    int width, height;
    long style;
};

// Ids must stay within 201 to 211, the range LayOutPage hides before each page; a control outside
// it would stay visible on the next page. 205 and 206 are cast to wxGauge and wxTextCtrl without a
// check, so their kinds must not change.
constexpr ControlSpec kControls[] = {
    {201, Dlgkit::kControlBitmap, 32, 32, 0},
    {202, Dlgkit::kControlBitmap, 32, 32, 0},
    {203, Dlgkit::kControlStatic, 304, 16, 0},
    {204, Dlgkit::kControlStatic, 304, 21, 0},
    {205, Dlgkit::kControlProgress, 304, 10, 0},
    {206, Dlgkit::kControlEdit, 236, 21, Dlgkit::kStyleHiddenInput},
    {207, Dlgkit::kControlLink, 236, 21, 0},
    {209, Dlgkit::kControlLink, 236, 14, Dlgkit::kStyleRightAlign},
    // Wider than their picture row needs at 96 dpi: the enlarged font of
    // these two takes more room here than one line of 236 units.
    {210, Dlgkit::kControlLink, 304, 21, 0},
    {211, Dlgkit::kControlLink, 304, 21, 0},
};

// The result can be null, as for 208, which the table does not create. Callers that pass an id of
// the table after OnInitDialog mostly use the result unchecked.
wxWindow* Ctl(const wxWindow* dialog, int id) {
    return Dlgkit::FindControl(dialog, id);
}

// A control's bottom edge in 96-dpi units.
int UnitsBottom(const wxWindow* control) {
    return Dlgkit::UnscaleY(control->GetPosition().y + control->GetSize().GetHeight());
}

}  // namespace

// The engine is given this object as its view before the window exists. Its constructor only
// stores the reference; the first call into the view comes from Start, in OnInitDialog.
CWebAuthDlg::CWebAuthDlg(Varnock::TokenClient& client, const Varnock::VaultLink& link,
                         std::string groupIdText, std::string sessionCode)
    : Dlgkit::Dialog(3123), client_(client) {
    engine_ = std::make_unique<WebAuthEngine>(*this, client.vaultClient, client.token, link,
                                              std::move(groupIdText), std::move(sessionCode));
    header_.subtitle = LoadStringEntry(3194);
}

// The cast also covers a dialog whose controls were never created. The engine is reset by hand
// because members are destroyed in reverse order: otherwise footer_ and header_ would be gone
// while the engine that drives this view still had a worker to join.
CWebAuthDlg::~CWebAuthDlg() {
    if (auto* edit = dynamic_cast<wxTextCtrl*>(Ctl(this, 206))) ClearSecretField(*edit);
    // The engine joins its worker and puts the vault client's poll and sink back.
    engine_.reset();
}

void CWebAuthDlg::OnInitDialog() {
    SetBoxCaption(*this, LoadStringEntry(3100));  // also a box about a cut paste
    SetTitle(LoadStringEntry(3194));
    for (const ControlSpec& spec : kControls)
        Dlgkit::CreateDialogControl(this, spec.id, spec.kind, wxEmptyString, spec.style, spec.width,
                                    spec.height);
    Dlgkit::ScaleWindowFont(Ctl(this, 203), 1.1);
    for (int id : {204, 210, 211}) Dlgkit::ScaleWindowFont(Ctl(this, id), 1.3);
    auto* pin = static_cast<wxTextCtrl*>(Ctl(this, 206));
    Dlgkit::SetCueBanner(pin, LoadStringEntry(3127));
    pin->SetMaxLength(kMaxPinTextLength);
    // OK stays greyed while there is no PIN to send: a click on it would
    // only bring the same page back.
    pin->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        // Skip lets the other handlers of the text event run as well.
        event.Skip();
        EnableOkForPin();
    });

    header_.CreatePanel(this);
    header_.Show();
    footer_.CreatePanel(this);
    footer_.Show();

    // Start lays out a page at once and may run the first tick, so the controls, the header and
    // the footer have to exist by now.
    engine_->Start();
    // Comes after Start, since laying out a page can change the window's height and with it the
    // centre.
    CentreOverOwner();
}

// Measures from where the upper control is now, so that one must be placed first. On page 1 the
// headline at 108, 16 high, ends at 124, and with a gap of 5 the link starts at 129.
void CWebAuthDlg::PlaceBelow(int id, int aboveId, int gap) {
    wxWindow* above = Ctl(this, aboveId);
    Dlgkit::PlaceControl(Ctl(this, id), Dlgkit::UnscaleY(above->GetPosition().x), UnitsBottom(above) + gap);
}

// Sets the height from the lowest control of the page, which must be placed already. A 32 high
// picture at 103 ends at 135, giving 135 + 21 + 87 = 243. The footer is moved afterwards because
// it follows the window's new bottom edge.
void CWebAuthDlg::FitToControl(int id) {
    SetWindowHeight(UnitsBottom(Ctl(this, id)) + 21 + 87);
    footer_.MoveToOwnerBottom();
}

void CWebAuthDlg::LayOutPage(const WebAuthPageLayout& layout) {
    // Set before anything else, as EnableOkForPin goes by it, both at the end of the PIN pages and
    // on each change of the PIN text.
    shownPage_ = layout.page;
    wxWindow* okButton = footer_.GetControl(1);
    footer_.GetControl(3229)->Hide();
    footer_.GetControl(3212)->Hide();
    // The null check is needed for 208, which lies in the range but does not exist.
    for (int id = 201; id <= 211; ++id)
        if (wxWindow* control = Ctl(this, id)) control->Hide();

    wxWindow* picture = Ctl(this, 201);
    wxWindow* headline = Ctl(this, 203);
    switch (layout.page) {
        // The busy page sets neither a bitmap nor a window height, so it keeps those of the page
        // before; Start lays out page 4 first for it to build on. It also leaves the text of the
        // PIN edit alone: after OK the engine shows this page and fetches the PIN with ReadPin in
        // a later tick.
        case 0: {
            picture->Show();
            wxWindow* moment = Ctl(this, 204);
            Dlgkit::SetControlText(moment, LoadStringEntry(3152));
            Dlgkit::PlaceControl(moment, 105, 110);
            auto* gauge = static_cast<wxGauge*>(Ctl(this, 205));
            gauge->SetRange(1000);
            PlaceBelow(205, 204, 0);
            okButton->Disable();
            return;
        }
        case 1:
            Dlgkit::SetControlBitmap(picture, 3221);
            Dlgkit::PlaceControl(picture, 40, 103);
            Dlgkit::SetControlText(headline, LoadStringEntry(3174));
            Dlgkit::PlaceControl(headline, 105, 108);
            Dlgkit::SetControlText(Ctl(this, 207), LoadStringEntry(kSoftwareDownloadLink));
            PlaceBelow(207, 203, 5);
            okButton->Disable();
            FitToControl(201);
            return;
        case 2: {
            // The soft-token row moves up when there is no USB row: it starts at 103 alone and at
            // 143 below the USB picture, with its link 7 lower, at 110 or 150.
            int row = 103;
            if (layout.usbRow) {
                Dlgkit::SetControlBitmap(picture, 3222);
                Dlgkit::PlaceControl(picture, 50, 103);
                row += 40;
            }
            if (layout.softTokenLink) {
                wxWindow* second = Ctl(this, 202);
                Dlgkit::SetControlBitmap(second, 3220);
                Dlgkit::PlaceControl(second, 50, row);
                Dlgkit::SetControlText(Ctl(this, 211), LoadStringEntry(3185));
                Dlgkit::PlaceControl(Ctl(this, 211), 105, row + 7);
                FitToControl(202);
            } else {
                // Relies on the USB row having been placed above. The engine sees to that: for a
                // soft session, which has no USB row, it shows page 1 instead when the soft-token
                // link is missing too.
                FitToControl(201);
            }
            if (layout.usbRow) {
                Dlgkit::SetControlText(Ctl(this, 210), LoadStringEntry(3184));
                Dlgkit::PlaceControl(Ctl(this, 210), 105, 110);
            }
            Dlgkit::SetControlText(footer_.GetControl(3229), LoadStringEntry(3186));
            footer_.GetControl(3229)->Show();
            okButton->Disable();
            // With OK greyed and no PIN to type, Cancel takes the keyboard focus.
            footer_.GetControl(2)->SetFocus();
            return;
        }
        case 3:
        case 4: {
            Dlgkit::SetControlBitmap(picture, layout.page == 3 ? 3219 : 3221);
            Dlgkit::PlaceControl(picture, 40, 103);
            Dlgkit::SetControlText(headline, layout.headline);
            Dlgkit::PlaceControl(headline, 105, 103);
            // Lines the headline up with the picture, 3 device pixels below its top. This has to
            // precede the placing of the PIN edit, which is measured from the headline.
            headline->Move(headline->GetPosition().x, picture->GetPosition().y + 3);
            auto* pin = static_cast<wxTextCtrl*>(Ctl(this, 206));
            // Each layout of a PIN page empties the edit, so showing the page again discards what
            // was typed.
            ClearSecretField(*pin);
            // A USB token keeps at most kMaxPinLength characters of a PIN;
            // more is a wrong PIN that would cost a try.
            pin->SetMaxLength(layout.page == 4 ? Varnock::kMaxPinLength : kMaxPinTextLength);
            PlaceBelow(206, 203, 3);
            wxWindow* forgot = Ctl(this, 209);
            Dlgkit::SetControlText(forgot, layout.forgotPinLink);
            PlaceBelow(209, 206, 3);
            // Hidden only after it has been placed, because FitToControl(209) below still measures
            // its bottom edge; the window is as high with the link as without it.
            if (layout.forgotPinLink.empty()) forgot->Hide();
            if (layout.page == 3) {
                wxWindow* change = footer_.GetControl(3212);
                Dlgkit::SetControlText(change, LoadStringEntry(3181));
                change->Show();
            } else if (layout.softTokenLink) {
                Dlgkit::SetControlText(footer_.GetControl(3229), LoadStringEntry(3154));
                footer_.GetControl(3229)->Show();
            }
            // Must follow the clearing and placing of the edit, as it looks at both its text and
            // its visibility. OK therefore starts greyed.
            EnableOkForPin();
            pin->SetFocus();
            FitToControl(209);
            return;
        }
        default:
            return;
    }
}

// On other pages it leaves OK as LayOutPage set it, so a text change behind the busy page cannot
// enable the button.
void CWebAuthDlg::EnableOkForPin() {
    if (shownPage_ != 3 && shownPage_ != 4) return;
    auto* pin = static_cast<wxTextCtrl*>(Ctl(this, 206));
    footer_.GetControl(1)->Enable(pin->IsShown() && !pin->IsEmpty());
}

void CWebAuthDlg::StepProgress() {
    if (auto* gauge = dynamic_cast<wxGauge*>(Ctl(this, 205))) Dlgkit::StepProgress(gauge);
}

Platform::SecureString CWebAuthDlg::ReadPin() {
    return ReadSecretUtf8(*static_cast<wxTextCtrl*>(Ctl(this, 206)));
}

void CWebAuthDlg::FocusPin() {
    Ctl(this, 206)->SetFocus();
}

// Used when Cancel comes while a worker still has its thread: the window stays, without further
// input from the footer, until the tick that sees the worker end closes it. Cancel is not enabled
// again by any method here, so this suits only a dialog that is about to end.
void CWebAuthDlg::DisableFooter() {
    footer_.GetControl(2)->Disable();
    footer_.GetControl(1)->Disable();
    footer_.GetControl(3212)->Disable();
    footer_.GetControl(3229)->Hide();
}

void CWebAuthDlg::Warn(const std::wstring& text) {
    ShowMessageBox(text, LoadStringEntry(3100), wxOK | wxICON_WARNING, this);
}

bool CWebAuthDlg::AskYesNo(const std::wstring& text) {
    return ShowMessageBox(text, LoadStringEntry(3100), wxYES_NO | wxICON_QUESTION, this) == wxYES;
}

// The leading :: picks the free function; without it the name would find this member, which hides
// the other.
void CWebAuthDlg::ShowServerMessage(const std::string& text, uint32_t status) {
    ::ShowServerMessage(this, text.c_str(), static_cast<int>(status));
}

void CWebAuthDlg::OpenAddress(const std::wstring& address) {
    // The dialog ends after it; a failure is told over it first.
    OpenAddressOrTell(Varnock::WideToUtf8(address), this);
}

int CWebAuthDlg::RunPersonalization(Platform::SecureString& pin, bool expired) {
    return client_.RunPersonalizePinDialog(pin, expired, this);
}

// Without an existing token the wizard adds a new one, and resetPin and status are ignored.
WizardEnd CWebAuthDlg::RunAddSoftToken(const Varnock::SoftTokenListEntry* existing, bool resetPin,
                                       const FormMap* status) {
    WizardEnd end;
    std::unique_ptr<CAddSoftTokenDlg> wizard =
        existing == nullptr
            ? std::make_unique<CAddSoftTokenDlg>(client_.vaultClient)
            : std::make_unique<CAddSoftTokenDlg>(client_.vaultClient, *existing, resetPin, status);
    end.code = wizard->DoModal(this);
    // The PIN is taken while the wizard still exists, and only for end code 1; with other codes
    // end.pin stays empty.
    if (end.code == 1) end.pin = wizard->ChosenPin();
    return end;
}

int CWebAuthDlg::RunAddUsbToken(const Platform::SecureString& pin) {
    // The wizard receives a view of the caller's PIN, so that string must stay unchanged until
    // DoModal returns.
    CAddUSBTokenDlg wizard(client_, std::string_view(pin));
    return wizard.DoModal(this);
}

ChooserEnd CWebAuthDlg::RunChooser(const Varnock::SoftTokenListEntry& current) {
    ChooserEnd end;
    CChooseSoftTokenDlg chooser(client_.vaultClient, current);
    end.code = chooser.DoModal(this);
    // For other end codes current and newPin keep their defaults, so the caller has to look at the
    // code first.
    if (end.code == 1) {
        end.current = chooser.Current();
        end.newPin = chooser.NewPin();
    }
    return end;
}

void CWebAuthDlg::OnCommand(int id) {
    switch (id) {
        case 1:
            footer_.GetControl(1)->Disable();
            engine_->OnOK();
            return;
        case 2:
            engine_->OnCancel();
            return;
        case 3212:
            engine_->OnChangeUser();
            return;
        default:
            return;
    }
}

void CWebAuthDlg::OnLinkClick(const Dlgkit::LinkEvent& link) {
    switch (link.GetId()) {
        case 3229:
            engine_->OnFooterLink();
            return;
        case 211:
            engine_->OnAddSoftToken();
            return;
        // Both go on with their address, as the engine decides by page: on page 3 link 209 opens
        // the PIN reset wizard, elsewhere a non-empty address is opened.
        case 207:
        case 209:
            engine_->OnLinkClick(link.GetId(), link.Href());
            return;
        default:
            return;
    }
}

void CWebAuthDlg::OnTimer(int id) {
    if (id == 100) engine_->OnTimer();
}

namespace Varnock {

// End code 1, a completed sign-in, becomes 0; every other code becomes kCancelledByUser. The
// dialog is destroyed on return, so the vault client has its earlier callbacks back before the
// caller goes on.
int TokenClient::RunWebAuthDialog(const VaultLink& link, const std::string& groupIdText,
                                  const std::string& sessionCode) {
    CWebAuthDlg dialog(*this, link, groupIdText, sessionCode);
    return dialog.DoModal(windowHost->parentWindow) == 1 ? 0 : kCancelledByUser;
}

}  // namespace Varnock
