/*
 * Handles a server's key job in two halves around the sign-in. SignInForLink calls
 * ConfirmKeyRequest before it and RunRemoteKeyJob after it, while TellUnknownKeySlot ends a
 * request with a bad slot before either.
 */
#include "client/links/remote_key_job.h"

#include <wx/string.h>

#include <string>

#include "client/links/key_request_questions.h"
#include "client/token_ui.h"
#include "client/ui_parent.h"
#include "dialogs/message_box/message_box.h"
#include "token/features/piv_objects.h"
#include "token/text.h"
#include "token/handle/token_handle.h"
#include "vault/status.h"

namespace Varnock {
namespace {

constexpr uint32_t kFeatureCertificates = 0x04;

}  // namespace

int ConfirmKeyRequest(TokenClient& client, int operation) {
    const KeyRequestQuestion question = KeyRequestQuestionFor(operation);
    const int answer =
        ShowMessageBox(question.text, question.caption, wxYES_NO | wxICON_INFORMATION, DialogParentOf(client));
    // Anything but Yes counts as a refusal, including closing the box.
    return answer == wxYES ? 0 : kCancelledByUser;
}

int TellUnknownKeySlot(TokenClient& client) {
    // The message counts slots from 1, whereas WriteRemoteCertificate takes them from 0.
    ShowMessageBox(ApplyTokenTermsW(L"The server asked for a certificate in a slot that the USB security token "
                                    L"does not have: its slots are numbered 1 to " +
                                    std::to_wstring(kPivSlots) + L". Nothing was changed on the token."),
                   L"Operation Failed", wxOK | wxICON_EXCLAMATION, DialogParentOf(client));
    return kCancelledByUser;
}

int RunRemoteKeyJob(TokenClient& client, const SessionRequest& request) {
    wxWindow* const parent = DialogParentOf(client);
    if (int rc = CheckFeatureEnabled(client.token.GetInfo(0), kFeatureCertificates, parent, false); rc != 0) {
        // The sign-in was for this job alone.
        client.vaultClient.Logout();
        return rc;
    }
    const int code = client.WriteRemoteCertificate(request.keyOperation, request.keySlot, request.sessionCode);
    // Logs out whatever the result, and before any outcome is shown, so the session does not stay
    // open while a box waits for the user.
    client.vaultClient.Logout();
    // A nonzero return means the write failed and was reported here, so the raw code is replaced
    // by the one for an outcome already shown. Code 0 goes on to the success message.
    if (client.ReportError(ApplyTokenTerms("modify certificate data on USB security token"), code) != 0)
        return kCancelledByUser;
    ShowMessageBox(L"The RSA certificate was written successfully.",
                   ApplyTokenTermsW(L"USB token Certificate Modified"), wxOK | wxICON_INFORMATION, parent);
    return 0;
}

}  // namespace Varnock
