// The vault client object, its session state, the session reset and the
// locked entry points.
#include <algorithm>

#include "vault/net/aes_self_test.h"
#include "vault/net/tcp_connection.h"
#include "vault/vault_client.h"

namespace Varnock {
namespace {

// As the other connects a login makes on its own.
constexpr int kRestartConnectTimeoutMs = 10000;

}  // namespace

VaultClientState::VaultClientState()
    : lock(std::make_unique<StateLock>()),
      connection(std::make_unique<TcpConnection>()),
      ctr_receive(std::make_unique<AesCtrContext>()),
      ctr_send(std::make_unique<AesCtrContext>()),
      gcm_receive(std::make_unique<AesGcmContext>()),
      gcm_send(std::make_unique<AesGcmContext>()),
      vault_key(kVaultKeySize, 0) {}

VaultClientState::~VaultClientState() = default;  // SecureBytes wipe the key and credentials

VaultClient::VaultClient() : session_(std::make_unique<VaultClientState>()) {
    // Both always run.
    int ctr = SelfTestAesCtr();
    int gcm = SelfTestAesGcm();
    // A failed self-test does not stop construction; it is only recorded in the session state.
    session_->self_test_failed = ctr != 0 || gcm != 0;
}

VaultClient::~VaultClient() {
    if (!session_) return;
    // Both secrets are wiped here because Disconnect clears the key but leaves the cached
    // credentials alone.
    Platform::Wipe(session_->vault_key.data(), session_->vault_key.size());
    Platform::Wipe(session_->cached_credentials.data(), session_->cached_credentials.size());
    Disconnect();
    session_.reset();
}

// Keeps the cached credentials, so a later login can use them without asking; LogoutUnlocked wipes
// them first. Server host and port stay in the status too.
int VaultClient::Disconnect() {
    VaultClientState& s = *session_;
    s.vault_key_id = 0;
    s.key_loaded = false;
    Platform::Wipe(s.vault_key.data(), s.vault_key.size());
    bool was_connected;
    {
        std::lock_guard<std::mutex> lock(s.status_mutex);
        s.status.vault_access_mode = 0;
        s.status.redirect_address.clear();
        s.status.session_token = TokenId{{0, 0, 0, 0, 0}};
        was_connected = s.status.connected != 0;
    }
    // Either sign is enough: the socket may be open before the status says connected, or already
    // closed while the status still does.
    if (s.connection->IsOpen() || was_connected) {
        {
            // The status changes before the socket closes, so a concurrent GetSessionInfo does not
            // report a connection that is already gone. The mutex is released before Close.
            std::lock_guard<std::mutex> lock(s.status_mutex);
            s.status.connected = 0;
            s.status.authenticated = 0;
            s.status.messages_sent = 0;
        }
        s.connection->Close();
        s.encrypted = false;
        s.identities.clear();
    }
    return 0;
}

int VaultClient::RestartSessionForIdentity(const TokenId& id) {
    // A copy taken before Disconnect, which clears the connected flag and the session token needed
    // below.
    const VaultClientStatus was = GetSessionInfo();
    // The session can go on as it is when it already belongs to this token or has no identities
    // yet.
    if (id == was.session_token || session_->identities.empty()) return 0;
    Disconnect();
    if (!was.connected) return 0;
    return ConnectUnlocked(was.server_host, was.server_port, kRestartConnectTimeoutMs);
}

VaultClientStatus VaultClient::GetSessionInfo() const {
    std::lock_guard<std::mutex> lock(session_->status_mutex);
    return session_->status;
}

// Takes the session lock and leaves the work to the Unlocked form, which code already holding the
// lock calls directly.
int VaultClient::Connect(const std::string& host, int port, int timeout_ms) {
    StateLockGuard guard(SessionLock());
    return ConnectUnlocked(host, port, timeout_ms);
}

void VaultClient::LogoutUnlocked() {
    Platform::SecureBytes& credentials = session_->cached_credentials;
    Platform::WipeSecret(credentials);
    Disconnect();
}

void VaultClient::Logout() {
    StateLockGuard guard(SessionLock());
    LogoutUnlocked();
}

}  // namespace Varnock
