// Fuzz target for the readers of the server's histories: access sessions
// (48), the file actions of one session (48 with a session identifier, each
// path read through the vault-name decryption and then folded) and the
// remote-management log (59). The first byte picks the reader; the rest is
// the reply message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/vault_key_settings_fixture.h"
#include "vault/items/history_records.h"
#include "vault/items/vault_names.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Check(bool condition) {
    if (!condition) std::abort();
}

constexpr uint8_t kKey[32] = {0x11, 0x22, 0x33, 0x44};

void Sessions(const Bytes& reply) {
    std::vector<Varnock::VaultAccessRecord> records;
    if (Varnock::DecodeAccessSessions(reply, records) == 0)
        Check(records.size() <= Varnock::kMaxAccessRecords);
}

void Actions(const Bytes& reply) {
    const Varnock::PathDecryptor decrypt = [](const std::string& stored, std::string& plain) {
        return Varnock::DecryptVaultPath(stored, kKey, TestVaultKeySettings(), plain);
    };
    std::vector<Varnock::SessionActionRecord> raw;
    if (Varnock::DecodeSessionActions(reply, decrypt, raw) != 0) return;
    Check(raw.size() <= Varnock::kMaxSessionActions);
    std::vector<Varnock::SessionActionRecord> folded;
    Varnock::FoldSessionActions(raw, folded);
    Check(folded.size() <= raw.size());
    for (const auto& action : raw) (void)Varnock::ActionText(action.action_code);
}

void ManagementLog(const Bytes& reply) {
    std::vector<Varnock::ManagementLogEntry> entries;
    const int rc = Varnock::DecodeManagementLog(reply, entries);
    Check(entries.size() <= Varnock::kMaxManagementLogEntries);
    if (rc == 0) Check(entries.size() <= reply.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const Bytes reply(data + 1, data + size);
    switch (data[0] % 3) {
        case 0:
            Sessions(reply);
            break;
        case 1:
            Actions(reply);
            break;
        default:
            ManagementLog(reply);
    }
    return 0;
}
