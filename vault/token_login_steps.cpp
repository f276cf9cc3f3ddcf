// The logins a vault operation starts while it holds the session lock: as a
// member of a group, after moving to the server a vault lives on, and the
// registration of a group the server does not know yet. They are refused
// (status 50) until the token login of the session is bound here; callers
// then behave as after a refused login.
#include "vault/vault_client.h"

namespace Varnock {

int VaultClient::GroupLoginStep(VaultToken&, const TokenId&) {
    return kErrorNotSupported;
}

int VaultClient::ReconnectStep(VaultToken&, const std::string&) {
    return kErrorNotSupported;
}

int VaultClient::RegisterGroupStep(VaultToken&, const TokenId&) {
    return kErrorNotSupported;
}

}  // namespace Varnock
