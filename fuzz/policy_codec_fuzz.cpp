// Fuzz target for stored management policies, which come from the server:
// the plain decoder (with and without a token that names groups) and the
// unsealing of policy data. The first byte picks the path; for the sealed
// path the target seals the rest itself with a stand-in Master, so that the
// digest check and the decoder behind it are reached. A decoded policy must
// encode to a form that decodes to the same encoding again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "testkit/test_deployment.h"
#include "tests/vault/fake_vault_token.h"
#include "token/features/crypto.h"
#include "vault/management/management_policy.h"
#include "vault/vault_key_settings.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Check(bool condition) {
    if (!condition) std::abort();
}

VaultTest::FakeVaultToken& Master() {
    static VaultTest::FakeVaultToken* master = [] {
        if (Testkit::UseTestDeployment() != 0) std::abort();
        return new VaultTest::FakeVaultToken(Varnock::ParseTokenId("81-00-00-10-00"),
                                             Varnock::kTokenKindMaster);
    }();
    return *master;
}

void CheckStable(const Varnock::ManagementPolicy& policy, Varnock::VaultToken* token) {
    const Bytes once = Varnock::EncodePolicy(policy);
    Varnock::ManagementPolicy again;
    Check(Varnock::DecodePolicy(once.data(), once.size(), token, again) == 0 && again.valid == 1);
    Check(Varnock::EncodePolicy(again) == once);
}

// The sealed form as a Master writes it: record head, digest, encoding,
// everything after the head enciphered under the record.
bool Seal(const Bytes& encoding, Bytes& out) {
    Varnock::PolicySealSettings seal;
    Varnock::VaultKeyRecord record{};
    if (Varnock::ReadPolicySealSettings(seal) != 0 || Master().CreateVaultKeyRecord(record) != 0)
        return false;
    uint8_t digest[Varnock::kSha256Size];
    if (Varnock::Sha256(encoding.data(), encoding.size(), digest) != 0) return false;
    out.assign(record.begin(), record.begin() + Varnock::kSealedHeadSize);
    out.insert(out.end(), digest, digest + sizeof(digest));
    out.insert(out.end(), encoding.begin(), encoding.end());
    uint8_t* sealed = out.data() + Varnock::kSealedHeadSize;
    return Master().VaultCipher(record, true, sealed, sealed, out.size() - Varnock::kSealedHeadSize,
                                seal.iv.data(), seal.parameter.data()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Varnock::VaultToken& master = Master();  // loads the test deployment first
    const Bytes input(data + 1, data + size);
    Varnock::ManagementPolicy policy;
    Varnock::VaultToken* token = (data[0] & 0x80) ? &master : nullptr;
    switch (data[0] % 3) {
        case 0:
            if (Varnock::DecodePolicy(input.data(), input.size(), token, policy) == 0)
                CheckStable(policy, token);
            break;
        case 1:
            if (Varnock::DecodePolicyData(Master(), input, policy, false) == 0)
                CheckStable(policy, &Master());
            break;
        default: {
            Bytes sealed;
            if (!Seal(input, sealed)) std::abort();
            if (Varnock::DecodePolicyData(Master(), sealed, policy, true) == 0)
                CheckStable(policy, &Master());
        }
    }
    return 0;
}
