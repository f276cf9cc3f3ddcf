// Sends the maker's key-import blocks (CHANGE REFERENCE DATA with the
// block's P1 and the key reference); every block is wiped after sending.
#include "token/card/applet_versions.h"
#include "token/card/card_connection.h"
#include "token/features/piv_import_blocks.h"

namespace Varnock {

namespace {

constexpr uint8_t kInsChangeReference = 0x24;

// SendCommand takes a vector it can change, so the block goes out as a copy. The copy is wiped
// whether or not the command succeeded.
int SendBlock(CardConnection& card, uint8_t keyReference, KeyImportBlock& block) {
    std::vector<uint8_t> data(block.data.begin(), block.data.end());
    const int result = card.SendCommand(kInsChangeReference, block.p1, keyReference, data);
    if (!data.empty()) Platform::Wipe(data.data(), data.size());
    return result;
}

}  // namespace

// Chooses the form of the import. From kVersionNewReferences on, CRT is used when n and all five
// CRT parts are present, and d is then not needed. If one is missing, the plain form is tried.
int CardConnection::ImportRsaKey(uint8_t keyReference, int bits, uint32_t exponent,
                                 const std::vector<uint8_t>& n, const std::vector<uint8_t>& p,
                                 const std::vector<uint8_t>& q, const std::vector<uint8_t>& dp,
                                 const std::vector<uint8_t>& dq, const std::vector<uint8_t>& qinv,
                                 const std::vector<uint8_t>& d) {
    if (version >= kVersionNewReferences) {
        if (exponent == 0) return kTokenWrongData;
        if (!n.empty() && !p.empty() && !q.empty() && !dp.empty() && !dq.empty() && !qinv.empty()) {
            return ImportRsaKeyCrt(keyReference, bits, exponent, n, p, q, dp, dq, qinv);
        }
    }
    // Older versions come straight here and ignore the CRT parts, so a key given without d ends in
    // kTokenWrongData.
    if (exponent == 0 || n.empty() || d.empty()) return kTokenWrongData;
    return ImportRsaKeyPlain(keyReference, bits, exponent, n, d);
}

int CardConnection::ImportRsaKeyPlain(uint8_t keyReference, int bits, uint32_t exponent,
                                      const std::vector<uint8_t>& n, const std::vector<uint8_t>& d) {
    KeyImportBlock block;
    // The builder picks the layout from the version and refuses 2048 bits on an older token before
    // anything is sent.
    const int result = BuildRsaPlainBlock(version, bits, exponent, n, d, block);
    if (result != kTokenOk) return result;
    return SendBlock(*this, keyReference, block);
}

// Neither this method nor the builder looks at the version; ImportRsaKey has done so, and another
// caller must do the same.
int CardConnection::ImportRsaKeyCrt(uint8_t keyReference, int bits, uint32_t exponent,
                                    const std::vector<uint8_t>& n, const std::vector<uint8_t>& p,
                                    const std::vector<uint8_t>& q, const std::vector<uint8_t>& dp,
                                    const std::vector<uint8_t>& dq, const std::vector<uint8_t>& qinv) {
    KeyImportBlock block;
    const int result = BuildRsaCrtBlock(bits, exponent, n, p, q, dp, dq, qinv, block);
    if (result != kTokenOk) return result;
    return SendBlock(*this, keyReference, block);
}

int CardConnection::ImportEccKey(uint8_t keyReference, int bits, const std::vector<uint8_t>& scalar,
                                 const std::vector<uint8_t>& x, const std::vector<uint8_t>& y) {
    // There is no ECC layout for older versions. Empty parts are refused here because the builder
    // would pad them to zeros and accept them.
    if (version < kVersionNewReferences || scalar.empty() || x.empty() || y.empty()) return kTokenWrongData;
    KeyImportBlock block;
    const int result = BuildEccBlock(bits, scalar, x, y, block);
    if (result != kTokenOk) return result;
    return SendBlock(*this, keyReference, block);
}

}  // namespace Varnock
