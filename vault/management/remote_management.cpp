// Remote management: the Master's side (58), the token's side (57), the APDU
// relay between them, and gathering a duplicate source for a policy.
#include <algorithm>
#include <ctime>

#include "vault/management/policy_checks.h"
#include "vault/vault_client.h"

namespace Varnock {
namespace {

constexpr size_t kRelayReplySize = 512;
// A Master's groups have identifiers from base + 1 to base + 63, where base is the Master's own
// identifier.
constexpr uint64_t kSubIdentifierRange = 64;

}  // namespace

// Plain function that the card layer can call; `user` is the VaultClient that ApplyFetchedPolicy
// passes along. A result of -2 stands for a broken exchange, not for an answer from the card.
int32_t RemoteApduHook(void* user, uint8_t* buffer, uint32_t length, uint8_t* reply, uint32_t* reply_length) {
    if (user == nullptr) return -2;
    return static_cast<VaultClient*>(user)->ForwardApdu(buffer, length, reply, reply_length);
}

// Sends one Master-side message and decodes its answer. The reply is emptied first, so a failed
// exchange leaves nothing from an earlier one in it.
int VaultClient::ExchangeRemoteApdu(const MasterSideRequest& request, MasterSideReply& reply) {
    reply = MasterSideReply{};
    std::vector<uint8_t> bytes;
    if (int rc = Transact(EncodeMasterSide(request), bytes, kRemoteReplyTimeoutMs); rc != 0) return rc;
    return DecodeMasterSide(bytes, reply);
}

int VaultClient::ExchangeManagementApdus(const TokenSideRequest& request, TokenSideReply& reply) {
    reply = TokenSideReply{};
    std::vector<uint8_t> bytes;
    if (int rc = Transact(EncodeTokenSide(request), bytes, kRemoteReplyTimeoutMs); rc != 0) return rc;
    return DecodeTokenSide(bytes, reply);
}

// Carries one card command to the far token: the command goes out in a Master-side message, and
// the answer brings the card's reply in e23 and its result code.
int VaultClient::ForwardApdu(const uint8_t* apdu, size_t length, uint8_t* reply, uint32_t* reply_length) {
    // The card layer's "reset the far end" comes without buffers; an empty
    // command would end the token's side of the exchange, so it is not sent.
    if (apdu == nullptr || length == 0 || reply == nullptr || reply_length == nullptr) return -2;
    MasterSideRequest request;
    request.apdu = std::vector<uint8_t>(apdu, apdu + length);
    MasterSideReply answer;
    if (ExchangeRemoteApdu(request, answer) != 0) return -2;
    // `*reply_length` comes in as the room in the buffer and goes out as the bytes written. A
    // longer answer is cut: 300 bytes into room for 256 gives 256.
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(*reply_length, answer.e23.size()));
    std::copy(answer.e23.begin(), answer.e23.begin() + n, reply);
    *reply_length = n;
    return static_cast<int>(answer.card_result);
}

int VaultClient::ProcessManagementRequests(VaultToken& master, ManagementPolicy& policy, bool sealed_only) {
    // Held over the whole run, since fetching, checking and applying take several messages that
    // other calls must not get between. The unlocked form takes no lock itself.
    StateLockGuard guard(SessionLock());
    return ProcessManagementRequestsUnlocked(master, policy, sealed_only);
}

// Works in two calls. The first, with `valid` at 0, fetches a request, decodes and checks it and
// on success returns with the policy valid; the next call with the same policy applies it.
int VaultClient::ProcessManagementRequestsUnlocked(VaultToken& master, ManagementPolicy& policy,
                                                   bool sealed_only) {
    if (policy.valid) return ApplyFetchedPolicy(master, policy);

    MasterSideRequest fetch;
    // A 0 is not written to the message at all, so a sealed-only fetch goes out without element
    // 08.
    fetch.flag = sealed_only ? 0 : 1;
    MasterSideReply reply;
    if (int rc = ExchangeRemoteApdu(fetch, reply); rc != 0) return rc;
    FetchedRequest fetched;
    if (int rc = SplitFetchedRequest(reply, fetched); rc != 0) return rc;
    if (int rc = DecodePolicyData(master, fetched.policy_data, policy, sealed_only); rc != 0) {
        if (rc == kErrorNotConnected) Disconnect();
        return rc;
    }
    VaultTokenInfo info;
    master.GetInfo(kInfoState, info);
    const PolicyCheck check = CheckFetchedPolicy(policy, fetched.target, reply.e22, info.stored_id,
                                                 static_cast<uint64_t>(std::time(nullptr)));
    if (check.report) {
        MasterSideRequest report;
        report.text = check.text;
        report.status = check.status_byte;
        MasterSideReply ignored;
        // The outcome of this exchange matters only when the check says so, as for a missing pass
        // phrase; otherwise the reason for the refusal is returned.
        const int reported = ExchangeRemoteApdu(report, ignored);
        if (check.report_decides && reported != 0) return reported;
        return check.result;
    }
    // These operations act on the token that asked, so its identifier replaces the one in the
    // policy. A modification keeps the target and policy identifier from its own encoding.
    if (policy.request.type != kOperationModify) {
        policy.policy_id = fetched.policy_id;
        policy.target = fetched.target;
    }
    return 0;
}

int VaultClient::ApplyFetchedPolicy(VaultToken& master, ManagementPolicy& policy) {
    // While this call runs, each command for the far token comes back through RemoteApduHook into
    // ForwardApdu, on the session that is already open.
    const int h = master.ApplyRemoteOperation(policy.request, policy.target, RemoteApduHook, this);
    MasterSideRequest report;
    MasterSideReply ignored;
    if (h != 0) {
        report.text = ApplyFailureText(policy.name, policy.target, h);
        report.status = kRemoteFailed;
        ExchangeRemoteApdu(report, ignored);
        return h == -2 ? kErrorNotConnected : kErrorGenFailure;
    }
    report.text = AppliedText(policy.name);
    report.status = kRemoteApplied;
    // The operation is already done on the token, so a report that fails to arrive does not change
    // the result.
    ExchangeRemoteApdu(report, ignored);

    // A limit of 0 means the policy may be used without end and is never counted. Otherwise 3 uses
    // become 2 and the policy is sealed and stored again with the new count.
    if (policy.max_uses != 0) {
        --policy.max_uses;
        SaveItemFields update;
        update.id = policy.policy_id;
        // The last use must not be stored as a count of 0: EncodePolicy leaves a 0 out, and the
        // policy would read back as unlimited.
        if (policy.max_uses == 0) {
            update.policy_data = std::vector<uint8_t>();  // used up: the stored data is emptied
            SaveItemData(update, nullptr);
        } else {
            std::vector<uint8_t> sealed;
            if (EncodePolicyData(master, policy, sealed) == 0) {
                update.policy_data = std::move(sealed);
                SaveItemData(update, nullptr);
            }
        }
    }
    if (policy.request.type == kOperationModify) {
        SaveItemFields groups;
        groups.id = policy.policy_id;
        // Set even when there are no groups, so that the update carries an empty list and not a
        // missing field.
        groups.token_ids = std::vector<TokenId>();
        for (const TokenGroup& g : policy.request.groups) groups.token_ids->push_back(g.id);
        SaveItemData(groups, nullptr);
    }
    // Makes the next ProcessManagementRequests call fetch a new request and not apply this one
    // again.
    policy.valid = 0;
    return 0;
}

// `last` must come in holding the first command from the Master. Each round runs it on the card,
// sends back the answer and receives the next one, until a reply has no command or a status other
// than continue. With `serve` an end other than applied becomes an error; without it the caller
// reads the outcome from `last`.
int VaultClient::TokenSideLoop(VaultToken& token, uint32_t rights, TokenSideReply& last, bool serve) {
    VaultTokenSession session(token, rights);
    while (!last.apdu.empty()) {
        std::vector<uint8_t> answer(kRelayReplySize);
        size_t n = answer.size();
        const int card = token.RelayApdu(last.apdu.data(), last.apdu.size(), answer.data(), &n);
        // After a failed command an empty answer goes back with the card's result code, not the
        // unused contents of the buffer.
        answer.resize(card == 0 ? n : 0);
        TokenSideRequest request;
        request.apdu_reply = std::move(answer);
        request.card_result = card;
        if (int rc = ExchangeManagementApdus(request, last); rc != 0) return rc;
        if (last.status != kRemoteContinue)
            return serve && last.status != kRemoteApplied ? kErrorGenFailure : 0;
    }
    return 0;
}

int VaultClient::ServeRemoteManagement(VaultToken& token) {
    StateLockGuard guard(SessionLock());
    return ServeRemoteManagementUnlocked(token);
}

// The opening message names no policy, only the token's two identifiers, and the start message
// follows once something is queued. The two error codes let the caller tell an empty queue from a
// Master that is not ready.
int VaultClient::ServeRemoteManagementUnlocked(VaultToken& token) {
    VaultTokenInfo info;
    token.GetInfo(kInfoState, info);
    if (int rc = HelloWithRedirect(info.stored_id); rc != 0) return rc;
    TokenSideRequest opening;
    opening.applet_id = info.applet_id;
    opening.stored_id = info.stored_id;
    TokenSideReply last;
    if (int rc = ExchangeManagementApdus(opening, last); rc != 0) return rc;
    if (last.status != kRemoteContinue) return kErrorFileNotFound;  // nothing queued
    TokenSideRequest start;
    // An explicit 0 is still written as element 07, whereas an unset result would be left out and
    // make the message empty.
    start.card_result = 0;
    if (int rc = ExchangeManagementApdus(start, last); rc != 0) return rc;
    if (last.status != kRemoteContinue) return kErrorNoMoreFiles;  // the Master has not started
    return TokenSideLoop(token, 0, last, true);
}

int VaultClient::RequestManagementPolicy(VaultToken& token, const std::string& policy_id_text,
                                         std::string& text, uint8_t& status_byte,
                                         const std::string& pass_phrase) {
    StateLockGuard guard(SessionLock());
    return RequestManagementPolicyUnlocked(token, policy_id_text, text, status_byte, pass_phrase);
}

// A result of 0 only means that the exchange itself went through. A refusal is also returned as 0,
// with its reason in `text` and `status_byte`, so callers must look at both.
int VaultClient::RequestManagementPolicyUnlocked(VaultToken& token, const std::string& policy_id_text,
                                                 std::string& text, uint8_t& status_byte,
                                                 const std::string& pass_phrase) {
    text.clear();
    status_byte = kRemoteContinue;
    VaultTokenInfo info;
    token.GetInfo(kInfoState, info);
    TokenSideRequest opening;
    opening.policy_id = ParseItemId(policy_id_text);
    // CheckFetchedPolicy computes the same digest over the target of the fetched request, so both
    // sides have to hash the same token identifier.
    if (!pass_phrase.empty()) opening.digest = PassPhraseDigest(info.applet_id, pass_phrase);
    opening.applet_id = info.applet_id;
    opening.stored_id = info.stored_id;
    TokenSideRequest start;
    start.card_result = 0;
    TokenSideReply last;
    for (const TokenSideRequest* request : {&opening, &start}) {
        if (int rc = ExchangeManagementApdus(*request, last); rc != 0) return rc;
        if (last.status != kRemoteContinue) {
            text = last.text;
            status_byte = last.status;
            return 0;
        }
    }
    const int rc = TokenSideLoop(token, kRightAnswer, last, false);
    text = last.text;
    status_byte = last.status;
    return rc;
}

// Fills in the source data that a duplicate needs. The blobs must have the size that fits the kind
// of the source; anything else counts as not found.
int VaultClient::FetchDuplicateSource(VaultToken& master, ManagementPolicy& policy) {
    TokenOperationRequest& r = policy.request;
    MasterSideRequest request;
    request.token = r.sourceId;
    MasterSideReply reply;
    if (int rc = ExchangeRemoteApdu(request, reply); rc != 0) return rc;
    r.sourceBlobs = reply.e21;
    const int source_kind = ClassifyTokenId(r.sourceId);
    const bool token_source = r.sourceBlobs.size() == kSourceBlobsToken && source_kind == kTokenKindOrdinary;
    const bool master_source = r.sourceBlobs.size() == kSourceBlobsMaster && source_kind == kTokenKindMaster;
    if (!token_source && !master_source) return kErrorFileNotFound;

    TokenId registrar;
    // The second 53-byte blob starts at offset 53, and its first five bytes are the identifier
    // taken as the registrar.
    std::copy(r.sourceBlobs.begin() + 53, r.sourceBlobs.begin() + 58, registrar.bytes.begin());
    VaultTokenInfo info;
    master.GetInfo(kInfoState, info);
    // When a GrandMaster duplicates a token whose registrar is not a GrandMaster, that registrar's
    // own second blob is needed as blob 82, along with its item name.
    if (info.kind == kTokenKindGrandMaster && ClassifyTokenId(registrar) != kTokenKindGrandMaster) {
        request.token = registrar;
        if (int rc = ExchangeRemoteApdu(request, reply); rc != 0) return rc;
        if (reply.e21.size() != kSourceBlobsMaster) return kErrorAccessDenied;
        r.sourceBlob82.insert(r.sourceBlob82.end(), reply.e21.begin() + 53, reply.e21.begin() + 106);
        std::vector<VaultItem> items;
        if (int rc = ListItemsUnlocked(master, items, "", 0, nullptr); rc != 0) return rc;
        const std::string registrar_text = FormatTokenId(registrar);
        for (const VaultItem& item : items) {
            if (item.id_text == registrar_text) r.sourceName88 = item.name;
        }
    } else {
        r.sourceBlob82.clear();
    }
    if (master_source) {
        std::vector<VaultItem> items;
        if (int rc = ListItemsUnlocked(master, items, FormatTokenId(r.sourceId), 1, nullptr); rc != 0)
            return rc;
        const uint64_t base = TokenIdToKey(r.sourceId);
        for (const VaultItem& item : items) {
            const TokenId id = ParseTokenId(item.id_text);
            const uint64_t key = TokenIdToKey(id);
            // Keeps only groups that belong to this source: with a base of 1000, keys 1001 to 1063
            // pass, while 1000 and 1064 do not.
            if (item.item_type != kItemTokenGroup || key <= base || key >= base + kSubIdentifierRange)
                continue;
            // Groups already in the policy keep their name and flags; only missing ones are added.
            if (FindGroup(r.groups, id) < 0) r.groups.push_back(TokenGroup{id, item.name, 1});
        }
    }
    return 0;
}

}  // namespace Varnock
