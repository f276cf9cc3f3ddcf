// The remote manager's flow: the dialog for a server over the token client's
// dialog parent, and the session ended afterwards.
#include "dialogs/dlgkit/library_bracket.h"
#include "client/policy/remote_manager_dialog.h"
#include "client/token_ui.h"
#include "client/ui_parent.h"
#include "vault/status.h"

namespace Varnock {

int TokenClient::RunRemoteManager(const std::string& host, int port) {
    Dlgkit::DialogLibraryBracket bracket;
    int result;
    {
        wxRemoteManager dialog(DialogParentOf(*this), this, host, port);
        result = dialog.ShowModal();
        vaultClient.Logout();
    }
    return result == wxID_OK ? 0 : kCancelledByUser;
}

}  // namespace Varnock
