// The simulator's Master side: key derivation and transfer, which blobs a
// Master accepts, key levels, references reset through a Master's channel,
// the owner's data dropped when a Master provisions the token, and key
// removal.
#include "testkit/token_sim_master.h"

#include <openssl/evp.h>

#include <algorithm>

#include "platform/settings.h"
#include "testkit/token_sim.h"
#include "testkit/token_sim_features.h"
#include "token/card/card_connection.h"
#include "token/card/card_support.h"
#include "token/features/piv_objects.h"
#include "token/master/management_info.h"

namespace Testkit {

namespace {

using Varnock::TokenId;

constexpr TokenId kKey05{{0, 0, 0, 0, 0x05}};
constexpr TokenId kKey06{{0, 0, 0, 0, 0x06}};
constexpr TokenId kKey07{{0, 0, 0, 0, 0x07}};
constexpr TokenId kKey08{{0, 0, 0, 0, 0x08}};
constexpr TokenId kKey09{{0, 0, 0, 0, 0x09}};

Bytes Sha256(const Bytes& data) {
    Bytes out(32);
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &length, EVP_sha256(), nullptr);
    return out;
}

}  // namespace

// The key goes first and the five identifier bytes after it, so a 32-byte key hashes 37 bytes.
// MasterImport checks blobs and MasterKeyFor makes keys through this one function; a change in the
// byte order alters both together.
Bytes SimDeriveKey(const Bytes& key, const TokenId& id) {
    Bytes data = key;
    data.insert(data.end(), id.bytes.begin(), id.bytes.end());
    return Sha256(data);
}

Bytes SimFixedKey(const TokenId& id) {
    const char label[] = "simulated fixed key";
    // The array's terminating zero is left out, so the 19 characters of the label stand in for the
    // base key.
    return SimDeriveKey(Bytes(label, label + sizeof label - 1), id);
}

SimMasterState& TokenSimulator::Master() {
    std::lock_guard<std::mutex> hold(mutex_);
    return MasterLocked();
}

// Expects mutex_ to be held: Master() locks it, and locking a std::mutex twice from one thread is
// undefined.
SimMasterState& TokenSimulator::MasterLocked() {
    if (!master_) {
        master_ = std::make_shared<SimMasterState>();
        if (IsMasterKind()) {
            // emplace keeps a key that was already filed under one of these identifiers before the
            // state was first needed.
            for (const TokenId& id : {kKey07, kKey08, kKey09}) namedKeys_.emplace(id, SimFixedKey(id));
        }
    }
    return *master_;
}

// An empty base means the own key again, so after a reset a Master has to import its chain of
// blobs anew before it derives from a lower key. The key levels stay, as they outlive a reset.
void TokenSimulator::ResetMaster() {
    SimMasterState& m = MasterLocked();
    m.accepted.clear();
    m.base.clear();
    m.channelFromMaster = false;
    m.commandFromMaster = false;
}

// Accepts a chain step by step. With own key g, a blob (M, D(g, M)) passes by derivation from g;
// its key then joins the accepted list, so (T, D(D(g, M), T)) passes in the loop. Sent in the
// reverse order, the second blob is refused with 6982.
uint16_t TokenSimulator::MasterImport(const TokenId& id, const Bytes& key) {
    SimMasterState& m = MasterLocked();
    if (id == kKey08) return 0x6983;
    auto held = namedKeys_.find(id);
    bool ok = held != namedKeys_.end() && held->second == key;
    if (!ok) ok = SimDeriveKey(namedKeys_[appletId_], id) == key;
    for (size_t i = 0; !ok && i < m.accepted.size(); ++i) ok = SimDeriveKey(m.accepted[i], id) == key;
    if (!ok) return 0x6982;
    if (std::find(m.accepted.begin(), m.accepted.end(), key) == m.accepted.end()) m.accepted.push_back(key);
    // The base follows the latest accepted blob, even one already in the list: importing an
    // earlier blob again moves derivation back to its key.
    m.base = key;
    return 0x9000;
}

bool TokenSimulator::MasterKeyFor(uint8_t p1, const TokenId& id, Bytes& key) {
    SimMasterState& m = MasterLocked();
    auto held = namedKeys_.find(id);
    if (held != namedKeys_.end()) {
        key = held->second;
        return true;
    }
    // A held key has won by now whatever P1 is; without one, P1 other than 1 fails and leaves
    // `key` untouched.
    if (p1 != 1) return false;
    key = SimDeriveKey(m.base.empty() ? namedKeys_[appletId_] : m.base, id);
    return true;
}

void TokenSimulator::KeyArrived(const TokenId& id, uint8_t level) {
    MasterLocked().keyLevels[id] = level;
    // Key 05 opens every provisioning (register, duplicate, clear): the
    // applet hands the token over, so nothing of its last owner stays.
    // A Server Token keeps its fixed PIN.
    if (id == kKey05 && appletId_.bytes[0] != Varnock::kKindByteServerToken) ForgetOwnerLocked();
}

void TokenSimulator::ForgetOwnerLocked() {
    // The description is emptied, as a clear writes it; the rest goes.
    objects_[Varnock::kTagDescription] = {};
    for (uint32_t tag : {0x5FC503u, 0x5FC504u, 0x5FC505u, Varnock::kTagPinTimeStamp}) objects_.erase(tag);
    // Only the two texts are emptied: the list is decoded and encoded again to keep its other
    // contents, and a token without a list gets none.
    if (auto list = objects_.find(Varnock::kTagSecondGroupList); list != objects_.end()) {
        Varnock::GroupList groups = Varnock::DecodeGroupList(list->second);
        groups.text8C.clear();
        groups.text8D.clear();
        list->second = Varnock::EncodeGroupList(groups);
    }
    // The PIN and the answers go back to what the factory set.
    const uint8_t firstAnswer = FirstAnswerReference();
    // From version 112 on this removes A2, A3 and A4, before that 82, 83 and 84. Erasing first
    // means a factory value set below starts unverified with a fresh try count.
    for (uint8_t n = 0; n < 3; ++n) references_.erase(static_cast<uint8_t>(firstAnswer + n));
    references_.erase(Varnock::kReferencePin);
    const auto factory = [&](const char* key, uint8_t reference) {
        Platform::SecureBytes value;
        // Leaving before references_[reference] is touched keeps the reference absent when the
        // deployment has no value for it.
        if (Platform::DeploymentSettings::Get().GetBytes("token", key, value) != Platform::kSettingOk) return;
        Reference& ref = references_[reference];
        ref.value = Varnock::ReferenceCardForm(reference, {reinterpret_cast<const char*>(value.data()), value.size()});
    };
    factory("factory_pin", Varnock::kReferencePin);
    factory("no_answer_value", firstAnswer);
    // The smart card side: keys, certificates and the identity objects.
    FeaturesLocked().pivKeys.clear();
    for (auto it = objects_.begin(); it != objects_.end();) {
        // Dropping the low byte matches the tags 5FC100 to 5FC1FF; the offline-use counter lies
        // among the tags spared.
        const bool piv = (it->first >> 8) == 0x5FC1 && it->first != Varnock::kTagOfflineUseCounter;
        it = piv ? objects_.erase(it) : std::next(it);
    }
}

void TokenSimulator::ChannelExported(const TokenId& id) {
    // A plain assignment, so a later export under another identifier ends the Master mode.
    MasterLocked().channelFromMaster = id == kKey05 || id == kKey06;
}

bool TokenSimulator::CommandFromMaster(bool enveloped) {
    SimMasterState& m = MasterLocked();
    // A command sent outside the envelope does not count, even while a Master's channel is open.
    m.commandFromMaster = enveloped && m.channelFromMaster;
    return m.commandFromMaster;
}

TokenSimulator::Reply TokenSimulator::RemoveKey(const Bytes& data) {
    if (data.size() != 5) return {{}, 0x6A80};
    TokenId id;
    std::copy(data.begin(), data.end(), id.bytes.begin());
    if (namedKeys_.erase(id) == 0) return {{}, 0x6A88};
    MasterLocked().keyLevels.erase(id);
    return {};
}

}  // namespace Testkit
