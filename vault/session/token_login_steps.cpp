// The logins a vault operation starts while it holds the session lock: as a
// member of a group, after moving to the server a vault lives on, and the
// registration of a group the server does not know yet. A token without a
// login side refuses them (50); callers then behave as after a refused login.
#include "vault/vault_client.h"

namespace Varnock {

int VaultClient::GroupLoginStep(VaultToken& token, const TokenId& group) {
    TokenLoginPeer* peer = token.LoginPeer();
    return peer != nullptr ? LoginWithTokenUnlocked(*peer, &group, "", false) : kErrorNotSupported;
}

int VaultClient::ReconnectStep(VaultToken& token, const std::string& address) {
    TokenLoginPeer* peer = token.LoginPeer();
    return peer != nullptr ? ReconnectAndLogin(*peer, address) : kErrorNotSupported;
}

int VaultClient::RegisterGroupStep(VaultToken& token, const TokenId& group) {
    TokenLoginPeer* peer = token.LoginPeer();
    return peer != nullptr ? RegisterTokenAssociation(*peer, group) : kErrorNotSupported;
}

}  // namespace Varnock
