/*
 * Keeps, under one mutex, which token logged in on each connection, and from that stamps sessions
 * and management entries with a token, a name and the time. RecordLogin has to come first on a
 * connection: RecordOpening and RecordManagement drop what comes from a connection without one.
 * Sessions and Log hand out copies, so callers read them without the lock.
 */
#include "testkit/vault_server_history.h"

#include <ctime>

namespace Testkit {

namespace {

constexpr char kLoopback[] = "127.0.0.1";

uint64_t Now() {
    return static_cast<uint64_t>(std::time(nullptr));
}

}  // namespace

void ServerHistory::NameToken(const Varnock::TokenId& id, const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    names_[id] = name;
}

// Takes no lock itself: its callers hold mutex_, which one thread must not lock twice. The name is
// copied into the record now, so a later NameToken leaves earlier entries as they were.
bool ServerHistory::Who(uint64_t connection, VaultServerItems::AccessRecord& record) {
    const auto found = logins_.find(connection);
    if (found == logins_.end()) return false;
    record.token = found->second;
    const auto name = names_.find(record.token);
    record.token_name = name != names_.end() ? name->second : Varnock::FormatTokenId(record.token);
    return true;
}

void ServerHistory::RecordLogin(uint64_t connection, const Varnock::TokenId& token) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set before Who, which looks the token up here; a second login on the connection replaces the
    // first.
    logins_[connection] = token;
    VaultServerItems::AccessRecord record;
    Who(connection, record);
    record.time = Now();
    record.session = nextSession_++;
    record.address = kLoopback;
    sessions_.push_back(record);
}

void ServerHistory::RecordOpening(uint64_t connection, uint64_t vault, const std::string& vault_name) {
    std::lock_guard<std::mutex> lock(mutex_);
    VaultServerItems::AccessRecord record;
    if (!Who(connection, record)) return;
    record.time = Now();
    record.session = nextSession_++;
    record.address = kLoopback;
    record.vault_name = vault_name;
    record.vault_number = vault;
    sessions_.push_back(record);
}

void ServerHistory::RecordManagement(uint64_t connection, const std::vector<uint8_t>& item,
                                     const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    VaultServerItems::AccessRecord who;
    if (!Who(connection, who)) return;
    LogEntry entry;
    entry.time = Now();
    entry.item = item;
    entry.token = who.token;
    entry.name = name;
    if (entry.name.empty() && item.size() == 6) {
        Varnock::TokenId target;
        // Skips the leading byte: 00 05 00 00 00 01 looks up the token 05 00 00 00 01.
        std::copy(item.begin() + 1, item.end(), target.bytes.begin());
        const auto known = names_.find(target);
        entry.name = known != names_.end() ? known->second : Varnock::FormatTokenId(target);
    }
    log_.push_back(entry);
}

std::vector<VaultServerItems::AccessRecord> ServerHistory::Sessions(const Varnock::TokenId* token,
                                                                    uint64_t vault) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<VaultServerItems::AccessRecord> chosen;
    for (const auto& record : sessions_) {
        // With a token the vault number is ignored; without one, vault 0 selects nothing.
        if (token ? record.token == *token : vault != 0 && record.vault_number == vault)
            chosen.push_back(record);
    }
    return chosen;
}

std::vector<ServerHistory::LogEntry> ServerHistory::Log() {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

}  // namespace Testkit
