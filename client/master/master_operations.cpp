// The Master operations loop: menu, unlock, the operation's dialog, and its
// result (5008 back to the menu, 5007 the same operation again).
#include "client/master/master_operations.h"

#include <wx/dialog.h>

#include "dialogs/dlgkit/library_bracket.h"
#include "dialogs/dlgkit/worker.h"
#include "client/master/clear_token_dialog.h"
#include "client/master/duplicate_token_dialog.h"
#include "client/groups/group_list_dialog.h"
#include "client/master/master_dialog.h"
#include "client/master/master_menu_dialog.h"
#include "client/busy_cursor.h"
#include "client/certificates/modify_certificates_dialog.h"
#include "client/master/modify_token_dialog.h"
#include "client/master/register_token_dialog.h"
#include "client/token_ui.h"
#include "client/ui_parent.h"

namespace Varnock {

std::unique_ptr<wxDialog> MakeMasterOperationDialog(int operation, wxWindow* parent, Token& master) {
    switch (operation) {
        case kRegisterTokens:
            return std::make_unique<wxRegisterToken>(parent, master);
        case kDuplicateTokens:
            return std::make_unique<wxDuplicateToken>(parent, master);
        case kModifyTokens:
            return std::make_unique<wxModifyToken>(parent, master);
        case kClearTokens:
            return std::make_unique<wxClearToken>(parent, master);
        case kEditGroups:
            return std::make_unique<wxCreateGroups>(parent, master);
        case kManageSmartCards:
            return std::make_unique<wxModifyCertificates>(parent, master);
        default:
            return nullptr;
    }
}

void TokenClient::RunMasterOperations(int operation) {
    Dlgkit::DialogLibraryBracket bracket;
    wxWindow* const parent = DialogParentOf(*this);
    for (;;) {
        if (operation < 0) {
            wxMasterMenu menu(parent);
            if (menu.ShowModal() != wxID_OK) break;
            operation = menu.chosenOperation;
        }
        // The cached credentials are tried on a worker: the windows repaint
        // where the menu was meanwhile, instead of keeping its pixels.
        const uint8_t rights = MasterOperationRights(operation);
        bool held;
        {
            BusyCursorScope busy;
            held = Dlgkit::RunWhileBusy([&] {
                return CredentialsHold(rights, kTokenKindMasterOrGrandMaster) ? 1 : 0;
            }) == 1;
        }
        if (!held && UnlockThroughPrompt(rights, kTokenKindMasterOrGrandMaster, true) != 0) break;
        std::unique_ptr<wxDialog> dialog = MakeMasterOperationDialog(operation, parent, token);
        if (!dialog) break;
        const int result = dialog->ShowModal();
        dialog.reset();
        if (result == kDifferentOperation) {
            operation = -1;
        } else if (result == kRepeatMasterOperation) {
            continue;
        } else if (result == wxID_OK && operation == kEditGroups) {
            // The group list was saved: the credentials stay cached, so that an
            // operation started right after (register, after a new Master's
            // groups) asks for no PIN again.
            return;
        } else {
            break;
        }
    }
    token.ForgetCredentials();
}

}  // namespace Varnock
