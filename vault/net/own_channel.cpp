// Connection set-up: proxy discovery, TCP (through the proxy's tunnel when
// there is one), the own channel's handshake with a fall-back to TLS, and
// re-keying after a login.
#include "vault/net/own_channel.h"

#include <openssl/rand.h>

#include <array>

#include "token/features/crypto.h"
#include "vault/net/proxy_discovery.h"
#include "vault/net/reply_deadline.h"
#include "vault/net/tcp_connection.h"
#include "vault/net/tls_connection.h"
#include "vault/vault_client.h"
#include "vault/vault_settings.h"

namespace Varnock {

int DeriveChannelKey(const uint8_t channel_key[32], const uint8_t random[kChannelRandomSize],
                     uint8_t key[32]) {
    return AesEcbCrypt(false, channel_key, random, key, kChannelRandomSize) == 0 ? 0 : kErrorGenFailure;
}

int DeriveAgreementKeys(const uint8_t secret[48], uint8_t client_receive_key[32],
                        uint8_t client_send_key[32]) {
    if (Sha256(secret, 48, client_receive_key) != 0 || Sha256(secret, 32, client_send_key) != 0)
        return kErrorGenFailure;
    return 0;
}

int VaultClient::ConnectUnlocked(const std::string& host, int port, int timeout_ms) {
    Disconnect();
    {
        std::lock_guard<std::mutex> lock(session_->status_mutex);
        session_->status.open_vault_id.clear();
    }
    {
        // Without the channel key no connection can work: say which setting
        // (DeploymentSettings::LastError names its group and key), not a time-out.
        Platform::SecureBytes channel_key;
        if (ReadChannelKey(channel_key) != 0) return kErrorBadConfiguration;
    }
    ConnectRequest request{FindProxyForHost(host, port), host, port, timeout_ms};
    int rc = OpenChannel(request);
    if (rc != 0 && !request.proxy.host.empty()) {
        // The proxy failed: once more, straight to the server.
        request.proxy.host.clear();
        rc = OpenChannel(request);
    }
    if (rc != 0) return kErrorTimeout;
    std::lock_guard<std::mutex> lock(session_->status_mutex);
    session_->status.connected = 1;
    session_->status.server_host = host;
    session_->status.server_port = port;
    return 0;
}

int VaultClient::OpenChannel(const ConnectRequest& request) {
    VaultClientState& s = *session_;
    Platform::SecureBytes channel_key;
    if (ReadChannelKey(channel_key) != 0) return kErrorGenFailure;  // reported by the settings
    if (s.connection->IsTls() == 1) s.connection = std::make_unique<TcpConnection>();
    int rc = s.connection->ConnectViaProxy(request.proxy, request.host, request.port, request.timeout_ms,
                                           cancel_poll);
    if (rc != 0) return rc;
    s.receive_sequence = 0;
    s.send_sequence = 0;

    std::array<uint8_t, kChannelHelloSize> hello{kChannelMagic[0], kChannelMagic[1]};
    Platform::WipeOnExit<std::array<uint8_t, kChannelHelloSize>> wipe_hello(hello);
    if (RAND_bytes(hello.data() + 2, kChannelRandomSize) != 1 ||
        s.connection->SendAll(hello.data(), hello.size(), cancel_poll) != 0) {
        s.connection->Close();
        return kErrorTimeout;
    }
    std::array<uint8_t, 32> key{};
    Platform::WipeOnExit<std::array<uint8_t, 32>> wipe_key(key);
    if (DeriveChannelKey(channel_key.data(), hello.data() + 2, key.data()) != 0 ||
        !s.gcm_send->SetKey(key.data(), GcmDirection::Send)) {
        s.connection->Close();
        return kErrorGenFailure;
    }

    // The server's answer: its magic within 10 s, then its random bytes,
    // which may come in a later piece (each silence as long, and with a
    // poll as long as it lets it). The whole greeting has an end however
    // slowly it trickles, and a cancel ends it at any point.
    auto& tcp = static_cast<TcpConnection&>(*s.connection);  // never TLS here
    ReplyDeadline deadline(kChannelGreetingTimeoutMs);
    const int64_t greeting_end = deadline.Extend(kChannelHelloSize);
    std::array<uint8_t, kChannelHelloSize> answer{};
    Platform::WipeOnExit<std::array<uint8_t, kChannelHelloSize>> wipe_answer(answer);
    bool own_channel =
        tcp.ReceiveWithin(answer.data(), 2, kChannelGreetingTimeoutMs, greeting_end, cancel_poll) == 0 &&
        answer[0] == kChannelMagic[0] && answer[1] == kChannelMagic[1] &&
        tcp.ReceiveWithin(answer.data() + 2, kChannelRandomSize,
                          SilenceLimit(kChannelGreetingTimeoutMs, cancel_poll), greeting_end, cancel_poll) == 0 &&
        DeriveChannelKey(channel_key.data(), answer.data() + 2, key.data()) == 0 &&
        s.gcm_receive->SetKey(key.data(), GcmDirection::Receive);
    if (own_channel) {
        s.encrypted = true;
        return 0;
    }
    // The server does not speak the own channel: TLS on the same host and
    // port decides. Messages then go plain inside TLS until a login re-keys.
    s.connection = std::make_unique<TlsConnection>();
    return s.connection->ConnectViaProxy(request.proxy, request.host, request.port, request.timeout_ms,
                                         cancel_poll);
}

int VaultClient::Rekey(const uint8_t receive_key[kVaultKeySize], const uint8_t send_key[kVaultKeySize]) {
    VaultClientState& s = *session_;
    if (s.connection->IsTls() == 1) {
        const uint8_t zero[kAesCounterSize] = {};
        if (!s.ctr_receive->SetKey(receive_key, zero) || !s.ctr_send->SetKey(send_key, zero))
            return kErrorGenFailure;
    } else {
        s.receive_sequence = 0;
        s.send_sequence = 0;
        if (!s.gcm_receive->SetKey(receive_key, GcmDirection::Receive) ||
            !s.gcm_send->SetKey(send_key, GcmDirection::Send))
            return kErrorGenFailure;
    }
    s.encrypted = true;
    return 0;
}

int VaultClient::SendKeyShare(const uint8_t* public_key, size_t length) {
    TlvBuffer request(length + 8);
    request.AppendBytes(0x06, public_key, length);
    request.Enclose(0x41);
    std::vector<uint8_t> reply;
    return Transact(request, reply, kReplyTimeoutMs);
}

int VaultClient::AgreeSessionKeys() {
    Platform::SecureBytes server_key;
    if (ReadServerPublicKey(server_key) != 0) return kErrorGenFailure;
    std::array<uint8_t, kEcdhPublicKeyMaxSize> own{};
    size_t own_length = own.size();
    std::array<uint8_t, kEcdhSecretSize> secret{};
    Platform::WipeOnExit<std::array<uint8_t, kEcdhSecretSize>> wipe_secret(secret);
    if (EcdhAgree(server_key.data(), server_key.size(), own.data(), &own_length, secret.data()) != 0)
        return kErrorGenFailure;
    std::array<uint8_t, 32> receive_key{}, send_key{};
    Platform::WipeOnExit<std::array<uint8_t, 32>> wipe_receive(receive_key), wipe_send(send_key);
    if (DeriveAgreementKeys(secret.data(), receive_key.data(), send_key.data()) != 0) return kErrorGenFailure;
    Platform::Wipe(secret.data(), secret.size());
    int rc = SendKeyShare(own.data(), own_length);
    if (rc != 0) return rc;
    return Rekey(receive_key.data(), send_key.data());
}

}  // namespace Varnock
