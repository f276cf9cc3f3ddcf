// The properties screen of a listed item: the session step, then the dialog
// for the item's type.
#include <wx/window.h>

#include "dialogs/dlgkit/library_bracket.h"
#include "dialogs/dlgkit/worker.h"
#include "client/busy_cursor.h"
#include "client/properties/item_properties_dialog.h"
#include "client/policy/policy_editor_dialog.h"
#include "client/token_ui.h"
#include "client/ui_parent.h"
#include "client/properties/vault_properties_dialog.h"
#include "vault/status.h"
#include "vault/session/token_vault_access.h"

namespace Varnock {
namespace {

constexpr char kPopulate[] = "populate the properties dialog";

// Any dialog result other than OK counts as cancelled, including a properties dialog closed
// without changes.
int ResultOf(int modalResult) {
    return modalResult == wxID_OK ? 0 : kCancelledByUser;
}

}  // namespace

// Opens the session first, then builds the dialog for the item's type. The caller gets 0 for OK
// and kCancelledByUser for everything else; the actual error code goes only to ReportError.
int TokenClient::ShowItemProperties(const std::string& host, int port, const VaultItem& item, int tab) {
    // Declared first and so destroyed last, after any dialog created below.
    Dlgkit::DialogLibraryBracket bracket;
    VaultLink link;
    link.host = host;
    link.port = port;
    link.hardware_session = 1;
    link.kind = kVaultLinkToken;
    if (item.item_type == kItemVault) {
        // The session opens that vault.
        link.kind = kVaultLinkFolder;
        link.segment = item.id_text;
    }
    if (ReportError(kPopulate, ProcessVaultLink(link)) != 0) return kCancelledByUser;

    wxWindow* parent = DialogParentOf(*this);
    switch (item.item_type) {
        case kItemVault: {
            wxZrProperties dialog(parent, *this, tab);
            // The constructor cannot return an error, so it leaves one in `loadStatus`, which is
            // checked before the dialog is shown.
            if (ReportError(kPopulate, dialog.loadStatus) != 0) return kCancelledByUser;
            return ResultOf(dialog.ShowModal());
        }
        case kItemToken:
        case kItemBrandGroup:
        case kItemTokenGroup: {
            // Declared before the dialog, which keeps a pointer to it, and so destroyed after it.
            std::vector<VaultItem> listed;
            // Stays false unless the listing sets it, and the dialog then drops its Management
            // page.
            bool manageable = false;
            {
                // An empty list still shows. The windows keep painting while
                // the server lists.
                BusyCursorScope busy;
                // The lambda's result is not used here, so a failed listing still leads to the
                // dialog.
                Dlgkit::RunWhileBusy([&] {
                    TokenVaultAccess access(token);
                    return vaultClient.ListItems(access, listed, item.id_text, 1, &manageable);
                });
            }
            wxItProperties dialog(parent, item, *this, tab, &listed, manageable);
            return ResultOf(dialog.ShowModal());
        }
        case kItemPolicy: {
            wxPoProperties editor(parent, this, host, port, item.id_text);
            if (ReportError(kPopulate, editor.loadStatus) != 0) return kCancelledByUser;
            return ResultOf(editor.ShowModal());
        }
        default:
            ReportError("show the properties dialog", kErrorNotSupported);
            return kCancelledByUser;
    }
}

}  // namespace Varnock
