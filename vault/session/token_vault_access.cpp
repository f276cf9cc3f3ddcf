/*
 * Carries out vault operations on one token handle, mostly by passing them straight through. What
 * it adds is the checking of slot numbers, the conversion of token information and the bookkeeping
 * of open sessions. Sessions form a stack: each opening adds one, each closing removes the newest,
 * and the destructor closes the rest. Operations on another token need either a target that is a
 * handle as well or a transport hook that reaches it.
 */
#include "vault/session/token_vault_access.h"

#include "token/features/piv_objects.h"
#include "token/token_result.h"

namespace Varnock {

// Unwinds sessions the caller left open, newest first, while the handle is still referenced.
TokenVaultAccess::~TokenVaultAccess() {
    while (!sessions_.empty()) CloseSession();
}

// Returns 0 even when the token could not be read, so callers must look at info.valid.
int TokenVaultAccess::GetInfo(int flags, VaultTokenInfo& info) {
    const TokenInfo read = token_.GetInfo(static_cast<uint32_t>(flags));
    info = VaultTokenInfo{};
    info.valid = read.valid != 0;
    info.kind = read.kind;
    info.applet_id = read.appletId;
    info.stored_id = read.storedId;
    info.applet_version = read.version;
    info.groups = read.namedGroups;
    return 0;
}

int TokenVaultAccess::GetSlotCertificate(int slot, std::vector<uint8_t>& object) {
    object.clear();
    // Valid slots run from 0 to kPivSlots - 1; the check comes first because the number indexes
    // the certificate array.
    if (slot < 0 || slot >= kPivSlots) return kTokenWrongParameters;
    object = token_.GetInfo(kInfoPiv).slotCertificates[static_cast<size_t>(slot)];
    return 0;
}

// The session is kept even if its result is an error, so every call needs its own CloseSession;
// skipping it after a failure would make a later close hit the wrong session.
int TokenVaultAccess::OpenSession(uint32_t rights) {
    sessions_.push_back(std::make_unique<TokenSession>(token_, static_cast<uint8_t>(rights)));
    return sessions_.back()->Result();
}

void TokenVaultAccess::CloseSession() {
    // Destroying the newest TokenSession ends it. With none open the call does nothing.
    if (!sessions_.empty()) sessions_.pop_back();
}

int TokenVaultAccess::GetRandomBytes(std::vector<uint8_t>& out, size_t count) {
    return token_.GetRandomBytes(out, count);
}

int TokenVaultAccess::CreateVaultKeyRecord(VaultKeyRecord& record) {
    return token_.CreateVaultKeyRecord(record);
}

int TokenVaultAccess::RewrapVaultKeyRecord(const VaultKeyRecord& existing, VaultKeyRecord& out,
                                           const std::vector<TokenId>& groups, bool replace_header) {
    return token_.RewrapVaultKeyRecord(existing, out, groups, replace_header);
}

int TokenVaultAccess::VaultCipher(const VaultKeyRecord& record, bool encrypt, const uint8_t* input,
                                  uint8_t* output, size_t length, const uint8_t iv[16],
                                  const uint8_t key[32]) {
    return token_.VaultCipher(record, encrypt, input, output, length, iv, key);
}

int TokenVaultAccess::RelayApdu(const uint8_t* apdu, size_t length, uint8_t* reply, size_t* reply_length) {
    return token_.RelayApdu(apdu, length, reply, reply_length);
}

int TokenVaultAccess::ApplyPivSlotOperation(PivSlotOperation& operation) {
    return token_.ApplyPivSlotOperation(operation);
}

int TokenVaultAccess::GeneralAuthenticate(int slot, uint8_t algorithm, const std::vector<uint8_t>& challenge,
                                          std::vector<uint8_t>& answer) {
    // The handle takes the slot index and finds the key reference itself.
    if (slot < 0 || slot >= kPivSlots) return kTokenWrongParameters;
    // The range check must precede this cast: slot 256 would become 0 and address another key.
    return token_.GeneralAuthenticate(static_cast<uint8_t>(slot), algorithm, challenge, answer);
}

int TokenVaultAccess::ApplyOperation(TokenOperationRequest& request, VaultToken& target) {
    // A Master reaches a target on this computer only through its handle.
    auto* local = dynamic_cast<TokenVaultAccess*>(&target);
    if (local == nullptr) return kTokenNotSupported;
    return token_.ApplyOperation(request, local->token_);
}

int TokenVaultAccess::ApplyRemoteOperation(TokenOperationRequest& request, const TokenId& target,
                                           CardTransportHook hook, void* user) {
    // The remote target is reached through the hook, so without one it is reported as absent.
    if (hook == nullptr) return kTokenAbsent;
    return token_.ApplyRemoteOperation(request, &target, hook, user);
}

}  // namespace Varnock
