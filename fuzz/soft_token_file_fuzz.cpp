// Fuzz target for the soft-token file reader: files on disk can be damaged or
// foreign. A readable image must survive being written back and read again.
// Each input is tried as it is and with a matching digest appended, so that
// the record parser behind the digest check is reached too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "token/features/crypto.h"
#include "vault/soft_token/soft_token_association.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void ReadImage(const uint8_t* data, size_t size) {
    Varnock::SoftTokenAssociation record;
    if (!record.FromFile(data, size)) {
        Check(record.loaded == 0);
        return;
    }
    Check(record.loaded == 1 && record.key_set == 0 && record.secret_confirmed == 0);
    const std::vector<uint8_t> image = record.ToFile();
    Varnock::SoftTokenAssociation again;
    Check(again.FromFile(image));
    Check(again.token_id == record.token_id && again.host == record.host && again.account == record.account &&
          again.label == record.label && again.encrypted_secret == record.encrypted_secret &&
          again.login_counter == record.login_counter && again.port == record.port);
    Check(again.ToFile() == image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReadImage(data, size);
    std::vector<uint8_t> sealed(data, data + size);
    uint8_t digest[Varnock::kSha256Size];
    if (Varnock::Sha256(data, size, digest) == 0) {
        sealed.insert(sealed.end(), digest, digest + sizeof(digest));
        ReadImage(sealed.data(), sealed.size());
    }
    return 0;
}
