/*
 * Lets the user pick one of the soft tokens stored for a server and, through links, add or delete
 * one or open the wizard for it. `list_` holds the entries as shown and `current_` the choice;
 * TakeSelection copies the marked row into `current_` before a link or a confirmation acts on it.
 * Unless a link has ended the dialog, FillTokenList then reads the tokens again, so that both
 * follow what is stored.
 */
#include "account/sign_in/choose_soft_token_dlg.h"

#include <wx/listctrl.h>

#include "account/enrolment/add_soft_token_dlg.h"
#include "dialogs/dlgkit/controls.h"
#include "dialogs/dlgkit/worker.h"
#include "account/service/form_client.h"
#include "account/strings.h"
#include "dialogs/message_box/message_box.h"
#include "token/text.h"
#include "vault/no_case.h"
#include "vault/vault_client.h"

namespace {

constexpr int kList = 3201;
constexpr int kLinks = 3229;

}  // namespace

CChooseSoftTokenDlg::CChooseSoftTokenDlg(Varnock::VaultClient& vault,
                                         const Varnock::SoftTokenListEntry& current)
    : Dlgkit::Dialog(3214), vault_(vault), current_(current) {}

// Host names compare without case, the port exactly. False as well when SoftTokenServer returns
// false.
bool CChooseSoftTokenDlg::IsVaultServer(const Varnock::SoftTokenListEntry& entry) const {
    std::string host;
    int port = 443;
    return SoftTokenServer(host, port) && Varnock::CompareNoCase(entry.host, host) == 0 && entry.port == port;
}

void CChooseSoftTokenDlg::OnInitDialog() {
    auto* list = static_cast<wxListCtrl*>(GetControl(kList));
    list->AppendColumn(LoadStringEntry(3176), wxLIST_FORMAT_LEFT, Dlgkit::ScaleY(200));
    list->AppendColumn(LoadStringEntry(3192), wxLIST_FORMAT_LEFT, Dlgkit::ScaleY(115));
    list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
        TakeSelection();
        EndDialog(1);
    });
    FillTokenList();
    CentreOverOwner();
}

void CChooseSoftTokenDlg::FillTokenList() {
    list_ = vault_.ListSoftTokens(current_.host, current_.port);
    for (const Varnock::DamagedSoftToken& damaged : vault_.TakeDamagedSoftTokens())
        ShowMessageBox(DamagedSoftTokenText(damaged), LoadStringEntry(3100), wxOK | wxICON_WARNING, this);
    if (list_.empty()) {
        // With nothing to choose from, the dialog ends with 1 as for a choice; the zeroed token id
        // is what sets this case apart. Host and port in `current_` stay.
        current_.token_id = Varnock::TokenId{{0, 0, 0, 0, 0}};
        EndDialog(1);
        return;
    }
    // After a deletion the old choice is missing from the list; the first entry then takes its
    // place, so that `current_` is one of the rows filled in below.
    bool found = false;
    for (const auto& entry : list_) found = found || entry.token_id == current_.token_id;
    if (!found) current_ = list_.front();

    auto* list = static_cast<wxListCtrl*>(GetControl(kList));
    list->DeleteAllItems();
    for (size_t i = 0; i < list_.size(); ++i) {
        // Rows follow the order of `list_`, because TakeSelection uses the row number as an index
        // into it.
        const long row = list->InsertItem(static_cast<long>(i), Varnock::Utf8ToWide(list_[i].account));
        list->SetItem(row, 1, Varnock::Utf8ToWide(Varnock::FormatTokenId(list_[i].token_id)));
        if (list_[i].token_id == current_.token_id) {
            list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                               wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            list->EnsureVisible(row);
        }
    }
}

void CChooseSoftTokenDlg::TakeSelection() {
    auto* list = static_cast<wxListCtrl*>(GetControl(kList));
    // Without a marked row this is -1, and `current_` stays as it was.
    const long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row >= 0 && static_cast<size_t>(row) < list_.size()) current_ = list_[row];
}

void CChooseSoftTokenDlg::OnCommand(int id) {
    if (id == 1) {
        TakeSelection();
        EndDialog(1);
    } else if (id == 2) {
        EndDialog(2);
    }
}

void CChooseSoftTokenDlg::OnLinkClick(const Dlgkit::LinkEvent& link) {
    if (link.GetId() != kLinks) return;
    TakeSelection();
    // AddUser may have ended the dialog, so it shows and refills the dialog itself where needed,
    // and the common steps at the end are skipped.
    if (link.LinkId() == L"add") {
        AddUser();
        return;
    }
    if (link.LinkId() == L"del") {
        DeleteUser();
    } else if (link.LinkId() == L"pin") {
        HideDialog();
        CAddSoftTokenDlg wizard(vault_, current_, false);
        wizard.DoModal(this);
    }
    // Also reached when the user answers no to a deletion. When the last token is gone,
    // FillTokenList ends the dialog.
    ShowDialog();
    FillTokenList();
}

void CChooseSoftTokenDlg::AddUser() {
    // Adding is offered only while the current token belongs to the vault's own server; otherwise
    // a message appears and nothing changes.
    if (!IsVaultServer(current_)) {
        ShowMessageBox(LoadStringEntry(3232), LoadStringEntry(3100), wxOK | wxICON_WARNING, this);
        return;
    }
    HideDialog();
    {
        CAddSoftTokenDlg wizard(vault_);
        if (wizard.DoModal(this) == 1) {
            const auto all = vault_.ListSoftTokens("", 443);
            if (!all.empty()) {
                // The PIN is read while the wizard still exists. The dialog then ends without
                // being shown again, whereas an unfinished wizard or an empty listing leads back
                // to the refilled list.
                new_pin_ = wizard.ChosenPin();
                current_ = all.front();
                EndDialog(1);
                return;
            }
        }
    }
    ShowDialog();
    FillTokenList();
}

void CChooseSoftTokenDlg::DeleteUser() {
    const int answer = ShowMessageBox(LoadFormattedString(3183, Varnock::Utf8ToWide(current_.account)),
                                      LoadStringEntry(3100), wxYES_NO | wxICON_QUESTION, this);
    if (answer != wxYES) return;
    const Varnock::TokenId id = current_.token_id;
    // Stays empty for a token of another server, which the worker takes as nothing to post: only
    // the file is deleted then. The worker holds this local by reference, so RunWhileBusy must not
    // return before the worker is done; the id is a copy, independent of `current_`.
    FormMap form;
    if (IsVaultServer(current_)) {
        form["softtoken"] = FormatTokenIdHex(id);
        form["email"] = current_.account;
    }
    // A slow service, or another program finishing its work on the soft
    // token (the deletion waits for its lock), must not freeze the windows.
    Dlgkit::RunWhileBusy([&form, id] {
        // The service's answer does not matter: the file goes in any case.
        if (!form.empty()) PostAccountForm(form, true, "remove-soft-token.php");
        return Varnock::DeleteSoftTokenFile(id);
    });
}
