/*
 * Answers a test vault server's requests for vault lists, keys, members, saves, vault details and
 * histories from data held in memory. Install ties request codes to methods that read the
 * request's tagged elements and build a tagged reply or an error status. Test code fills in and
 * inspects the same data through the public methods, and one mutex covers both sides. A Properties
 * request that opens a vault should come before key and vault info requests, which act on the
 * vault it left in open_vault_. A ServerHistory, when given, is told of openings and saves and
 * supplies the histories.
 */
#include "testkit/vault_server_items.h"

#include <algorithm>

#include "testkit/token_login_service.h"
#include "testkit/vault_server_history.h"
#include "token/card/tlv.h"
#include "vault/items/key_messages.h"
#include "vault/status.h"

namespace Testkit {
namespace {

using Reply = VaultTestServer::Reply;

// Big-endian with no leading zero bytes: for 0x1234 the loop puts in 34, then 12 in front of it,
// giving 12 34. Zero gives an empty value, not a 00 byte.
std::vector<uint8_t> Int(uint64_t value) {
    std::vector<uint8_t> bytes;
    for (; value != 0; value >>= 8) bytes.insert(bytes.begin(), static_cast<uint8_t>(value));
    return bytes;
}

void Put(std::vector<uint8_t>& out, uint32_t tag, const std::vector<uint8_t>& value) {
    const auto element = VaultTestServer::Element(tag, value);
    out.insert(out.end(), element.begin(), element.end());
}

void Put(std::vector<uint8_t>& out, uint32_t tag, const std::string& value) {
    Put(out, tag, std::vector<uint8_t>(value.begin(), value.end()));
}

Reply Status(uint32_t status) {
    Reply reply;
    reply.status = status;
    return reply;
}

// Each call starts a new reader at the front of the content, so callers may ask for tags in any
// order. `value` is left untouched when the tag is missing.
bool Find(const std::vector<uint8_t>& content, uint32_t tag, std::vector<uint8_t>& value) {
    Varnock::TlvReader reader(content, false);
    if (!reader.Find(tag)) return false;
    reader.GetBytes(value);
    return true;
}

// An id that isn't exactly 5 bytes becomes the all-zero id, so the copy can't run past the array.
Varnock::TokenId IdOf(const std::vector<uint8_t>& bytes) {
    Varnock::TokenId id{{0, 0, 0, 0, 0}};
    if (bytes.size() == 5) std::copy(bytes.begin(), bytes.end(), id.bytes.begin());
    return id;
}

// Access sessions as 48 lists them, with the tokens' names after the entries.
Reply EncodeAccessRecords(const std::vector<VaultServerItems::AccessRecord>& records) {
    Reply reply;
    // Holds one name for each token, however many sessions it has: three sessions by two tokens
    // give three entries and two name pairs. emplace keeps the name from a token's first record if
    // later ones differ.
    std::map<Varnock::TokenId, std::string> names;
    for (const VaultServerItems::AccessRecord& r : records) {
        Put(reply.elements, 0x20, Int(r.time));
        Put(reply.elements, 0x28, Int(r.session));
        Put(reply.elements, 0x21, std::vector<uint8_t>(r.token.bytes.begin(), r.token.bytes.end()));
        Put(reply.elements, 0x22, r.address);
        Put(reply.elements, 0x23, Int(r.privilege));
        if (!r.vault_name.empty()) Put(reply.elements, 0x24, r.vault_name);
        if (!r.client_version.empty()) Put(reply.elements, 0x27, r.client_version);
        if (r.vault_number != 0) Put(reply.elements, 0x2C, Int(r.vault_number));
        names.emplace(r.token, r.token_name);
    }
    for (const auto& [token, name] : names) {
        Put(reply.elements, 0x25, std::vector<uint8_t>(token.bytes.begin(), token.bytes.end()));
        Put(reply.elements, 0x26, name);
    }
    return reply;
}

}  // namespace

// The handlers capture this object's address, so it must stay alive and in place while the server
// can still call them. Each handler method locks mutex_ itself, so none of them may call another.
void VaultServerItems::Install(VaultTestServer& server) {
    server.SetHandler(0x44, [this](const VaultTestServer::Request& r) { return VaultList(r); });
    server.SetHandler(0x45, [this](const VaultTestServer::Request&) { return ReadKeys(); });
    server.SetHandler(0x46, [this](const VaultTestServer::Request& r) { return StoreKeys(r.content); });
    server.SetHandler(0x47, [this](const VaultTestServer::Request& r) { return Properties(r); });
    server.SetHandler(0x48, [this](const VaultTestServer::Request& r) { return AccessHistory(r.content); });
    server.SetHandler(0x49, [this](const VaultTestServer::Request& r) { return Members(r.content); });
    server.SetHandler(0x4A, [this](const VaultTestServer::Request& r) { return SaveItem(r); });
    server.SetHandler(0x4C, [this](const VaultTestServer::Request& r) { return VaultInfo(r.content); });
    server.SetHandler(0x4D, [this](const VaultTestServer::Request& r) { return SetVaultInfo(r.content); });
    server.SetHandler(0x59, [this](const VaultTestServer::Request&) { return ManagementLog(); });
}

// Only the pointer is kept, so the history must outlive its use here. It is called with mutex_
// held and then takes its own mutex, so it must not call back into this class.
void VaultServerItems::UseHistory(ServerHistory* history) {
    std::lock_guard<std::mutex> lock(mutex_);
    history_ = history;
}

void VaultServerItems::AddVault(uint64_t number, Vault vault) {
    std::lock_guard<std::mutex> lock(mutex_);
    vaults_[number] = std::move(vault);
}

void VaultServerItems::AddBrandGroup(const Varnock::TokenId& id, const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    brand_groups_[Varnock::TokenIdToKey(id)] = name;
}

void VaultServerItems::AddMember(const Varnock::TokenId& of, Member member) {
    std::lock_guard<std::mutex> lock(mutex_);
    members_[of].push_back(std::move(member));
}

void VaultServerItems::AddKnownId(const Varnock::TokenId& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    known_.insert(id);
}

void VaultServerItems::UseLogins(TokenLoginService* logins) {
    std::lock_guard<std::mutex> lock(mutex_);
    logins_ = logins;
}

void VaultServerItems::HandOutPolicyIds(bool hand_out) {
    std::lock_guard<std::mutex> lock(mutex_);
    hand_out_policy_ids_ = hand_out;
}

void VaultServerItems::SetHistoryLengths(size_t access_sessions, size_t management_log) {
    std::lock_guard<std::mutex> lock(mutex_);
    access_sessions_ = access_sessions;
    management_log_ = management_log;
}

// Gives the actions consecutive times from 1000, so three get 1000, 1001 and 1002. It takes no
// lock, as SetTimedSessionActions locks mutex_ itself.
void VaultServerItems::SetSessionActions(std::vector<std::pair<int, std::string>> actions) {
    std::vector<Action> timed;
    uint64_t time = 1000;
    for (auto& [code, path] : actions) timed.push_back(Action{code, std::move(path), time++});
    SetTimedSessionActions(std::move(timed));
}

void VaultServerItems::SetTimedSessionActions(std::vector<Action> actions) {
    std::lock_guard<std::mutex> lock(mutex_);
    actions_ = std::move(actions);
}

void VaultServerItems::SetSessionActionsStatus(uint32_t status) {
    std::lock_guard<std::mutex> lock(mutex_);
    actions_status_ = status;
}

void VaultServerItems::SetAccessSessionsStatus(uint32_t status) {
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_status_ = status;
}

void VaultServerItems::SetAccessRecords(std::vector<AccessRecord> records) {
    std::lock_guard<std::mutex> lock(mutex_);
    given_records_ = true;
    access_records_ = std::move(records);
}

VaultServerItems::Vault VaultServerItems::GetVault(uint64_t number) {
    std::lock_guard<std::mutex> lock(mutex_);
    return vaults_[number];
}

VaultServerItems::Policy VaultServerItems::GetPolicy(const std::vector<uint8_t>& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    return policies_[id];
}

// Includes saves that were refused, because SaveItem adds each one before it checks the id.
std::vector<VaultServerItems::Save> VaultServerItems::Saves() {
    std::lock_guard<std::mutex> lock(mutex_);
    return saves_;
}

Reply VaultServerItems::VaultList(const VaultTestServer::Request& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint8_t> listed;
    // With a login service set, a request that names a token in 0x04 needs that token, or a
    // master, logged in on the same connection. Otherwise no check is made.
    if (logins_ != nullptr && Find(request.content, 0x04, listed) &&
        !logins_->LoggedIn(request.connection, IdOf(listed)) &&
        !logins_->LoggedInAsMaster(request.connection))
        return Status(Varnock::kErrorAccessDenied);
    Reply reply;
    for (const auto& [number, vault] : vaults_) {
        Put(reply.elements, 0x20, Int(number));
        Put(reply.elements, 0x22, vault.name);
        Put(reply.elements, 0x23, "kept by the server");
        Put(reply.elements, 0x25, Int(vault.kind_code));
    }
    for (const auto& [key, name] : brand_groups_) {
        Put(reply.elements, 0x20, Int(key));
        Put(reply.elements, 0x22, name);
        Put(reply.elements, 0x25, Int(3));
    }
    return reply;
}

// The id's length picks the answer: 6 bytes give one stored policy with its data, 5 bytes the
// members added under that id and the policies it owns. If there are none of either, the status is
// file not found, not an empty reply.
Reply VaultServerItems::Members(const std::vector<uint8_t>& content) {
    std::vector<uint8_t> id;
    if (!Find(content, 0x04, id)) return Status(Varnock::kErrorInvalidParameter);
    std::lock_guard<std::mutex> lock(mutex_);
    Reply reply;
    if (id.size() == 6) {
        auto found = policies_.find(id);
        if (found == policies_.end()) return Status(Varnock::kErrorFileNotFound);
        Put(reply.elements, 0x21, found->second.name);
        Put(reply.elements, 0x25, found->second.data);
        return reply;
    }
    auto found = members_.find(IdOf(id));
    bool any = false;
    if (found != members_.end()) {
        for (const Member& m : found->second) {
            Put(reply.elements, 0x20, m.id);
            Put(reply.elements, 0x21, m.name);
            // `extra` goes in as it stands, so it must already hold encoded elements.
            reply.elements.insert(reply.elements.end(), m.extra.begin(), m.extra.end());
            any = true;
        }
    }
    for (const auto& [policy_id, policy] : policies_) {
        // Changes queued for tokens are in the same map, under 00 and the token's id; the test for
        // 03 keeps them out of this list.
        if (policy_id.size() != 6 || policy_id[0] != 0x03 || policy.owner != IdOf(id)) continue;
        Put(reply.elements, 0x20, policy_id);
        Put(reply.elements, 0x21, policy.name);
        any = true;
    }
    if (!any) return Status(Varnock::kErrorFileNotFound);
    return reply;
}

Reply VaultServerItems::Properties(const VaultTestServer::Request& request) {
    Varnock::TlvReader reader(request.content, false);
    if (!reader.Find(0x04)) return Status(Varnock::kErrorInvalidParameter);
    const uint64_t number = reader.GetInteger();
    const uint64_t flag = reader.Find(0x05) ? reader.GetInteger() : 0;
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = vaults_.find(number);
    if (found == vaults_.end()) return Status(Varnock::kErrorFileNotFound);
    const Vault& vault = found->second;
    // Flag 0, or no 0x05 at all, opens the vault; with another flag the request only reads its
    // properties.
    if (flag == 0) {
        // One open vault is kept for the whole object, not one for each connection: the last
        // opening decides what ReadKeys, StoreKeys, VaultInfo, SetVaultInfo and the vault's
        // history work on.
        open_vault_ = number;
        if (history_) history_->RecordOpening(request.connection, number, vault.name);
    }
    Reply reply;
    // Entries are packed 6 bytes apiece and only the first 5 go out here: 12 bytes give bytes 0 to
    // 4 and 6 to 10. The bound drops an incomplete entry at the end. ReadKeys sends all 6.
    for (size_t i = 0; i + 6 <= vault.members.size(); i += 6)
        Put(reply.elements, 0x20,
            std::vector<uint8_t>(vault.members.begin() + i, vault.members.begin() + i + 5));
    if (!vault.server_address.empty()) Put(reply.elements, 0x21, vault.server_address);
    Put(reply.elements, 0x22, Int(vault.key_mode));
    return reply;
}

Reply VaultServerItems::ReadKeys() {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = vaults_.find(open_vault_);
    if (found == vaults_.end()) return Status(Varnock::kErrorAccessDenied);
    const Vault& vault = found->second;
    // Only key mode 0 with no record counts as having no key; in another mode the reply goes out
    // with an empty record.
    if (vault.key_mode == 0 && vault.record.empty()) return Status(Varnock::kStatusNoVaultKey);
    Reply reply;
    Put(reply.elements, 0x20, Int(vault.stored_id));
    Put(reply.elements, 0x21, vault.record);
    for (size_t i = 0; i + 6 <= vault.members.size(); i += 6)
        Put(reply.elements, 0x22,
            std::vector<uint8_t>(vault.members.begin() + i, vault.members.begin() + i + 6));
    Put(reply.elements, 0x23, Int(vault.key_mode));
    return reply;
}

Reply VaultServerItems::StoreKeys(const std::vector<uint8_t>& content) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = vaults_.find(open_vault_);
    if (found == vaults_.end()) return Status(Varnock::kErrorAccessDenied);
    Vault& vault = found->second;
    if (vault.refuse_writes) return Status(Varnock::kErrorAccessDenied);
    Varnock::TlvReader reader(content, false);
    // Collected apart from the vault, so a wrong entry length refuses the request before anything
    // in the vault has changed.
    std::vector<uint8_t> members;
    while (reader.FindNext(0x07)) {
        // A member entry is 6 bytes; the length comes from the client.
        if (reader.ValueLength() != 6) return Status(Varnock::kErrorInvalidParameter);
        members.insert(members.end(), reader.Value(), reader.Value() + 6);
    }
    // The loop has used up the reader, so it starts over for the single elements. One that is
    // missing leaves its field as it was, and an empty 0x06 keeps the old record.
    reader.Open(content.data(), content.size());
    if (reader.Find(0x04)) vault.check_id = reader.GetInteger();
    if (reader.Find(0x05)) vault.stored_id = reader.GetInteger();
    if (reader.Find(0x06) && reader.ValueLength() > 0) reader.GetBytes(vault.record);
    // Replaces the whole list: a request without 0x07 leaves the vault with no members.
    vault.members = std::move(members);
    return Reply{};
}

Reply VaultServerItems::SaveItem(const VaultTestServer::Request& request) {
    Save save;
    Varnock::TlvReader reader(request.content, false);
    while (reader.Next()) {
        std::vector<uint8_t> value;
        reader.GetBytes(value);
        if (reader.Tag() == 0x04) save.id = value;
        save.elements[static_cast<uint8_t>(reader.Tag())].push_back(std::move(value));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    saves_.push_back(save);
    std::vector<uint8_t> stored = save.id;
    // The name and sealed data of a policy save, kept under `id`.
    auto keep_policy = [&](const std::vector<uint8_t>& id) {
        // Creates the policy if the id is new. An element that wasn't sent leaves the name or data
        // as it was, and of a repeated one the first value counts.
        Policy& policy = policies_[id];
        if (save.elements.count(0x05))
            policy.name.assign(save.elements[0x05][0].begin(), save.elements[0x05][0].end());
        if (save.elements.count(0x08)) policy.data = save.elements[0x08][0];
    };
    if (stored.size() == 6 && stored[0] == 0x03) {
        // Five zero bytes after 03 ask for a new policy: with next_policy_ at 7, it is stored as
        // 03 00 00 00 00 07. The owner is set only then, so later saves don't change it.
        const bool created = std::all_of(stored.begin() + 1, stored.end(), [](uint8_t b) { return b == 0; });
        if (created) stored[5] = next_policy_++;
        keep_policy(stored);
        if (created && logins_ != nullptr) policies_[stored].owner = logins_->TokenOf(request.connection);
        // With handing out switched off, a policy save ends here: the reply carries no id and the
        // history gets no entry.
        if (!hand_out_policy_ids_) return Reply{};
    } else if (stored.size() == 5) {
        const Varnock::TokenId id = IdOf(stored);
        if (known_.count(id) == 0 && (logins_ == nullptr || !logins_->Knows(id)))
            return Status(Varnock::kErrorFileNotFound);
        // Makes the 6-byte form used as map key, in the log and in the reply: 05 00 00 00 01
        // becomes 00 05 00 00 00 01. The 00 keeps it apart from policies, which start with 03.
        stored.insert(stored.begin(), 0);
        // A policy sent with a token is the change queued for it.
        if (save.elements.count(0x08)) keep_policy(stored);
    } else {
        return Status(Varnock::kErrorInvalidParameter);
    }
    if (history_) {
        const bool policy = stored[0] == 0x03 && save.elements.count(0x05);
        history_->RecordManagement(
            request.connection, stored,
            policy ? std::string(save.elements[0x05][0].begin(), save.elements[0x05][0].end()) : "");
    }
    Reply reply;
    Put(reply.elements, 0x20, stored);
    return reply;
}

// The request's elements say which details are wanted, whatever their values; the answer has only
// those, in the fixed order below.
Reply VaultServerItems::VaultInfo(const std::vector<uint8_t>& content) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = vaults_.find(open_vault_);
    if (found == vaults_.end()) return Status(Varnock::kErrorAccessDenied);
    const Vault& vault = found->second;
    std::vector<uint8_t> ignored;
    Reply reply;
    if (Find(content, 0x20, ignored)) Put(reply.elements, 0x20, vault.name);
    if (Find(content, 0x21, ignored)) Put(reply.elements, 0x21, vault.description);
    if (Find(content, 0x22, ignored)) Put(reply.elements, 0x22, Int(vault.capacity));
    if (Find(content, 0x23, ignored)) Put(reply.elements, 0x23, Int(vault.free_space));
    if (Find(content, 0x24, ignored)) Put(reply.elements, 0x24, Int(open_vault_));
    return reply;
}

Reply VaultServerItems::SetVaultInfo(const std::vector<uint8_t>& content) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = vaults_.find(open_vault_);
    if (found == vaults_.end() || found->second.refuse_writes) return Status(Varnock::kErrorAccessDenied);
    std::vector<uint8_t> value;
    if (Find(content, 0x04, value)) found->second.name.assign(value.begin(), value.end());
    if (Find(content, 0x05, value)) found->second.description.assign(value.begin(), value.end());
    return Reply{};
}

Reply VaultServerItems::AccessHistory(const std::vector<uint8_t>& content) {
    std::lock_guard<std::mutex> lock(mutex_);
    Reply reply;
    std::vector<uint8_t> session;
    // The session number only selects this kind of answer. It isn't compared with anything, so
    // each session asked about gets the same actions.
    if (Find(content, 0x06, session)) {
        if (actions_status_ != 0) return Status(actions_status_);
        for (const Action& action : actions_) {
            Put(reply.elements, 0x29, Int(static_cast<uint64_t>(action.code)));
            Put(reply.elements, 0x2A, action.path);
            Put(reply.elements, 0x2B, Int(action.time));
        }
        return reply;
    }
    // The first source that applies wins: a set status, then the history, then given records, even
    // an empty list, and last the canned sessions.
    if (sessions_status_ != 0) return Status(sessions_status_);
    if (history_) return RecordedHistory(content);
    if (given_records_) return EncodeAccessRecords(access_records_);
    // Canned sessions by two tokens, with their names after the entries.
    const std::vector<uint8_t> tokens[2] = {{0x05, 0, 0, 0, 1}, {0x05, 0, 0, 0, 2}};
    // The two tokens take turns: i = 2 gives time 1700000002, session 3 and the first token again.
    // Both names follow even when the length is 0.
    for (size_t i = 0; i < access_sessions_; ++i) {
        Put(reply.elements, 0x20, Int(1700000000 + i));
        Put(reply.elements, 0x28, Int(i + 1));
        Put(reply.elements, 0x21, tokens[i % 2]);
        Put(reply.elements, 0x22, "192.0.2.7");
        Put(reply.elements, 0x23, std::vector<uint8_t>{'2'});
    }
    Put(reply.elements, 0x25, tokens[0]);
    Put(reply.elements, 0x26, "Ann");
    Put(reply.elements, 0x25, tokens[1]);
    Put(reply.elements, 0x26, "Ben");
    return reply;
}

// AccessHistory calls this with mutex_ held and history_ set, and both are needed here.
Reply VaultServerItems::RecordedHistory(const std::vector<uint8_t>& content) {
    std::vector<uint8_t> id;
    if (Find(content, 0x05, id)) return Reply{};  // groups log in as their tokens
    if (Find(content, 0x04, id)) {
        const Varnock::TokenId token = IdOf(id);
        return EncodeAccessRecords(history_->Sessions(&token, 0));
    }
    // With no id the question is about the vault opened last; if that is 0, the list is empty.
    return EncodeAccessRecords(history_->Sessions(nullptr, open_vault_));
}

Reply VaultServerItems::ManagementLog() {
    std::lock_guard<std::mutex> lock(mutex_);
    Reply reply;
    // A history replaces the canned log even while it has no entries, and the length set for the
    // log then has no effect.
    if (history_) {
        for (const ServerHistory::LogEntry& entry : history_->Log()) {
            Put(reply.elements, 0x24, Int(entry.time));
            Put(reply.elements, 0x20, entry.item);
            Put(reply.elements, 0x22,
                std::vector<uint8_t>(entry.token.bytes.begin(), entry.token.bytes.end()));
            Put(reply.elements, 0x21, entry.name);
            Put(reply.elements, 0x23, "127.0.0.1");
        }
        return reply;
    }
    for (size_t i = 0; i < management_log_; ++i) {
        // Policies and queued changes in turn, twelve hours apart.
        const bool policy = i % 2 == 0;
        // Entry 2 is a policy again, at 1700000000 + 86400 = 1700086400, one day after entry 0.
        Put(reply.elements, 0x24, Int(1700000000 + i * 43200));
        Put(reply.elements, 0x20,
            std::vector<uint8_t>{static_cast<uint8_t>(policy ? 0x03 : 0x05), 0, 0, 0, 0, 1});
        Put(reply.elements, 0x22, std::vector<uint8_t>{0x05, 0, 0, 0, 1});
        Put(reply.elements, 0x21, policy ? "Policy" : "Ann");
        Put(reply.elements, 0x23, "192.0.2.9");
    }
    return reply;
}

}  // namespace Testkit
