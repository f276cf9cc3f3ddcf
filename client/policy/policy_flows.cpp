// The flows of management policies: the policy editor and the management
// history, each over the token client's dialog parent.
#include <vector>

#include "dialogs/dlgkit/library_bracket.h"
#include "client/policy/manage_logs_dialog.h"
#include "client/policy/policy_editor_dialog.h"
#include "client/token_ui.h"
#include "client/ui_parent.h"
#include "token/text.h"
#include "vault/status.h"

namespace Varnock {
namespace {

// The session for the server, through the token: 0, or the failure as shown.
int OpenServerSession(TokenClient& client, const std::string& host, int port, const std::string& operation) {
    VaultLink link;
    link.kind = kVaultLinkToken;
    link.host = host;
    link.port = port;
    link.hardware_session = 1;
    return client.ReportError(operation, client.ProcessVaultLink(link));
}

}  // namespace

int TokenClient::ShowPolicyEditor(const std::string& host, int port, std::string& name, const std::string& id,
                                  bool duplicate) {
    Dlgkit::DialogLibraryBracket bracket;
    const std::string operation = "populate the policy dialog";
    if (OpenServerSession(*this, host, port, operation) != 0) return kCancelledByUser;
    wxPoProperties editor(DialogParentOf(*this), this, host, port, id, name, duplicate);
    if (ReportError(operation, editor.loadStatus) != 0) return kCancelledByUser;
    if (editor.ShowModal() != wxID_OK) return kCancelledByUser;
    name = WideToUtf8(editor.policyNameText->GetValue().ToStdWstring());
    return 0;
}

int TokenClient::ShowManagementLogs(const std::string& host, int port) {
    Dlgkit::DialogLibraryBracket bracket;
    const std::string operation = "read management logs";
    if (OpenServerSession(*this, host, port, operation) != 0) return kCancelledByUser;
    std::vector<ManagementLogEntry> entries;
    int rc;
    {
        // Held for the read only: a box must never wait with the session held.
        StateLockGuard guard(vaultClient.SessionLock());
        rc = vaultClient.ListManagementLog(entries);
    }
    if (ReportError(operation, rc) != 0) return kCancelledByUser;
    wxViewManageLogs dialog(DialogParentOf(*this), entries);
    dialog.ShowModal();
    return 0;
}

}  // namespace Varnock
