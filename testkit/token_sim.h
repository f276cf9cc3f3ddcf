// A software token: one card model that answers the token applet's APDUs
// (SELECT, GET RESPONSE and chaining, GET DATA and PUT DATA, VERIFY and
// CHANGE REFERENCE DATA, the maker's E5-E9, EB, EC and ED, the secure channel),
// with its behaviour set by applet version and token kind. It keeps a trace of
// the APDUs it received (secrets masked), lets tests inspect its state and
// inject faults. It is reached through the simulated PC/SC service
// (testkit/sim_pcsc.h), through the card transport hook, or behind pcscd as a
// vpcd card (testkit/vpcd_card.h).
//
// Key model (shared with the vault test server; keep both in step):
//  - Deployment values come from [token] of the test deployment: the channel
//    set-up key S and vector V, the wrap block W, the maker identification.
//  - Every token has a channel key C (32 random bytes, new at every card reset)
//    and named keys: 32-byte keys filed under 5-byte identifiers (its own key
//    under its applet identifier, group keys, 00-00-00-00-08 ...).
//  - A blob "for identifier X" is X followed by AES-256-CBC(S, V) of 16 random
//    bytes and the 32-byte key. Every identifier shares S, so any token of the
//    deployment can open any blob; the identifier says what the key is for.
//  - E6 export of class 2 hands out C as such a blob (the host of a direct
//    channel opens it with S and V); classes 0 and 1 hand out the named key.
//    E6 import of class 2 files the key as the relay key of the named partner
//    (none given: the anonymous relay slot); classes 0 and 1 file a named key.
//  - A wrapped command is 56 { CTR(C, W)(K) || CTR(C, K)(APDU) } with a fresh
//    counter block K; a wrapped reply chunk is K' || CTR(C, K')(data) || SW.
//    CTR is AES-256 with a little-endian counter.
//  - EB wraps (57 in, 56 out) or unwraps (56 in, 57 out) with the relay key,
//    so a Master that imported a token's C carries that token's channel.
//  - EC on a Master wraps, under the relay key of the receiver, the inner
//    command E6 <flag> <p2> 62 { 80 X, 84 key } that files the Master's key X
//    on the receiver; E9 accepts such a message only wrapped under C.
//  - E7 wraps a host key as a blob for the token's own identifier; E8 runs
//    AES-256 counter mode under the given key (or the own key) and vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "testkit/command_faults.h"
#include "token/token_id.h"

namespace Testkit {

struct SimCardFeatures;
struct SimMasterState;

using Bytes = std::vector<uint8_t>;

// One APDU as the card received it. Data of secret-carrying commands is
// masked; an envelope keeps only its inner command's header.
struct TraceEntry {
    Bytes command;    // header and (masked) data
    Bytes inner;      // header of the enveloped command, empty otherwise
    uint16_t sw = 0;  // status word answered
    size_t replyData = 0;

    // "CLA INS P1 P2 P3" in hex, and for an envelope " [inner header]".
    std::string Header() const;
};

class TokenSimulator {
public:
    // Version and kind (the applet identifier's first byte) set the behaviour.
    explicit TokenSimulator(const Varnock::TokenId& appletId, int version = 114);

    // Answers one APDU: reply data followed by the status word.
    Bytes Process(const uint8_t* apdu, size_t length);
    Bytes Process(const Bytes& apdu) { return Process(apdu.data(), apdu.size()); }
    // A card reset: verified references, the channel and pending replies go.
    void Reset();
    // What the card's security-state reset does: no reference stays verified.
    void ForgetVerified();
    // Back as it was made: every data object, reference, key and PIV key a
    // flow wrote goes (its own key, identifier, version and flash hardware
    // stay), as for a token taken new from its box.
    void FactoryReset();
    Bytes Atr() const;
    void SetAtr(const Bytes& atr);

    // --- Set-up and inspection ------------------------------------------
    const Varnock::TokenId& AppletId() const { return appletId_; }
    int Version() const { return version_; }
    void SetVersion(int version);
    void SetDataObject(uint32_t tag, const Bytes& content);
    bool DataObject(uint32_t tag, Bytes& content) const;
    void RemoveDataObject(uint32_t tag);
    void SetReference(uint8_t reference, const Bytes& value, int tries = 3);
    bool ReferenceVerified(uint8_t reference) const;
    int TriesLeft(uint8_t reference) const;
    Bytes ReferenceValue(uint8_t reference) const;
    void SetNamedKey(const Varnock::TokenId& id, const Bytes& key);
    bool NamedKey(const Varnock::TokenId& id, Bytes& key) const;
    const Bytes& ChannelKey() const { return channelKey_; }
    // The SELECT reply this card gives; a test may replace it.
    Bytes SelectReply() const;
    void SetSelectReply(const Bytes& reply);
    // Commands other than these need the secure channel when set.
    void RequireChannel(bool required);
    // Only commands that verify or change anything need the channel (reads
    // of data objects and replies do not): a token handle's session that
    // stops wrapping its commands then fails. On unless a test of the raw
    // card layer turns it off.
    void RequireChannelForChanges(bool required);
    // PIV keys, the card-management key, login key and flash (token_sim_features.h).
    SimCardFeatures& Features();
    // Master keys, key levels and the Master channel (token_sim_master.h).
    SimMasterState& Master();

    // What the card keeps across a reset and a removal (data objects,
    // reference values and tries, keys, PIV and flash state, key levels), as
    // text: two cards hold the same when their texts are equal.
    std::string Stored() const;
    // Makes this card hold what `other` (a card of the same identifier)
    // keeps across a reset, as if it had been reset: a test builds a state
    // once and starts each of many runs from a copy of it.
    void CopyStoredFrom(const TokenSimulator& other);

    std::vector<TraceEntry> Trace() const;
    std::vector<std::string> TraceHeaders() const;
    void ClearTrace();
    size_t Commands() const;

    // --- Faults ---------------------------------------------------------
    // The n-th command from now (1: the next) is answered with sw alone.
    void FailCommand(size_t n, uint16_t sw);
    // Every PUT DATA of the data object is answered with sw (0: accepted again).
    void FailPutData(uint32_t tag, uint16_t sw);
    // The next `count` commands with instruction `ins` (for an enveloped
    // command, its own instruction) are answered with sw alone; a card
    // refusing one step of an operation.
    void RefuseNext(uint8_t ins, uint16_t sw, int count = 1);
    // The next command with instruction `ins` gets no answer at all: the
    // transport reports the card's connection lost for that command.
    void DropNext(uint8_t ins, int count = 1);

private:
    struct Reference {
        Bytes value;
        int tries = 3;
        int maxTries = 3;
        bool verified = false;
    };
    struct Reply {
        Bytes data;
        uint16_t sw = 0x9000;
    };

    Bytes ProcessLocked(const uint8_t* apdu, size_t length, TraceEntry& entry);
    Reply Dispatch(uint8_t cla, uint8_t ins, uint8_t p1, uint8_t p2, const Bytes& data, bool enveloped);
    Bytes Answer(Reply reply, bool wrap);
    Bytes GetResponse(size_t le);
    bool Unwrap(const Bytes& key, const Bytes& wrapped, Bytes& apdu) const;
    Bytes Wrap(const Bytes& key, const Bytes& apdu) const;
    Bytes WrapReplyChunk(const Bytes& chunk, uint16_t sw) const;

    Bytes SelectReplyLocked() const;
    Reply Select(const Bytes& data);
    Reply GetData(const Bytes& data);
    Reply PutData(const Bytes& data);
    Reply Verify(uint8_t p2, const Bytes& data);
    Reply ChangeReference(uint8_t p1, uint8_t p2, const Bytes& data);
    Reply Random(uint8_t n);
    Reply KeyExchange(uint8_t p1, uint8_t p2, const Bytes& data, bool enveloped);
    Reply WrapHostKey(const Bytes& data);
    Reply Cipher(const Bytes& data);
    Reply Relay(const Bytes& data);
    Reply TransferKey(uint8_t p1, uint8_t p2, const Bytes& data);
    Reply SecurityState(uint8_t p1, uint8_t p2);
    // The card features (token_sim_piv.cpp, token_sim_flash.cpp).
    Reply GenerateKey(uint8_t p2, const Bytes& data);
    Reply GeneralAuthenticate(uint8_t p1, uint8_t p2, const Bytes& data);
    Reply PivReference(uint8_t p1, uint8_t p2, const Bytes& data);
    Reply Flash(uint8_t p1, uint8_t p2, const Bytes& data);
    bool ImportAllowed(uint8_t keyClass, const Varnock::TokenId& id, const Bytes& key);
    bool PutAllowed(uint32_t tag) const;
    SimCardFeatures& FeaturesLocked();
    void ResetFeatures();
    // The Master behaviour (token_sim_master.cpp).
    SimMasterState& MasterLocked();
    void ResetMaster();
    uint16_t MasterImport(const Varnock::TokenId& id, const Bytes& key);
    bool MasterKeyFor(uint8_t p1, const Varnock::TokenId& id, Bytes& key);
    void KeyArrived(const Varnock::TokenId& id, uint8_t level);
    // The owner's description, questions, PIN, answers and smart card data go.
    void ForgetOwnerLocked();
    void ChannelExported(const Varnock::TokenId& id);
    bool CommandFromMaster(bool enveloped);
    Reply RemoveKey(const Bytes& data);

    Bytes MakeBlob(const Varnock::TokenId& id, const Bytes& key) const;
    bool OpenBlob(const Bytes& wrapped, Bytes& key) const;
    bool IsReference(uint8_t reference) const;
    // The first security answer's reference (the no-answer value's too):
    // A2 from version 112 on, 82 before; the next two answers follow it.
    uint8_t FirstAnswerReference() const { return version_ >= 112 ? 0xA2 : 0x82; }
    bool IsMasterKind() const;

    mutable std::mutex mutex_;
    Varnock::TokenId appletId_;
    int version_;
    Bytes atr_;
    Bytes selectOverride_;
    std::map<uint32_t, Bytes> objects_;
    std::map<uint8_t, Reference> references_;
    std::map<Varnock::TokenId, Bytes> namedKeys_;
    std::map<Varnock::TokenId, Bytes> relayKeys_;  // by partner; FF-FF-FF-FF-FF anonymous
    Bytes channelKey_;
    bool requireChannel_ = false;
    bool requireChannelForChanges_ = true;
    std::shared_ptr<SimCardFeatures> features_;
    std::shared_ptr<SimMasterState> master_;

    // Chaining and GET RESPONSE.
    Bytes chain_;
    uint8_t chainIns_ = 0;
    Bytes pending_;
    uint16_t pendingSw_ = 0x9000;
    bool pendingWrapped_ = false;

    // Token cipher run.
    Bytes cipherKey_;
    Bytes cipherCounter_;
    size_t cipherOffset_ = 0;

    std::vector<TraceEntry> trace_;
    size_t commands_ = 0;
    size_t failAt_ = 0;
    uint16_t failSw_ = 0;
    std::map<uint32_t, uint16_t> failPut_;
    static constexpr uint16_t kDropped = 0;
    CommandFaults<uint8_t, uint16_t> faults_;  // status word; kDropped: no answer
};

// The card transport hook that carries APDUs to a simulator in-process; the
// hook's user data is the TokenSimulator.
int32_t SimulatorTransportHook(void* user, uint8_t* buffer, uint32_t length, uint8_t* reply,
                               uint32_t* replyLength);

}  // namespace Testkit
