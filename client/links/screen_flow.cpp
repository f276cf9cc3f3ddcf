// Screen links: a page of the management server asks for one of the token
// client's screens by number. The session for the link's server opens first;
// then the screen runs.
#include <cstdio>
#include <string>
#include <vector>

#include "dialogs/dlgkit/library_bracket.h"
#include "dialogs/dlgkit/worker.h"
#include "client/busy_cursor.h"
#include "client/links/screen_value.h"
#include "client/token_ui.h"
#include "token/handle/token_handle.h"
#include "vault/status.h"
#include "vault/session/token_vault_access.h"

namespace Varnock {
namespace {

// The screens after the Master menu: one Master operation each, in the
// operations loop's numbering from 0.
constexpr int kScreenMasterMenu = 1;
constexpr int kScreenFirstMasterOperation = 2;
constexpr int kScreenLastMasterOperation = 7;
constexpr int kScreenPolicyEditor = 8;
constexpr int kScreenPolicyProperties = 9;
constexpr int kScreenManagementLogs = 13;
constexpr int kScreenRemoteManager = 14;

// Every screen request leaves its line on standard output, whatever follows.
void WriteRequestLine(const ScreenRequest& request) {
    const std::string line = ScreenRequestLine(request);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// The item type a listed-item screen shows its item as.
int32_t ListedItemType(int index) {
    switch (index) {
        case 10:
            return kItemVault;
        case 11:
            return kItemToken;
        default:
            return kItemTokenGroup;
    }
}

}  // namespace

int TokenClient::ShowScreenFromUrl(const VaultLink& link) {
    if (link.kind != kVaultLinkScreen) return kErrorInvalidParameter;
    Dlgkit::DialogLibraryBracket bracket;
    const ScreenRequest request = ParseScreenValue(link.value);
    WriteRequestLine(request);

    VaultLink session = link;
    session.kind = kVaultLinkToken;
    if (int rc = ProcessVaultLink(session); rc != 0) return rc;
    if (int rc = CheckScreenRequest(request); rc != 0) return rc;

    const int index = request.index;
    VaultItem item;
    if (index >= kScreenFirstListedItem && index <= kScreenLastListedItem) {
        std::vector<VaultItem> listed;
        {
            BusyCursorScope busy;
            // A failed listing finds nothing, which answers the same as a
            // missing item. The windows keep painting while the server lists.
            Dlgkit::RunWhileBusy([&] {
                TokenVaultAccess access(token);
                vaultClient.ListItems(access, listed, request.clientId, 1, nullptr);
                return 0;
            });
        }
        bool found = false;
        for (const VaultItem& entry : listed) {
            if (entry.id_text == request.id) {
                item = entry;
                found = true;
                break;
            }
        }
        if (!found) return kErrorFileNotFound;
        item.item_type = ListedItemType(index);
        return ShowItemProperties(link.host, link.port, item, request.tab);
    }

    if (index == 0) {
        // Personalization reports itself when no token is connected.
        token.SelectFirstOfKind(kTokenKindAny);
        return PersonalizeToken() == 0 ? 0 : kCancelledByUser;
    }
    if (index == kScreenMasterMenu) {
        RunMasterOperations(-1);
        return 0;
    }
    if (index >= kScreenFirstMasterOperation && index <= kScreenLastMasterOperation) {
        RunMasterOperations(index - kScreenFirstMasterOperation);
        return 0;
    }
    switch (index) {
        case kScreenPolicyEditor: {
            std::string name = request.name;
            return ShowPolicyEditor(link.host, link.port, name, request.id, request.duplicate);
        }
        case kScreenPolicyProperties:
            item.item_type = kItemPolicy;
            item.id_text = request.id;
            return ShowItemProperties(link.host, link.port, item, 0);
        case kScreenManagementLogs:
            return ShowManagementLogs(link.host, link.port);
        case kScreenRemoteManager:
            return RunRemoteManager(link.host, link.port);
        default:
            return kErrorInvalidParameter;  // CheckScreenRequest keeps the index within the table
    }
}

}  // namespace Varnock
