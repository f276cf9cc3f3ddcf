// Hello, the first command of every session, and the server's redirect.
#include "vault/net/host_check.h"
#include "vault/vault_client.h"

namespace Varnock {
namespace {

constexpr uint32_t kHelloCommand = 0x40;
constexpr int kRedirectConnectTimeoutMs = 10000;
constexpr int kDefaultPort = 443;

}  // namespace

int VaultClient::Hello(const TokenId& token_id, std::string& redirect_address) {
    redirect_address.clear();
    TlvBuffer request(32);
    request.AppendBytes(0x04, token_id.bytes.data(), token_id.bytes.size());
    request.AppendString(0x05, kClientVersion);
    request.Enclose(kHelloCommand);
    std::vector<uint8_t> reply;
    int rc = Transact(request, reply, kReplyTimeoutMs);
    if (rc != 0) return rc;
    TlvReader reader(reply, false);
    if (!reader.Find(kHelloCommand) || !reader.Enter() || !reader.Find(0x20)) return kErrorInvalidParameter;
    redirect_address = reader.GetString();
    return 0;
}

int VaultClient::HelloWithRedirect(const TokenId& token_id) {
    std::string redirect;
    int rc = Hello(token_id, redirect);
    if (rc != 0 || redirect.empty()) return rc;

    // The address comes from the server: it must be a plain host and port
    // before it reaches a resolver or a CONNECT line.
    std::string host;
    int port = 0;
    if (!SplitHostPort(redirect, kDefaultPort, host, port)) return kErrorInvalidParameter;
    VaultClientStatus first = GetSessionInfo();
    if (ConnectUnlocked(host, port, kRedirectConnectTimeoutMs) != 0) return kErrorTimeout;
    {
        // The session keeps naming the first server.
        std::lock_guard<std::mutex> lock(session_->status_mutex);
        session_->status.server_host = first.server_host;
        session_->status.server_port = first.server_port;
        session_->status.redirect_address = redirect;
    }
    std::string ignored;  // a second redirect is not followed
    return Hello(token_id, ignored);
}

}  // namespace Varnock
