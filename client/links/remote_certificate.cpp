// A server's request to put an RSA key pair and certificate into a PIV slot
// of the token connected here: written with the token's own rights when it
// has them, otherwise through its registered Master on this computer.
#include <wx/msgdlg.h>

#include <optional>

#include "dialogs/dlgkit/library_bracket.h"
#include "dialogs/dlgkit/worker.h"
#include "account/token_client.h"
#include "client/busy_cursor.h"
#include "client/certificates/certificate_slot_rules.h"
#include "dialogs/message_box/message_box.h"
#include "token/features/piv_objects.h"
#include "token/features/rights.h"
#include "token/text.h"
#include "vault/status.h"
#include "vault/session/token_vault_access.h"

namespace Varnock {
namespace {

// A slot holding no more than this counts as empty.
constexpr size_t kEmptySlotBytes = 32;

}  // namespace

// Settles all overwrite questions first, then tries to write with the token's own rights, and only
// after that asks for a Master. Returns kCancelledByUser when the user declined or has been told;
// other codes are left for the caller, RunRemoteKeyJob, to report.
int TokenClient::WriteRemoteCertificate(int type, int slot, const std::string& sessionCode) {
    Dlgkit::DialogLibraryBracket bracket;
    wxWindow* parent = windowHost ? windowHost->parentWindow : nullptr;
    auto show = [parent](const wchar_t* caption, const wchar_t* text, long style) {
        return ShowMessageBox(ApplyTokenTermsW(text), ApplyTokenTermsW(caption), style, parent);
    };

    const TokenInfo info = token.GetInfo(kInfoPiv);
    // `slot` counts from 0 here, although the user sees slots numbered from 1: with 24 slots, 0 to
    // 23 pass. The check must stay ahead of the slotCertificates lookup below, which uses it as an
    // index.
    if (!info.valid || slot < 0 || slot >= kPivSlots) return kErrorGenFailure;
    if (info.pivDataPresent && show(L"CHUID Already Exists",
                                    L"This USB token has a Card Holder Unique Identifier (CHUID). Writing a "
                                    L"certificate will clear the existing CHUID.\n\nWould you like to "
                                    L"continue anyway?",
                                    wxYES_NO | wxICON_EXCLAMATION) != wxYES)
        return kCancelledByUser;
    // An entry of 32 bytes passes without a question, one of 33 asks. wxNO_DEFAULT preselects No,
    // so pressing Enter does not overwrite the certificate.
    if (info.slotCertificates[static_cast<size_t>(slot)].size() > kEmptySlotBytes &&
        show(L"Certificate Already Exists",
             L"There is already a certificate in the specified slot on the USB security token. If you "
             L"continue the existing certificate will be overwritten. Would you like to continue anyway?",
             wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION) != wxYES)
        return kCancelledByUser;

    // Declared outside the block below because both ways of writing use it: alone with the token's
    // own rights, or together with the Master's access.
    TokenVaultAccess target(token);
    {
        // Asks for the PIN and the management key together. The enclosing block ends this session
        // object before the Master path begins.
        TokenSession session(token, kRightPin | kRightManagementKey);
        if (session.Result() == 0) {
            // Held in an optional so that the busy cursor can be ended by hand before the message
            // box below, instead of lasting until the return.
            std::optional<BusyCursorScope> busy(std::in_place);
            // Key generation takes seconds: the windows keep painting.
            int result = Dlgkit::RunWhileBusy(
                [&] { return vaultClient.ProcessRsaKeyRequest(target, type, slot, sessionCode, nullptr); });
            busy.reset();
            if (result == kErrorNotSupported && info.version < kRsa2048Version) {
                show(L"Public Key Type Not Supported",
                     L"This version of the USB security token only supports RSA-1024 public keys. The "
                     L"requested certificate size cannot be written.",
                     wxOK | wxICON_EXCLAMATION);
                // The reason has just been shown, so the code changes to the one for an outcome
                // already told.
                result = kCancelledByUser;
            }
            return result;
        }
        // The PIN verified but the card-management key refused: only the
        // registered Master can write.
        if (token.GetInfo(0).rights != kRightPin) return kErrorAccessDenied;
    }

    if (show(L"Registered Master Required",
             L"Writing a certificate to the connected USB token will require its registered Master. Please "
             L"connect the registered Master in order to continue.",
             wxOK | wxCANCEL | wxICON_INFORMATION) != wxOK)
        return kCancelledByUser;
    // A second client with its own token handle, used only to unlock the Master. The request
    // itself still goes through this object's vaultClient, which holds the signed-in session.
    TokenClient master;
    // When the token to be written is itself a Master, only a GrandMaster is accepted; for other
    // kinds either will do.
    const int kindFilter =
        info.kind == kTokenKindMaster ? kTokenKindGrandMaster : kTokenKindMasterOrGrandMaster;
    if (master.UnlockToken(kRightPin, kindFilter, true) != 0) return kCancelledByUser;
    TokenVaultAccess masterAccess(master.token);
    // Devices can be swapped while a box is open, so each round checks again that the target is
    // present and then that this Master is registered for it. The loop ends only by returning:
    // with the result of the write, or when the user gives up.
    for (;;) {
        while (!token.GetInfo(kInfoBasic).valid) {
            if (show(L"USB security token Not Found",
                     L"The USB token to be modified can no longer be found. Please connect the original USB "
                     L"token along with its Master in order to continue.",
                     wxOK | wxCANCEL | wxICON_INFORMATION) != wxOK)
                return kCancelledByUser;
        }
        if (master.token.GetRegistrationStatus(token) == 0) {
            BusyCursorScope busy;
            return Dlgkit::RunWhileBusy(
                [&] { return vaultClient.ProcessRsaKeyRequest(target, type, slot, sessionCode, &masterAccess); });
        }
        if (show(L"Registered Master Required",
                 L"The registered Master or GrandMaster for this USB security token cannot be found. Please "
                 L"connect the registered Master in order to continue.",
                 wxOK | wxCANCEL | wxICON_INFORMATION) != wxOK)
            return kCancelledByUser;
        // Drops the credentials of the Master that did not match before another one is unlocked.
        // The next round then starts with the target check again.
        master.token.ForgetCredentials();
        if (master.UnlockToken(kRightPin, kindFilter, true) != 0) return kCancelledByUser;
    }
}

}  // namespace Varnock
