// The client of the vault and management server: one session over plain TCP
// carrying the own AES-256-GCM channel, or TLS; one BER-TLV object per
// message. Every public operation X holds the session lock for its whole
// length and has a twin XUnlocked for callers that already hold it. Results
// are 0 or a status code of vault/status.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/secure_memory.h"
#include "token/features/login_records.h"
#include "token/handle/state_lock.h"
#include "token/card/tlv.h"
#include "token/token_id.h"
#include "vault/net/aes_context.h"
#include "vault/callbacks.h"
#include "vault/items/history_records.h"
#include "vault/items/item_messages.h"
#include "vault/items/item_pager.h"
#include "vault/items/key_messages.h"
#include "vault/management/key_request_messages.h"
#include "vault/management/management_policy.h"
#include "vault/net/net_connection.h"
#include "vault/net/proxy_info.h"
#include "vault/management/remote_messages.h"
#include "vault/soft_token/soft_token_proof.h"
#include "vault/soft_token/soft_token_store.h"
#include "vault/status.h"
#include "vault/session/token_login_peer.h"
#include "vault/session/vault_token.h"

namespace Varnock {

// The version sent in every hello.
inline constexpr char kClientVersion[] = "7.13.12";
// Largest value of one message.
inline constexpr size_t kMaxMessageValue = 1048576;
// Replies must begin to arrive within this time (commands 55 to 58: 120000 ms).
inline constexpr int kReplyTimeoutMs = 10000;
inline constexpr size_t kVaultKeySize = 32;

// A copy of a session's public state.
struct VaultClientStatus {
    uint8_t connected = 0;
    uint8_t authenticated = 0;
    int32_t vault_access_mode = 0;
    std::string redirect_address;  // "host" or "host:port" the session was moved to
    std::string open_vault_id;
    std::string server_host;  // the host of the last successful connect, kept across a redirect
    int32_t server_port = 0;
    int32_t messages_sent = 0;
    TokenId session_token{{0, 0, 0, 0, 0}};
};

// One connection attempt.
struct ConnectRequest {
    ProxyInfo proxy;
    std::string host;
    int port = 0;
    int timeout_ms = 0;
};

// The session. The public fields live in `status` behind `status_mutex`, a
// short lock of their own, so that GetSessionInfo reads them without the
// session lock and without tearing.
class VaultClientState {
public:
    VaultClientState();
    ~VaultClientState();
    VaultClientState(const VaultClientState&) = delete;
    VaultClientState& operator=(const VaultClientState&) = delete;

    std::unique_ptr<StateLock> lock;
    mutable std::mutex status_mutex;
    VaultClientStatus status;

    bool encrypted = false;
    std::unique_ptr<NetConnection> connection;  // always present; TcpConnection or TlsConnection
    uint64_t receive_sequence = 0;
    uint64_t send_sequence = 0;
    std::unique_ptr<AesCtrContext> ctr_receive;  // the layer inside TLS after a login
    std::unique_ptr<AesCtrContext> ctr_send;
    std::unique_ptr<AesGcmContext> gcm_receive;  // the own channel
    std::unique_ptr<AesGcmContext> gcm_send;
    std::map<std::string, uint8_t> identities;  // FormatTokenId text -> 1: logged in on this connection
    uint64_t vault_key_id = 0;
    bool key_loaded = false;
    Platform::SecureBytes vault_key;  // 32 bytes, locked in memory, wiped
    bool self_test_failed = false;
    Platform::SecureBytes cached_credentials;  // held encrypted
};

class VaultClient {
    CallbackPair callbacks_;  // first, for the two halves below

public:
    VaultClient();
    ~VaultClient();
    VaultClient(const VaultClient&) = delete;
    VaultClient& operator=(const VaultClient&) = delete;

    // Set by their owners; a dialog that puts in its own restores the
    // previous ones when it closes. Never freed by the client. A request
    // takes the pair once when it starts and keeps to it, so swapping them
    // while a request runs on another thread is safe.
    CallbackRef<MessageSink> message_sink{callbacks_, &VaultCallbacks::sink};
    CallbackRef<CancelPoll> cancel_poll{callbacks_, &VaultCallbacks::poll};
    // Both in one step; the pair they replace comes back.
    VaultCallbacks SwapCallbacks(const VaultCallbacks& next) { return callbacks_.Exchange(next); }
    VaultCallbacks Callbacks() const { return callbacks_.Get(); }

    // --- session (locked, with unlocked twins) ---
    // Resets the session, finds the proxy, opens the own channel (falling
    // back to TLS), retrying once straight to the server when a proxy fails.
    // 0 or 1460.
    int Connect(const std::string& host, int port, int timeout_ms);
    int ConnectUnlocked(const std::string& host, int port, int timeout_ms);
    // Wipes the cached credentials and resets the session.
    void Logout();
    void LogoutUnlocked();
    // A copy of the public fields, taken without the session lock.
    VaultClientStatus GetSessionInfo() const;
    // The session reset; keeps host, port, open vault id, cached credentials
    // and sequence numbers. Returns 0.
    int Disconnect();
    // The session lock, for callers that hold it across several unlocked calls.
    StateLock* SessionLock() const { return session_ ? session_->lock.get() : nullptr; }
    bool SelfTestFailed() const { return session_->self_test_failed; }

    // --- message transport (the caller holds the session lock) ---
    // Sends the request's content; `reply` then holds the response, whatever
    // the status. How every command is sent.
    int Transact(const TlvBuffer& request, std::vector<uint8_t>& reply, int timeout_ms);
    int Hello(const TokenId& token_id, std::string& redirect_address);
    // Hello, and when the server names another server, connect there and say
    // hello again (a second redirect is not followed).
    int HelloWithRedirect(const TokenId& token_id);

    // --- USB token login; the token's own steps come through TokenLoginPeer ---
    int LoginWithToken(TokenLoginPeer& token, const TokenId* group, std::string_view session_code);
    int LoginWithTokenUnlocked(TokenLoginPeer& token, const TokenId* group, std::string_view session_code,
                               bool hello_first);
    // Registers the association of the token itself or of one of its groups (43).
    int RegisterTokenAssociation(TokenLoginPeer& token, const TokenId& id);
    // The token's online approval, relayed through the server (5A); holds
    // the session lock only around the server exchange.
    int AuthorizeTokenWithServer(TokenLoginPeer& token);
    // For a vault another server serves: connect there ("host" or
    // "host:port") and log in again, with the cached soft token when no
    // token is present.
    int ReconnectAndLogin(TokenLoginPeer& token, const std::string& address);
    // 41 { 04 id }: the challenge into the front of 164 zero bytes; 2 when the
    // server does not know the identifier.
    int RequestTokenChallenge(const TokenId& id, std::vector<uint8_t>& challenge);
    // 42 { 04 block, 06 encrypted block, 05 code }: block holds the answer
    // (164 bytes) and then the server's proof. Shared by both logins.
    // `answered` (when given) is set when the server's reply carried a status.
    int SendLoginProof(std::vector<uint8_t>& block, std::string_view session_code,
                       const uint8_t* encrypted_block, bool* answered = nullptr);
    // 43: the registration of a token's association; only the status is used.
    int RegisterTokenBlob(const std::vector<uint8_t>& registration_data, const TokenId& blob83_id,
                          const TokenId& blob82_id, const std::string& name, const std::string& group_text_8c,
                          const std::string& group_text_8d, const std::vector<uint8_t>& registration_blobs,
                          const std::vector<TokenId>& groups);
    // 5A { 04 applet id, 05 challenge }: the server's answer for online approval.
    int RelayTokenChallenge(const TokenId& applet_id, const std::vector<uint8_t>& challenge,
                            std::vector<uint8_t>& answer);

    // --- soft-token login and cached credentials ---
    int LoginWithSoftToken(const TokenId& id, std::string_view pass_phrase, std::string_view session_code);
    int LoginWithSoftTokenUnlocked(const TokenId& id, std::string_view pass_phrase,
                                   std::string_view session_code);
    // 41 { 04 id, 05 counter }; unknown is set when the server no longer knows the token.
    int RequestSoftTokenChallenge(const TokenId& id, uint32_t counter, std::vector<uint8_t>& challenge,
                                  bool& unknown);
    // One exchange with one stored state (its pass phrase set from
    // `pass_phrase`); the proved state's first prepared image becomes the file.
    int ProveSoftTokenState(SoftTokenAssociation& record, std::string_view pass_phrase, const uint8_t* block,
                            std::string_view session_code, const SoftTokenPrepare& prepare,
                            SoftTokenProof& proof);
    // The soft token's file, then its pending images (newest first), each of
    // the server host:port, until the server proves one or answers anything
    // but a refusal. Call with the soft token's lock held.
    int ProveSoftToken(const SoftTokenLock& held, const TokenId& id, const std::string& host, int32_t port,
                       std::string_view pass_phrase, const uint8_t* block, std::string_view session_code,
                       const SoftTokenPrepare& prepare, SoftTokenProof& proof);
    // The login's body once the soft token's lock is held; `settled` (when
    // given) is false when the server may have taken a proof that got no answer.
    int LoginWithSoftTokenLocked(const SoftTokenLock& held, const TokenId& id, const std::string& host,
                                 int32_t port, std::string_view pass_phrase, std::string_view session_code,
                                 bool* settled);
    int LoginWithCachedCredentials();
    int LoginWithCachedCredentialsUnlocked();
    // The id's text and the pass phrase, held encrypted in memory.
    int StoreCachedCredentials(const TokenId& id, std::string_view pass_phrase);
    int FetchCachedCredentials(TokenId& id, Platform::SecureBytes& pass_phrase);

    // --- soft tokens on this computer ---
    // Readable soft tokens, newest file first; an empty host lists all,
    // otherwise host (ignoring case) and port must match.
    // A damaged file is set aside (kept for the user under another name) and
    // reported by TakeDamagedSoftTokens.
    std::vector<SoftTokenListEntry> ListSoftTokens(const std::string& host, int port);
    // The damaged files set aside since the last call, for the caller to tell the user.
    std::vector<DamagedSoftToken> TakeDamagedSoftTokens();
    int CreateSoftToken(const std::string& host, int port, const TokenId& id, uint32_t counter,
                        const std::string& account, std::string_view pass_phrase, const std::string& label,
                        bool overwrite);
    // 43 { 04 request blob, 06 account, 0A id }.
    // `answered` (when given) is set when the server's reply carried a status.
    int RegisterSoftTokenBlob(const std::vector<uint8_t>& request_blob, const std::string& account,
                              const TokenId& id, bool* answered = nullptr);
    // Empty new account or label keeps the stored one.
    int ChangeSoftTokenPassPhrase(const TokenId& id, std::string_view pass_phrase,
                                  std::string_view new_pass_phrase, const std::string& new_account,
                                  const std::string& new_label);

    // --- vault items (the token is reached through its vault seam) ---
    // The token's vault view: managed members, then vaults, shares and brand
    // groups, then its own groups. A 14-character id text lists that
    // identifier's view.
    int ListItems(VaultToken& token, std::vector<VaultItem>& items, const std::string& id_text, uint8_t flag,
                  bool* options_present);
    int ListItemsUnlocked(VaultToken& token, std::vector<VaultItem>& items, const std::string& id_text,
                          uint8_t flag, bool* options_present);
    // One entry per call (the first call sends the request); 2 at the end.
    int NextVaultItem(const TokenId* token_id, ItemPager& pager, VaultListEntry& entry);
    int NextGroupMember(const TokenId& token_id, uint8_t flag, ItemPager& pager, MemberEntry& entry);
    int GetItemProperties(const std::string& vault_id_text, std::vector<TokenId>& members, uint8_t flag,
                          std::string* server_address, uint8_t* key_mode);
    int OpenVault(VaultToken& token, const std::string& vault_id_text);
    int OpenVaultUnlocked(VaultToken& token, const std::string& vault_id_text);

    // --- vault keys and access lists ---
    int GetVaultKeys(VaultKeys& keys);
    int PutVaultKeys(uint64_t current_id, uint64_t check_id, uint64_t stored_id,
                     const std::vector<uint8_t>& record, const std::vector<MemberEntryBytes>* members);
    int LoadVaultKey(VaultToken& token, uint8_t key_mode);
    int CreateVaultKey(VaultToken& token, bool keyless);
    int GetVaultAccessList(std::vector<MemberEntryBytes>& entries, TokenId* owner);
    int GetVaultAccessListUnlocked(std::vector<MemberEntryBytes>& entries, TokenId* owner);
    int SetVaultAccessList(VaultToken& token, const std::vector<MemberEntryBytes>& entries,
                           bool take_ownership);
    int SetVaultAccessListUnlocked(VaultToken& token, const std::vector<MemberEntryBytes>& entries,
                                   bool take_ownership);
    // Runs inside the caller's lock.
    int DecryptVaultName(std::string& name, const std::string& stored_path);

    // --- saving items, policies and vault information ---
    int SaveItem(VaultToken& token, VaultItem& item, ManagementPolicy* policy,
                 const std::vector<TokenId>* token_ids);
    int SaveItemUnlocked(VaultToken& token, VaultItem& item, ManagementPolicy* policy,
                         const std::vector<TokenId>* token_ids);
    int SaveItemData(const SaveItemFields& fields, ItemId* stored_id);
    int GetPolicy(VaultToken& token, const std::string& id_text, std::string& name, ManagementPolicy& policy);
    int GetPolicyUnlocked(VaultToken& token, const std::string& id_text, std::string& name,
                          ManagementPolicy& policy);
    int GetPolicyData(const ItemId& policy_id, std::string* name, std::vector<uint8_t>* data);
    // The caller holds the session lock.
    int GetVaultInfo(std::string* name, std::string* description, uint64_t* capacity, uint64_t* free_space,
                     uint64_t* vault_id);
    int SetVaultNameAndDescription(const std::string& name, const std::string& description);
    int SetVaultNameAndDescriptionUnlocked(const std::string& name, const std::string& description);
    int SetVaultInfo(const std::string* name, const std::string* description);

    // --- histories ---
    int FetchAccessSessions(std::vector<VaultAccessRecord>& records, const TokenId* id, bool group);
    int ListAccessSessions(std::vector<VaultAccessRecord>& records, const TokenId* id, bool group);
    int ListAccessSessionsUnlocked(std::vector<VaultAccessRecord>& records, const TokenId* id, bool group);
    int FetchSessionActions(uint64_t session_id, std::vector<SessionActionRecord>& actions);
    int ListSessionActions(uint64_t session_id, std::vector<SessionActionRecord>& actions);
    int ListSessionActionsUnlocked(uint64_t session_id, std::vector<SessionActionRecord>& actions);
    // The caller holds the session lock.
    int ListManagementLog(std::vector<ManagementLogEntry>& entries);

    // --- remote management (replies may take 120000 ms) ---
    int ExchangeRemoteApdu(const MasterSideRequest& request, MasterSideReply& reply);
    int ExchangeManagementApdus(const TokenSideRequest& request, TokenSideReply& reply);
    // The body of RemoteApduHook: one APDU to the remote token; the card result.
    int ForwardApdu(const uint8_t* apdu, size_t length, uint8_t* reply, uint32_t* reply_length);
    int ProcessManagementRequests(VaultToken& master, ManagementPolicy& policy, bool sealed_only);
    int ProcessManagementRequestsUnlocked(VaultToken& master, ManagementPolicy& policy, bool sealed_only);
    int ServeRemoteManagement(VaultToken& token);
    int ServeRemoteManagementUnlocked(VaultToken& token);
    int RequestManagementPolicy(VaultToken& token, const std::string& policy_id_text, std::string& text,
                                uint8_t& status_byte, const std::string& pass_phrase);
    int RequestManagementPolicyUnlocked(VaultToken& token, const std::string& policy_id_text,
                                        std::string& text, uint8_t& status_byte,
                                        const std::string& pass_phrase);
    int FetchDuplicateSource(VaultToken& master, ManagementPolicy& policy);

    // --- remote PIV key requests ---
    int ProcessRsaKeyRequest(VaultToken& token, int type, int slot, const std::string& value,
                             VaultToken* master);
    int ProcessRsaKeyRequestUnlocked(VaultToken& token, int type, int slot, const std::string& value,
                                     VaultToken* master);
    int RequestRenewKeyData(const std::string& value, std::vector<uint8_t>& certificate);
    int RequestGenerateKeyData(const std::string& value, uint32_t exponent,
                               const std::vector<uint8_t>& modulus, std::vector<uint8_t>& certificate);
    int RequestImportKeyData(const std::string& value, bool with_crt, ImportedKey& key);
    int SendKeyResult(const std::string& value, const std::vector<uint8_t>& certificate,
                      const std::vector<uint8_t>& answer, const std::vector<uint8_t>& challenge);

private:
    friend struct VaultClientTestAccess;  // tests/vault/vault_client_access.h

    // The session's keys, cipher contexts and connection stay inside.
    VaultClientState& Session() { return *session_; }

    // --- connection set-up and the own channel ---
    int OpenChannel(const ConnectRequest& request);
    // A login as another identity than the session's: the server ties the
    // identities to their connection, so a session that has any starts again
    // on a new connection to the same server. 0, or the connect's failure.
    int RestartSessionForIdentity(const TokenId& id);
    // New keys for both directions after a login: GCM keys on the own
    // channel (sequence numbers restart at 0), the counter-mode layer in TLS.
    int Rekey(const uint8_t receive_key[kVaultKeySize], const uint8_t send_key[kVaultKeySize]);
    // ECDH with the server's public key (deployment setting), key share
    // (command 41), then Rekey.
    int AgreeSessionKeys();
    int SendKeyShare(const uint8_t* public_key, size_t length);

    // --- message transport below Transact, with the request's callbacks ---
    int SendMessage(const uint8_t* data, size_t count, const CancelPoll* poll);
    int ReceiveMessage(std::vector<uint8_t>& buffer, int timeout_ms, const CancelPoll* poll);
    int ReceiveResponse(std::vector<uint8_t>& buffer, int timeout_ms, const VaultCallbacks& callbacks);
    int Exchange(const uint8_t* data, size_t count, std::vector<uint8_t>& reply, int timeout_ms);

    int TokenSideLoop(VaultToken& token, uint32_t rights, TokenSideReply& last, bool serve);
    int ApplyFetchedPolicy(VaultToken& master, ManagementPolicy& policy);
    void SetOpenVault(const std::string& id);
    void SetAccessMode(int32_t mode);
    void ResetVaultKey();
    // The token logins that vault operations start inside their lock.
    int GroupLoginStep(VaultToken& token, const TokenId& group);
    int ReconnectStep(VaultToken& token, const std::string& address);
    int RegisterGroupStep(VaultToken& token, const TokenId& group);

    bool Connected() const {
        std::lock_guard<std::mutex> lock(session_->status_mutex);
        return session_->status.connected != 0;
    }

    // Sets a damaged soft-token file aside (not while another process works
    // on it) and records it for TakeDamagedSoftTokens.
    void SetDamagedFileAside(const TokenId& id);

    std::unique_ptr<VaultClientState> session_;
    std::mutex damaged_mutex_;
    std::vector<DamagedSoftToken> damaged_soft_tokens_;
};

// The token opens a vault key record: the 32 bytes after its magic,
// deciphered under the unwrap constant, are the vault key. The token's result.
int UnwrapVaultKeyWithToken(VaultToken& token, const VaultKeyRecord& record, uint8_t key[32]);

// The card transport hook that carries a remote Master operation's APDUs
// through the session given as user data (-2 without one).
int32_t RemoteApduHook(void* user, uint8_t* buffer, uint32_t length, uint8_t* reply, uint32_t* reply_length);

}  // namespace Varnock
