/*
 * Plays a token's applet in memory: raw command bytes go in, data and a status word come out.
 * Process takes the lock and records the exchange, ProcessLocked applies armed failures and
 * unwraps enveloped commands, Dispatch joins chained pieces and picks a handler, and Answer holds
 * reply data until GetResponse fetches it. Objects, references and named keys outlast Reset; the
 * channel key, chain, pending reply and cipher run do not. A host exports the channel key through
 * KeyExchange before it can envelope commands. Handlers run with the non-recursive mutex_ held, so
 * they must not call public methods that lock it.
 */
#include "testkit/token_sim.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/secure_memory.h"
#include "platform/settings.h"
#include "testkit/sim_crypto.h"
#include "testkit/token_sim_features.h"
#include "testkit/token_sim_master.h"
#include "token/card/apdu.h"
#include "token/card/secure_channel.h"
#include "token/card/tlv.h"

namespace Testkit {

namespace {

using Varnock::TlvBuffer;
using Varnock::TlvReader;
using Varnock::TokenId;

constexpr size_t kObjectCapacity = 8192;
// T=1 offered, nine historical bytes ("TOKENSIM1"), check byte: a valid
// 14-byte answer to reset that no model pattern matches.
constexpr uint8_t kDefaultAtr[] = {0x3B, 0x89, 0x80, 0x01, 0x54, 0x4F, 0x4B,
                                   0x45, 0x4E, 0x53, 0x49, 0x4D, 0x31, 0x35};
// Written over secret data bytes in the trace. The length is kept, so a trace still shows how much
// was sent.
constexpr uint8_t kMask = 0x2A;
constexpr TokenId kAnonymous{};  // relay slot filled without a partner name
// The key that KeyExchange exports as its second blob (0x82) is filed in namedKeys_ under this
// identifier.
constexpr TokenId kSecondBlobId{{0x00, 0x00, 0x00, 0x00, 0x08}};

// Instructions whose data is a secret (PINs, keys, relayed plaintext).
bool SecretData(uint8_t ins) {
    // An instruction missing from this list has its data kept in the trace as it was sent.
    switch (ins) {
        case 0x20:
        case 0x24:
        case 0xE6:
        case 0xE7:
        case 0xE8:
        case 0xEB:
            return true;
        default:
            return false;
    }
}

Bytes StatusOnly(uint16_t sw) {
    return {static_cast<uint8_t>(sw >> 8), static_cast<uint8_t>(sw)};
}

// The low byte of 61xx says how much is left, and 00 stands for 256 or more: 300 bytes remaining
// give 0x6100, 44 give 0x612C.
uint16_t MoreData(size_t remaining) {
    return static_cast<uint16_t>(0x6100 | (remaining >= 256 ? 0 : remaining));
}

std::string Hex(const Bytes& bytes, size_t count) {
    std::string out;
    // Room for a space, two digits and the terminating null.
    char part[4];
    for (size_t i = 0; i < std::min(count, bytes.size()); ++i) {
        std::snprintf(part, sizeof part, i ? " %02X" : "%02X", bytes[i]);
        out += part;
    }
    return out;
}

Bytes Element(uint32_t tag, const Bytes& value) {
    // The 8 spare bytes are for the tag and length in front of the value.
    TlvBuffer buffer(value.size() + 8);
    buffer.AppendBytes(tag, value);
    return buffer.Release();
}

// The value of `tag` inside the template `outer` (0: at the top level).
bool FindValue(const Bytes& data, uint32_t outer, uint32_t tag, Bytes& value) {
    // A new reader per lookup starts again at the first element, so callers may ask for tags in
    // whatever order they like. On false, value is untouched.
    TlvReader reader(data, true);
    if (outer && (!reader.Find(outer) || !reader.Enter())) return false;
    if (!reader.Find(tag)) return false;
    reader.GetBytes(value);
    return true;
}

// The deployment is read at each use, so that a test may load its
// deployment at any time; each use reads only the values it needs (all of
// them at each command cost more than the command itself).
bool DeploymentComplete() {
    Varnock::MakerIdentification maker;
    Varnock::ChannelMaterial channel;
    return Varnock::LoadMakerIdentification(maker) == 0 && Varnock::LoadChannelMaterial(channel) == 0;
}

// The block that encrypts each wrapped command's counter block; zeros
// without a deployment (no command then unwraps right).
struct WrapBlock {
    uint8_t bytes[Varnock::kCounterBlock] = {};
    WrapBlock() {
        Platform::SecureBytes value;
        if (Platform::DeploymentSettings::Get().GetBytes("token", "channel_wrap_block", sizeof bytes, value) ==
            Platform::kSettingOk)
            std::memcpy(bytes, value.data(), sizeof bytes);
    }
    // The bytes are wiped at the end of each use; copying is deleted so that no second copy needs
    // the same care.
    ~WrapBlock() { Platform::Wipe(bytes, sizeof bytes); }
    WrapBlock(const WrapBlock&) = delete;
    WrapBlock& operator=(const WrapBlock&) = delete;
};

}  // namespace

std::string TraceEntry::Header() const {
    // Five bytes are the command header, which lies before the masked part. An enveloped command
    // adds its own header in brackets, such as " [00 20 00 80 08]".
    std::string text = Hex(command, 5);
    if (!inner.empty()) text += " [" + Hex(inner, 5) + "]";
    return text;
}

TokenSimulator::TokenSimulator(const TokenId& appletId, int version)
    : appletId_(appletId), version_(version), atr_(kDefaultAtr, kDefaultAtr + sizeof kDefaultAtr) {
    channelKey_.resize(32);
    SimRandom(channelKey_.data(), channelKey_.size());
    Bytes own(32);
    SimRandom(own.data(), own.size());
    // The token's own key is filed under its own identifier. KeyExchange exports it from there,
    // and Cipher falls back to it when a run brings no key.
    namedKeys_[appletId_] = own;
    MasterLocked();
}

void TokenSimulator::ForgetVerified() {
    std::lock_guard<std::mutex> hold(mutex_);
    for (auto& [reference, state] : references_) state.verified = false;
}

void TokenSimulator::FactoryReset() {
    std::lock_guard<std::mutex> hold(mutex_);
    // Copied by value, because the map that holds it is cleared before the key is put back.
    const Bytes own = namedKeys_[appletId_];
    objects_.clear();
    references_.clear();
    namedKeys_.clear();
    namedKeys_[appletId_] = own;
    relayKeys_.clear();
    chain_.clear();
    pending_.clear();
    cipherKey_.clear();
    // Also a copy, since features_ is dropped next. Whether flash is present and how large it is
    // belong to the hardware, so these two values are carried into the new state; other features
    // start afresh.
    const SimCardFeatures hardware = FeaturesLocked();
    features_.reset();
    SimCardFeatures& features = FeaturesLocked();
    features.flashPresent = hardware.flashPresent;
    features.flashCapacityKib = hardware.flashCapacityKib;
    master_.reset();
    MasterLocked();
}

// Acts like a loss of power: verified flags, a half-received chain, an unread reply and the cipher
// run go, while stored values and remaining tries stay. The new channel key means that commands
// wrapped under the old one no longer unwrap.
void TokenSimulator::Reset() {
    std::lock_guard<std::mutex> hold(mutex_);
    for (auto& [reference, state] : references_) state.verified = false;
    SimRandom(channelKey_.data(), channelKey_.size());
    chain_.clear();
    pending_.clear();
    cipherKey_.clear();
    ResetFeatures();
    ResetMaster();
}

// Writes the stored state as text, one item per line, with values in hex: object 5 holding 0A FF
// becomes "object 5 0AFF". Remaining tries are part of it, so a failed PIN changes the text, but
// verified flags and the channel key are left out.
std::string TokenSimulator::Stored() const {
    std::lock_guard<std::mutex> hold(mutex_);
    std::string out;
    auto hex = [&out](const Bytes& bytes) {
        char digits[3];
        for (uint8_t b : bytes) {
            std::snprintf(digits, sizeof digits, "%02X", b);
            out += digits;
        }
    };
    auto line = [&out](const std::string& name) { out += "\n" + name + " "; };
    for (const auto& [tag, content] : objects_) {
        line("object " + std::to_string(tag));
        hex(content);
    }
    for (const auto& [reference, state] : references_) {
        line("reference " + std::to_string(reference) + " tries " + std::to_string(state.tries));
        hex(state.value);
    }
    for (const auto& [id, key] : namedKeys_) {
        line("key");
        hex(Bytes(id.bytes.begin(), id.bytes.end()));
        out += ' ';
        hex(key);
    }
    if (features_) {
        const SimCardFeatures& f = *features_;
        line("management key");
        hex(f.managementKey);
        line("puk " + std::to_string(f.pukDisabled));
        hex(f.puk);
        for (const auto& [reference, key] : f.pivKeys) {
            for (const auto& [part, value] : key.parts) {
                line("piv " + std::to_string(reference) + " " + part);
                hex(value);
            }
        }
        line("flash " + std::to_string(f.flashMode));
        for (const auto& [type, label] : f.volumeLabels) out += " " + std::to_string(type) + "=" + label;
    }
    if (master_) {
        for (const auto& [id, level] : master_->keyLevels) {
            line("level " + std::to_string(level));
            hex(Bytes(id.bytes.begin(), id.bytes.end()));
        }
    }
    return out;
}

void TokenSimulator::CopyStoredFrom(const TokenSimulator& other) {
    {
        // Locks both mutexes without risk of deadlock when two simulators copy from each other.
        // The other must be a different object, or the same mutex would be locked twice.
        std::scoped_lock hold(mutex_, other.mutex_);
        version_ = other.version_;
        atr_ = other.atr_;
        selectOverride_ = other.selectOverride_;
        objects_ = other.objects_;
        references_ = other.references_;
        namedKeys_ = other.namedKeys_;
        requireChannel_ = other.requireChannel_;
        requireChannelForChanges_ = other.requireChannelForChanges_;
        // The state behind the pointer is duplicated; sharing the pointer would let changes in one
        // simulator show up in the other.
        features_ = other.features_ ? std::make_shared<SimCardFeatures>(*other.features_) : nullptr;
        master_ = other.master_ ? std::make_shared<SimMasterState>(*other.master_) : nullptr;
    }
    // Called after the block because Reset locks mutex_ itself. It clears the verified flags that
    // came along with the copied references and gives this simulator a new channel key.
    Reset();
}

Bytes TokenSimulator::Atr() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return atr_;
}

void TokenSimulator::SetAtr(const Bytes& atr) {
    std::lock_guard<std::mutex> hold(mutex_);
    atr_ = atr;
}

void TokenSimulator::SetVersion(int version) {
    std::lock_guard<std::mutex> hold(mutex_);
    version_ = version;
}

void TokenSimulator::SetDataObject(uint32_t tag, const Bytes& content) {
    std::lock_guard<std::mutex> hold(mutex_);
    objects_[tag] = content;
}

bool TokenSimulator::DataObject(uint32_t tag, Bytes& content) const {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = objects_.find(tag);
    if (it == objects_.end()) return false;
    content = it->second;
    return true;
}

void TokenSimulator::RemoveDataObject(uint32_t tag) {
    std::lock_guard<std::mutex> hold(mutex_);
    objects_.erase(tag);
}

void TokenSimulator::SetReference(uint8_t reference, const Bytes& value, int tries) {
    std::lock_guard<std::mutex> hold(mutex_);
    // The given count is both what is left now and the maximum that a success restores.
    references_[reference] = Reference{value, tries, tries, false};
}

bool TokenSimulator::ReferenceVerified(uint8_t reference) const {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = references_.find(reference);
    return it != references_.end() && it->second.verified;
}

int TokenSimulator::TriesLeft(uint8_t reference) const {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = references_.find(reference);
    // -1 means that the reference does not exist, as opposed to 0 for a blocked one.
    return it == references_.end() ? -1 : it->second.tries;
}

Bytes TokenSimulator::ReferenceValue(uint8_t reference) const {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = references_.find(reference);
    return it == references_.end() ? Bytes{} : it->second.value;
}

void TokenSimulator::SetNamedKey(const TokenId& id, const Bytes& key) {
    std::lock_guard<std::mutex> hold(mutex_);
    namedKeys_[id] = key;
}

bool TokenSimulator::NamedKey(const TokenId& id, Bytes& key) const {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = namedKeys_.find(id);
    if (it == namedKeys_.end()) return false;
    key = it->second;
    return true;
}

Bytes TokenSimulator::SelectReply() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return SelectReplyLocked();
}

Bytes TokenSimulator::SelectReplyLocked() const {
    // An override replaces the whole reply; setting an empty one brings the built reply back.
    if (!selectOverride_.empty()) return selectOverride_;
    Varnock::MakerIdentification maker;
    Varnock::LoadMakerIdentification(maker);
    // These seven bytes put at7 at offset 7. The version is the single byte at offset 4, so
    // version 114 appears as 0x72.
    Bytes reply = {0x4F, 0x05, 0x00, 0x01, static_cast<uint8_t>(version_), 0x00, 0x00};
    reply.insert(reply.end(), maker.at7.begin(), maker.at7.end());
    reply.insert(reply.end(), maker.at11.begin(), maker.at11.end());
    reply.insert(reply.end(), maker.at13.begin(), maker.at13.end());
    reply.insert(reply.end(), appletId_.bytes.begin(), appletId_.bytes.end());
    reply.insert(reply.end(), maker.at19.begin(), maker.at19.end());
    return reply;
}

void TokenSimulator::SetSelectReply(const Bytes& reply) {
    std::lock_guard<std::mutex> hold(mutex_);
    selectOverride_ = reply;
}

void TokenSimulator::RequireChannelForChanges(bool required) {
    std::lock_guard<std::mutex> lock(mutex_);
    requireChannelForChanges_ = required;
}

void TokenSimulator::RequireChannel(bool required) {
    std::lock_guard<std::mutex> hold(mutex_);
    requireChannel_ = required;
}

std::vector<TraceEntry> TokenSimulator::Trace() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return trace_;
}

std::vector<std::string> TokenSimulator::TraceHeaders() const {
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<std::string> headers;
    for (const TraceEntry& entry : trace_) headers.push_back(entry.Header());
    return headers;
}

void TokenSimulator::ClearTrace() {
    std::lock_guard<std::mutex> hold(mutex_);
    trace_.clear();
}

size_t TokenSimulator::Commands() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return commands_;
}

void TokenSimulator::FailCommand(size_t n, uint16_t sw) {
    std::lock_guard<std::mutex> hold(mutex_);
    // Counts from now, with 1 meaning the next command: after 10 commands, n = 1 stores 11, which
    // ProcessLocked reaches when it increments the counter. GET RESPONSE and malformed commands
    // count too.
    failAt_ = commands_ + n;
    failSw_ = sw;
}

void TokenSimulator::RefuseNext(uint8_t ins, uint16_t sw, int count) {
    faults_.Arm(ins, sw, count);
}

void TokenSimulator::DropNext(uint8_t ins, int count) {
    // kDropped travels in place of a status word. ProcessLocked turns it into an empty reply,
    // which SimulatorTransportHook reports as a failed transfer.
    faults_.Arm(ins, kDropped, count);
}

Bytes TokenSimulator::Process(const uint8_t* apdu, size_t length) {
    std::lock_guard<std::mutex> hold(mutex_);
    TraceEntry entry;
    Bytes reply = ProcessLocked(apdu, length, entry);
    // The last two bytes are the status word and the rest is data: a reply of 61 0C is recorded as
    // 0x610C with no data. A dropped command has no status to record.
    if (reply.size() >= 2) {
        entry.sw = static_cast<uint16_t>(reply[reply.size() - 2] << 8 | reply.back());
        entry.replyData = reply.size() - 2;
    }
    trace_.push_back(std::move(entry));
    return reply;
}

Bytes TokenSimulator::ProcessLocked(const uint8_t* apdu, size_t length, TraceEntry& entry) {
    ++commands_;
    entry.command.assign(apdu, apdu + length);
    if (length < 4) return StatusOnly(0x6700);
    const uint8_t cla = apdu[0], ins = apdu[1], p1 = apdu[2], p2 = apdu[3];
    const uint8_t p3 = length > 4 ? apdu[4] : 0;
    // Masked before the early returns below, so a command that is refused or dropped leaves no
    // secret in the trace either.
    if (SecretData(ins) && length > 5) std::fill(entry.command.begin() + 5, entry.command.end(), kMask);
    if (failAt_ && commands_ == failAt_) {
        // Cleared so that the failure strikes once.
        failAt_ = 0;
        return StatusOnly(failSw_);
    }
    // An envelope is matched further down by the instruction inside it, so a failure armed for
    // 0x20 hits that command whether it is sent plainly or wrapped.
    if (ins != Varnock::kInsEnvelope) {
        if (auto fault = faults_.Take(ins)) return *fault == kDropped ? Bytes{} : StatusOnly(*fault);
    }
    // Five bytes mean a header whose last byte is the expected reply length, so data stays empty.
    // With more, that byte must equal the data size: 13 bytes in total need a p3 of 8.
    Bytes data(length > 5 ? apdu + 5 : apdu + length, apdu + length);
    if (length > 5 && data.size() != p3) return StatusOnly(0x6700);
    if (ins == Varnock::kInsGetResponse) return GetResponse(p3);
    // A command other than GET RESPONSE discards what was left unread. The armed failures above
    // return earlier, so a GET RESPONSE that was refused or dropped can be repeated without losing
    // data.
    pending_.clear();

    if (ins == Varnock::kInsEnvelope) {
        Bytes wrapped, inner;
        if (!FindValue(data, 0, Varnock::kTagWrapped, wrapped)) return StatusOnly(0x6A80);
        // Without a MAC, a wrong key shows as an inner command that does not hang together.
        if (!Unwrap(channelKey_, wrapped, inner) || inner.size() < 5 || (inner[0] & ~0x10) != 0 ||
            (inner.size() > 5 && inner[4] != inner.size() - 5))
            return StatusOnly(0x6988);
        // Just the header is recorded, which keeps inner PINs and keys out of the trace.
        entry.inner.assign(inner.begin(), inner.begin() + 5);
        // Taken before Dispatch, so the refused command changes neither the chain nor the stored
        // state.
        if (auto fault = faults_.Take(inner[1])) {
            pending_.clear();
            if (*fault == kDropped) return {};
            return Answer({{}, *fault}, true);
        }
        Bytes innerData(inner.begin() + 5, inner.end());
        return Answer(Dispatch(inner[0], inner[1], inner[2], inner[3], innerData, true), true);
    }
    return Answer(Dispatch(cla, ins, p1, p2, data, false), false);
}

TokenSimulator::Reply TokenSimulator::Dispatch(uint8_t cla, uint8_t ins, uint8_t p1, uint8_t p2,
                                               const Bytes& data, bool enveloped) {
    // Pieces with the chaining bit are collected and acknowledged without running. The first
    // command without the bit gets them in front of its own data: 255 bytes in a chained 0xDB and
    // 45 in the final one reach PutData as 300.
    if (cla & Varnock::kClaChained) {
        if (chainIns_ != ins) chain_.clear();
        chain_.insert(chain_.end(), data.begin(), data.end());
        chainIns_ = ins;
        return {};
    }
    Bytes full = data;
    if (!chain_.empty()) {
        // If another instruction interrupts the chain, the collected pieces are dropped and that
        // instruction runs with its own data alone.
        if (chainIns_ == ins) full.insert(full.begin(), chain_.begin(), chain_.end());
        chain_.clear();
    }
    // SELECT and the key exchange with p1 = 2 have to work in the clear, because they come before
    // the channel exists.
    const bool openWithoutChannel = ins == Varnock::kInsSelect || (ins == 0xE6 && p1 == 2);
    if (requireChannel_ && !enveloped && !openWithoutChannel) return {{}, 0x6982};
    // GET RESPONSE, GET DATA, the security state and a VERIFY without data
    // (is the reference verified?) only read: a Master asks the last two of a
    // relayed token before any channel to it is open.
    const bool reads = ins == 0xC0 || ins == 0xCB || (ins == 0xED && p1 == 0xFF) || (ins == 0x20 && full.empty());
    if (requireChannelForChanges_ && !enveloped && !openWithoutChannel && !reads) return {{}, 0x6982};
    CommandFromMaster(enveloped);

    switch (ins) {
        case 0xA4:
            return Select(full);
        case 0xCB:
            return GetData(full);
        case 0xDB:
            return PutData(full);
        case 0x20:
            return Verify(p2, full);
        case 0x24:
            return ChangeReference(p1, p2, full);
        case 0xE5:
            return Random(p1);
        case 0xE6:
            return KeyExchange(p1, p2, full, enveloped);
        case 0xE7:
            return WrapHostKey(full);
        case 0xE8:
            return Cipher(full);
        case 0xEB:
            return Relay(full);
        case 0xEC:
            return TransferKey(p1, p2, full);
        case 0xED:
            return SecurityState(p1, p2);
        case 0x47:
            return GenerateKey(p2, full);
        case 0x87:
            return GeneralAuthenticate(p1, p2, full);
        case 0xEF:
            return Flash(p1, p2, full);
        default:
            return {{}, 0x6D00};
    }
}

// Reply data is not returned at once: the host sees 61xx, and the real status follows with the
// last chunk from GetResponse. A reply without data goes out as a bare, unwrapped status even in
// the channel.
Bytes TokenSimulator::Answer(Reply reply, bool wrap) {
    if (reply.data.empty()) return StatusOnly(reply.sw);
    pending_ = std::move(reply.data);
    pendingSw_ = reply.sw;
    pendingWrapped_ = wrap;
    return StatusOnly(MoreData(pending_.size()));
}

Bytes TokenSimulator::GetResponse(size_t le) {
    if (pending_.empty()) return StatusOnly(0x6985);
    // In the plain case an le of 0 asks for 256 bytes. With 300 pending, the first call returns
    // 256 and 0x612C, and a second with le = 0x2C returns the last 44 and the saved status.
    size_t want = le ? le : 256;
    if (pendingWrapped_) {
        // In the channel, le also covers the counter block in front of the chunk, so it must be
        // larger than that block. The 61xx count covers payload alone, so the host has to add the
        // block's size. A refusal here keeps the data pending.
        if (le <= Varnock::kCounterBlock) return StatusOnly(0x6700);
        want = le - Varnock::kCounterBlock;
    }
    const size_t n = std::min(want, pending_.size());
    Bytes chunk(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(n));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(n));
    const uint16_t sw = pending_.empty() ? pendingSw_ : MoreData(pending_.size());
    if (pendingWrapped_) return WrapReplyChunk(chunk, sw);
    chunk.push_back(static_cast<uint8_t>(sw >> 8));
    chunk.push_back(static_cast<uint8_t>(sw));
    return chunk;
}

Bytes TokenSimulator::Wrap(const Bytes& key, const Bytes& apdu) const {
    const WrapBlock wrapBlock;
    Bytes out(Varnock::kCounterBlock + apdu.size());
    // A fresh random counter goes in front of the body. The body is encrypted first, while the
    // counter is still in the clear; then the counter itself is encrypted, using the deployment's
    // wrap block as its counter.
    SimRandom(out.data(), Varnock::kCounterBlock);
    std::copy(apdu.begin(), apdu.end(), out.begin() + Varnock::kCounterBlock);
    SimAesCtr(key.data(), out.data(), out.data() + Varnock::kCounterBlock, apdu.size());
    SimAesCtr(key.data(), wrapBlock.bytes, out.data(), Varnock::kCounterBlock);
    return out;
}

bool TokenSimulator::Unwrap(const Bytes& key, const Bytes& wrapped, Bytes& apdu) const {
    // Needs the counter block and at least a four-byte command header.
    if (wrapped.size() < Varnock::kCounterBlock + 4) return false;
    const WrapBlock wrapBlock;
    uint8_t counter[Varnock::kCounterBlock];
    std::memcpy(counter, wrapped.data(), sizeof counter);
    // Undoes Wrap in reverse: the counter has to be recovered before the body can be decrypted.
    // Counter mode uses the same operation both ways. A wrong key still returns true with
    // meaningless bytes, which ProcessLocked then examines.
    SimAesCtr(key.data(), wrapBlock.bytes, counter, sizeof counter);
    apdu.assign(wrapped.begin() + Varnock::kCounterBlock, wrapped.end());
    SimAesCtr(key.data(), counter, apdu.data(), apdu.size());
    return true;
}

Bytes TokenSimulator::WrapReplyChunk(const Bytes& chunk, uint16_t sw) const {
    Bytes out(Varnock::kCounterBlock);
    // Each chunk gets its own counter, so it can be decrypted alone. Unlike in Wrap, the counter
    // stays in the clear, and the status word is appended unencrypted.
    SimRandom(out.data(), out.size());
    out.insert(out.end(), chunk.begin(), chunk.end());
    SimAesCtr(channelKey_.data(), out.data(), out.data() + Varnock::kCounterBlock, chunk.size());
    out.push_back(static_cast<uint8_t>(sw >> 8));
    out.push_back(static_cast<uint8_t>(sw));
    return out;
}

Bytes TokenSimulator::MakeBlob(const TokenId&, const Bytes& key) const {
    Varnock::ChannelMaterial channel;
    Varnock::LoadChannelMaterial(channel);
    // Sixteen random bytes lead the key, and CBC carries them through the later blocks, so the
    // same key gives a different blob each time. With a 32-byte key the blob has 16 + 32 = 48
    // bytes, the size OpenBlob accepts.
    Bytes plain(16);
    SimRandom(plain.data(), plain.size());
    plain.insert(plain.end(), key.begin(), key.end());
    return SimAesCbc(true, channel.setupKey.data(), channel.setupIv.data(), plain);
}

bool TokenSimulator::OpenBlob(const Bytes& wrapped, Bytes& key) const {
    if (wrapped.size() != 48) return false;
    Varnock::ChannelMaterial channel;
    Varnock::LoadChannelMaterial(channel);
    Bytes plain = SimAesCbc(false, channel.setupKey.data(), channel.setupIv.data(), wrapped);
    if (plain.size() != 48) return false;
    // The first 16 bytes are the random ones from MakeBlob; the 32 after them are the key.
    key.assign(plain.begin() + 16, plain.end());
    return true;
}

// Tells whether the number is valid, not whether a value is set: 0x80 or one of four consecutive
// numbers. Verify therefore looks in references_ as well.
bool TokenSimulator::IsReference(uint8_t reference) const {
    if (reference == 0x80) return true;
    const uint8_t first = FirstAnswerReference();
    return reference >= first && reference <= first + 3;
}

bool TokenSimulator::IsMasterKind() const {
    return appletId_.bytes[0] == Varnock::kKindByteMaster ||
           appletId_.bytes[0] == Varnock::kKindByteGrandMaster;
}

TokenSimulator::Reply TokenSimulator::Select(const Bytes& data) {
    // Both ranges are bounded, so a shortened or extended identifier fails as well.
    if (!std::equal(data.begin(), data.end(), std::begin(Varnock::kAppletAid), std::end(Varnock::kAppletAid)))
        return {{}, 0x6A82};
    // Without a complete deployment the applet answers as if it were not installed.
    if (!DeploymentComplete()) return {{}, 0x6A82};
    return {SelectReplyLocked(), 0x9000};
}

TokenSimulator::Reply TokenSimulator::GetData(const Bytes& data) {
    TlvReader reader(data, true);
    if (!reader.Find(0x5C)) return {{}, 0x6A80};
    auto it = objects_.find(static_cast<uint32_t>(reader.GetInteger()));
    if (it == objects_.end()) return {{}, 0x6A82};
    return {Element(0x53, it->second), 0x9000};
}

void TokenSimulator::FailPutData(uint32_t tag, uint16_t sw) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Zero lifts the failure. Until then each write of the tag that gets past PutData's other
    // checks fails with sw, and the object keeps its old content.
    if (sw == 0)
        failPut_.erase(tag);
    else
        failPut_[tag] = sw;
}

TokenSimulator::Reply TokenSimulator::PutData(const Bytes& data) {
    TlvReader reader(data, true);
    if (!reader.Find(0x5C)) return {{}, 0x6A80};
    const uint32_t tag = static_cast<uint32_t>(reader.GetInteger());
    Bytes content;
    // The element must be present but may be empty, which stores an empty object and does not
    // remove it.
    if (!FindValue(data, 0, 0x53, content)) return {{}, 0x6A80};
    if (content.size() > kObjectCapacity) return {{}, 0x6A84};
    if (!PutAllowed(tag)) return {{}, 0x6982};
    if (auto fault = failPut_.find(tag); fault != failPut_.end()) return {{}, fault->second};
    objects_[tag] = content;
    return {};
}

TokenSimulator::Reply TokenSimulator::Verify(uint8_t p2, const Bytes& data) {
    auto it = references_.find(p2);
    if (!IsReference(p2) || it == references_.end()) return {{}, 0x6A88};
    Reference& ref = it->second;
    // Without data this is a question and costs no try. With three tries left the answer is
    // 0x63C3.
    if (data.empty()) {
        if (ref.verified) return {};
        if (ref.tries == 0) return {{}, 0x6983};
        return {{}, static_cast<uint16_t>(0x63C0 | ref.tries)};
    }
    if (ref.tries == 0) return {{}, 0x6983};
    if (data == ref.value) {
        ref.verified = true;
        ref.tries = ref.maxTries;
        return {};
    }
    ref.verified = false;
    // The count was checked above, so it cannot fall below zero. From 3 it drops to 2 and answers
    // 0x63C2; the last wrong value answers 0x63C0, and from then on even the right one gets
    // 0x6983.
    --ref.tries;
    return {{}, static_cast<uint16_t>(0x63C0 | ref.tries)};
}

TokenSimulator::Reply TokenSimulator::ChangeReference(uint8_t p1, uint8_t p2, const Bytes& data) {
    if (p1 == 0x0C && p2 == 0xA0) return RemoveKey(data);
    // Here p1 = 0x00 changes a reference by giving its old value and 0xFF sets it without; other
    // p1 values and the references 0x81 and 0x9B go to PivReference.
    if ((p1 != 0x00 && p1 != 0xFF) || p2 == 0x81 || p2 == 0x9B) return PivReference(p1, p2, data);
    if (!IsReference(p2)) return {{}, 0x6A88};
    if (p1 == 0x00) {
        auto it = references_.find(p2);
        if (it == references_.end()) return {{}, 0x6A88};
        // Eight bytes of old value followed by eight of new. The comparison below covers the
        // stored value's full length, so one that is not eight bytes long cannot match.
        if (data.size() != 16) return {{}, 0x6A80};
        Reference& ref = it->second;
        if (ref.tries == 0) return {{}, 0x6983};
        if (!std::equal(data.begin(), data.begin() + 8, ref.value.begin(), ref.value.end())) {
            --ref.tries;
            return {{}, static_cast<uint16_t>(0x63C0 | ref.tries)};
        }
        ref.value.assign(data.begin() + 8, data.end());
        ref.tries = ref.maxTries;
        return {};
    }
    if (p1 != 0xFF) return {{}, 0x6A86};
    // Setting a value without the old one needs a verified PIN (0x80), unless the command comes
    // from a Master.
    auto pin = references_.find(0x80);
    if (!MasterLocked().commandFromMaster && (pin == references_.end() || !pin->second.verified))
        return {{}, 0x6982};
    // Creates the reference if it does not exist yet, so this is also how a first value is set.
    Reference& ref = references_[p2];
    ref.value = data;
    ref.tries = ref.maxTries;
    ref.verified = p2 == 0x80 && ref.verified;  // a new PIN keeps the session that set it
    return {};
}

TokenSimulator::Reply TokenSimulator::Random(uint8_t n) {
    if (n == 0) return {{}, 0x6A86};
    Bytes random(n);
    SimRandom(random.data(), random.size());
    return {Element(0x54, random), 0x9000};
}

// The elements inside 0x62 decide the direction: 0x84 brings a bare key, 0x81 brings a blob to
// import, and neither means an export. With p1 = 2 the exchange concerns session keys, the relay
// key on import and the channel key on export; otherwise it concerns the named keys.
TokenSimulator::Reply TokenSimulator::KeyExchange(uint8_t p1, uint8_t p2, const Bytes& data, bool enveloped) {
    Bytes idBytes, value;
    if (!FindValue(data, 0x62, 0x80, idBytes) || idBytes.size() != 5) return {{}, 0x6A80};
    TokenId id;
    std::copy(idBytes.begin(), idBytes.end(), id.bytes.begin());

    if (FindValue(data, 0x62, 0x84, value)) {  // a Master's key arriving inside the channel
        // The key is not wrapped by itself, so it is accepted just inside an envelope. TransferKey
        // on a Master builds this command.
        if (!enveloped || value.size() != 32) return {{}, 0x6982};
        namedKeys_[id] = value;
        KeyArrived(id, p2);
        return {};
    }
    if (FindValue(data, 0x62, 0x81, value)) {  // import
        Bytes key;
        if (p2 != 0 || !OpenBlob(value, key)) return {{}, 0x6A80};
        if (p1 == 1 && IsMasterKind()) {
            const uint16_t sw = MasterImport(id, key);
            // A server's login blob names the Master itself and carries a
            // fresh session key, which no Master chain derives: it is taken
            // as the login key.
            if (sw != 0x9000 && id != appletId_) return {{}, sw};
        }
        if (!ImportAllowed(p1, id, key)) return {{}, 0x6A80};
        if (p1 == 2) {
            Bytes partner;
            // One relay key is held at a time; Relay and TransferKey take the first entry of the
            // map.
            relayKeys_.clear();
            TokenId partnerId = kAnonymous;
            if (FindValue(data, 0x62, 0x83, partner) && partner.size() == 5)
                std::copy(partner.begin(), partner.end(), partnerId.bytes.begin());
            relayKeys_[partnerId] = key;
        } else {
            namedKeys_[id] = key;
        }
        return {};
    }
    // export
    Bytes key;
    if (p1 == 2) {
        // The channel key is the token's own, so the identifier is not looked up here; it is
        // passed to ChannelExported.
        key = channelKey_;
        ChannelExported(id);
    } else {
        auto it = namedKeys_.find(id);
        if (it == namedKeys_.end()) return {{}, 0x6A88};
        key = it->second;
    }
    TlvBuffer reply(128);
    reply.AppendBytes(0x81, MakeBlob(id, key));
    Bytes second;
    // The presence of 0x82 asks for the second blob; its value is not used. If that key is
    // missing, the whole export fails, including the first blob.
    if (FindValue(data, 0x62, 0x82, second)) {
        auto it = namedKeys_.find(kSecondBlobId);
        if (it == namedKeys_.end()) return {{}, 0x6A88};
        reply.AppendBytes(0x82, MakeBlob(kSecondBlobId, it->second));
    }
    reply.Enclose(0x62);
    return {reply.Release(), 0x9000};
}

TokenSimulator::Reply TokenSimulator::WrapHostKey(const Bytes& data) {
    Bytes key;
    if (!FindValue(data, 0x63, 0x80, key) || key.size() != 32) return {{}, 0x6A80};
    TlvBuffer reply(64);
    // The host's key comes back in the form that KeyExchange imports, and nothing is stored.
    reply.AppendBytes(0x81, MakeBlob(appletId_, key));
    reply.Enclose(0x63);
    return {reply.Release(), 0x9000};
}

TokenSimulator::Reply TokenSimulator::Cipher(const Bytes& data) {
    Bytes iv, key, input;
    const bool hasIv = FindValue(data, 0x64, 0x81, iv);
    const bool hasKey = FindValue(data, 0x64, 0x80, key);
    // The input's tag chooses the direction: 0x82 is plaintext and comes back as 0x83, and 0x83
    // comes back as 0x82. The cipher operation is the same for both.
    const bool encrypt = FindValue(data, 0x64, 0x82, input);
    if (!encrypt && !FindValue(data, 0x64, 0x83, input)) return {{}, 0x6A80};
    // An IV or a key starts a new run; a command with neither continues the last one. Both sizes
    // are checked before the run is replaced, so a bad one leaves it intact.
    if (hasIv || hasKey) {  // a new run
        if (hasIv && iv.size() != 16) return {{}, 0x6A80};
        if (hasKey && key.size() != 32) return {{}, 0x6A80};
        cipherKey_ = hasKey ? key : namedKeys_[appletId_];
        cipherCounter_ = hasIv ? iv : Bytes(16, 0);
        cipherOffset_ = 0;
    }
    if (cipherKey_.empty()) return {{}, 0x6985};
    SimAesCtr(cipherKey_.data(), cipherCounter_.data(), input.data(), input.size(), cipherOffset_);
    // The offset carries the key stream across commands: after 200 bytes, the next command
    // continues at byte 8 of block 12.
    cipherOffset_ += input.size();
    TlvBuffer reply(input.size() + 16);
    reply.AppendBytes(encrypt ? 0x83 : 0x82, input);
    reply.Enclose(0x64);
    return {reply.Release(), 0x9000};
}

TokenSimulator::Reply TokenSimulator::Relay(const Bytes& data) {
    if (relayKeys_.empty()) return {{}, 0x6A88};
    const Bytes& key = relayKeys_.begin()->second;
    TlvReader reader(data, true);
    if (!reader.Next()) return {{}, 0x6A80};
    Bytes value;
    reader.GetBytes(value);
    // Plaintext is a command for the partner and gets the form that the partner's Unwrap expects.
    if (reader.Tag() == Varnock::kTagPlain) return {Element(Varnock::kTagWrapped, Wrap(key, value)), 0x9000};
    if (reader.Tag() != Varnock::kTagWrapped || value.size() < Varnock::kCounterBlock) return {{}, 0x6A80};
    // The other direction is a reply chunk from the partner. Its counter is in the clear, as
    // WrapReplyChunk leaves it, so it is used directly and Unwrap would not fit.
    Bytes plain(value.begin() + Varnock::kCounterBlock, value.end());
    SimAesCtr(key.data(), value.data(), plain.data(), plain.size());
    return {Element(Varnock::kTagPlain, plain), 0x9000};
}

TokenSimulator::Reply TokenSimulator::TransferKey(uint8_t p1, uint8_t p2, const Bytes& data) {
    if (!IsMasterKind()) return {{}, 0x6982};
    Bytes idBytes;
    if (!FindValue(data, 0, 0x58, idBytes) || idBytes.size() != 5) return {{}, 0x6A80};
    TokenId id;
    std::copy(idBytes.begin(), idBytes.end(), id.bytes.begin());
    Bytes key;
    // A relay key must have been imported first (KeyExchange with p1 = 2), since the result is
    // wrapped for that partner.
    if (!MasterKeyFor(p1, id, key) || relayKeys_.empty()) return {{}, 0x6A88};
    TlvBuffer inner(64);
    inner.AppendBytes(0x80, idBytes);
    inner.AppendBytes(0x84, key);
    inner.Enclose(0x62);
    Bytes body = inner.Release();
    // Builds the KeyExchange command that the partner will run, so that the host passes on the key
    // without seeing it. For a 32-byte key the body is 2 + 7 + 34 = 43 bytes, and the length byte
    // is 0x2B.
    Bytes apdu = {0x00, 0xE6, p1, p2, static_cast<uint8_t>(body.size())};
    apdu.insert(apdu.end(), body.begin(), body.end());
    return {Element(0x58, Wrap(relayKeys_.begin()->second, apdu)), 0x9000};
}

TokenSimulator::Reply TokenSimulator::SecurityState(uint8_t p1, uint8_t p2) {
    if (p1 == 0x00 && p2 == 0x00) {
        // Older versions answer as if the instruction did not exist.
        if (version_ < 112) return {{}, 0x6D00};
        for (auto& [reference, state] : references_) state.verified = false;
        return {};
    }
    if (p1 == 0xFF && p2 == 0x00) {
        if (version_ < 114) return {{}, 0x6D00};
        const uint8_t first = FirstAnswerReference();
        // Starts at 0x80 and adds a bit per group of verified references: 0x01 for the PIN, 0x04
        // for one or more of the first three answer references, 0x10 for the fourth. PIN and
        // fourth together give 0x91.
        uint8_t state = 0x80;
        for (auto& [reference, ref] : references_) {
            if (!ref.verified) continue;
            if (reference == 0x80)
                state |= 0x01;
            else if (reference >= first && reference < first + 3)
                state |= 0x04;
            else if (reference == first + 3)
                state |= 0x10;
        }
        return {{state}, 0x9000};
    }
    return {{}, 0x6A86};
}

int32_t SimulatorTransportHook(void* user, uint8_t* buffer, uint32_t length, uint8_t* reply,
                               uint32_t* replyLength) {
    auto* card = static_cast<TokenSimulator*>(user);
    if (!buffer && !length) {  // the far end's request to forget verified references
        card->ForgetVerified();
        return 0;
    }
    Bytes answer = card->Process(buffer, length);
    // On entry *replyLength is the capacity of reply, and on success it becomes the size written.
    // A dropped command or too small a buffer returns 1 and leaves both untouched, although the
    // simulator has already processed the command.
    if (answer.empty() || answer.size() > *replyLength) return 1;
    std::memcpy(reply, answer.data(), answer.size());
    *replyLength = static_cast<uint32_t>(answer.size());
    return 0;
}

}  // namespace Testkit
