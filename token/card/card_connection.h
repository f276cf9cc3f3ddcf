// The connection to the token applet on one card: the PC/SC context and card
// handle, nested transactions, the selected applet's identity and the state of
// the secure channel. Its methods are the card command layer; each family
// lives in its own source file (transport, APDUs, secure channel, support
// routines, data objects, key commands).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "token/features/flash_layout.h"
#include "token/features/login_records.h"
#include "token/master/management_info.h"
#include "token/card/pcsc.h"
#include "token/features/piv_objects.h"
#include "token/token_id.h"
#include "token/token_result.h"

namespace Varnock {

class CardKeepAlive;

// Replaces the reader: gets the APDU in `buffer` (length bytes) and writes the
// reply, status word included, over it; `reply_length` holds the room on entry
// and the bytes written on return. 0 or the failure result. A call with no
// command and no buffer asks the far end to reset the card's security state.
using CardTransportHook = int32_t (*)(void* user, uint8_t* buffer, uint32_t length, uint8_t* reply,
                                      uint32_t* reply_length);

// Share modes as the service numbers them.
inline constexpr int32_t kShareExclusive = SCARD_SHARE_EXCLUSIVE;
inline constexpr int32_t kShareShared = SCARD_SHARE_SHARED;

// Secure channel states.
inline constexpr int32_t kChannelNone = 0;
inline constexpr int32_t kChannelDirect = 1;
inline constexpr int32_t kChannelRelayed = 2;

// Data object tags of the token applet.
inline constexpr uint32_t kTagStoredId = 0x5FC501;
inline constexpr uint32_t kTagDescription = 0x5FC502;
inline constexpr uint32_t kTagManagementInfo = 0x5FC506;
inline constexpr uint32_t kTagPinTimeStamp = 0x5FC50A;
inline constexpr uint32_t kTagApplet = 0x5FC520;  // writing it re-selects the applet

// The largest APDU and reply one exchange carries.
inline constexpr size_t kApduBufferSize = 504;
// Reply size the command layer's callers ask for.
inline constexpr size_t kMaxReply = 65536;

class CardConnection {
public:
    CardConnection();
    explicit CardConnection(const PcscApi& api);
    ~CardConnection();
    CardConnection(const CardConnection&) = delete;
    CardConnection& operator=(const CardConnection&) = delete;

    // --- Record -----------------------------------------------------------
    SCARDCONTEXT context = 0;
    SCARDHANDLE card = 0;
    int32_t depth = 0;                    // open transactions (nesting)
    int32_t shareMode = kShareShared;
    bool firstCommand = false;            // nothing sent yet in this transaction
    int32_t version = 0;                  // applet version from the last SELECT
    TokenId appletId;                     // from the last SELECT reply
    TokenId storedId;                     // cache of data object 5FC501
    uint8_t retries = 0;                  // tries left from the last 63Cx
    std::array<uint8_t, 32> channelKey{}; // direct channel
    std::array<uint8_t, 16> wrapBlock{};  // direct channel: encrypts each command's counter block
    CardConnection* partner = nullptr;    // wraps and unwraps for a relayed channel
    int32_t channel = kChannelNone;
    CardTransportHook transportHook = nullptr;
    void* hookUser = nullptr;

    const PcscApi& Api() const { return *api_; }

    // --- Transport --------------------------------------------------------
    int ConnectByIndex(int index, bool exclusive);
    int Connect(const std::string& reader);
    int Reconnect(bool exclusive);
    int BeginTransaction();
    // Ends one level; the service transaction ends with the outermost. The
    // mapped result of ending it at the service, else 0.
    int EndTransaction();
    int Transmit(const uint8_t* command, size_t length, uint8_t* reply, size_t* replyLength);
    int GetAtr(uint8_t atr[14]);
    int ConnectFromReader(int index, bool exclusive);
    // On failure the connection holds no card: a search for one token never
    // leaves it on another.
    int FindToken(int kindFilter, const TokenId* id, bool exclusive);
    // Lets go of the card (the context stays) and forgets its identity.
    void Disconnect();
    void Release();

    // Queries the card's status every few seconds so that a long operation
    // keeps it; stopped and joined before the card handle goes.
    void StartKeepAlive();
    void StopKeepAlive();
    CardKeepAlive* KeepAlive() const { return keepAlive_.get(); }

    // --- Command APDUs ----------------------------------------------------
    int SendCommand(uint8_t ins, uint8_t p1, uint8_t p2, std::vector<uint8_t>& data, size_t maximum = kMaxReply);
    int TransmitApdu(uint8_t cla, uint8_t ins, uint8_t p1, uint8_t p2, uint8_t p3, size_t length, const uint8_t* data,
                     std::vector<uint8_t>& reply);
    int MapStatusWord(uint16_t sw);
    int SelectApplet();
    int ReadDataObjectText(uint32_t tag, std::string& text);
    int WriteDataObjectText(uint32_t tag, const std::string& text);
    int SetReferenceData(uint8_t reference, const std::string& value);

    // --- Secure channel ---------------------------------------------------
    int OpenSecureChannel(CardConnection* partnerCard, int mode, const uint8_t* setupKey = nullptr);
    void CloseSecureChannel();
    int WrapCommand(uint8_t* buffer, size_t* length, size_t room);
    int UnwrapResponse(uint8_t* buffer, size_t* length);
    int RelayThroughPartner(bool wrap, std::vector<uint8_t>& data);

    // --- Support routines -------------------------------------------------
    int GetData(uint32_t tag, std::vector<uint8_t>& content, size_t maximum = kMaxReply);
    int PutData(uint32_t tag, const std::vector<uint8_t>& content);
    int GetTimeStamp(int64_t& stamp);
    int PutTimeStamp(uint64_t stamp);
    int VerifyReference(uint8_t reference, const std::string& value);
    int ChangeReferenceData(uint8_t reference, uint8_t p1, std::vector<uint8_t> data);
    int ChangeCardPin(const std::string& currentPin, const std::string& newPin);
    int EndSession();

    // --- Data objects -----------------------------------------------------
    const TokenId& GetStoredId();
    int GetKindCode() const;
    bool IsPersonalized();
    void ReadModelInfo(int32_t& value8C, uint8_t& value8D, std::string& model);

    // --- Key commands -----------------------------------------------------
    int GetRandom(uint8_t* output, size_t count);
    int ExportWrappedKey(const TokenId& id, std::vector<uint8_t>& blob, uint8_t keyClass, bool flag,
                         std::vector<uint8_t>* secondBlob = nullptr);
    int ImportWrappedKey(const std::vector<uint8_t>& blob, uint8_t keyClass, const TokenId* partnerId = nullptr);
    int WrapKey(uint8_t output[48], const uint8_t key[32]);
    int TokenCipher(bool encrypt, const uint8_t* input, uint8_t* output, size_t length,
                    const uint8_t* iv = nullptr, const uint8_t* keyValue = nullptr);
    int TransferKey(CardConnection& receiver, const TokenId& id, uint8_t p2, bool flag);

    // --- Management information and group lists (management_commands.cpp)
    // For display: any failure reads as the defaults (valid 0).
    ManagementInfo ReadManagementInfo();
    // For what is written back or decided on: an object the token does not
    // hold reads as the defaults (valid 0); a failed read is its result.
    int ReadManagementInfo(ManagementInfo& info);
    int WriteManagementInfo(const ManagementInfo& info, bool checkOnly);
    GroupList ReadGroupList(bool second);
    int ReadGroupList(bool second, GroupList& list);
    int WriteGroupList(const GroupList& list, bool second, bool checkOnly);
    int ReadMasterBlock(uint8_t block[kMasterBlockSize]);
    int WriteMasterBlock(const uint8_t block[kMasterBlockSize]);
    // The count; `failed` (may be absent) gets the first failed read's
    // result, 0 when every source was read.
    int CollectGroups(std::vector<TokenGroup>& out, bool includeUnnamed, bool mergeSecond,
                      int* failed = nullptr);

    // --- Credential commands (credential_commands.cpp) ---------------------
    int VerifyPin(const std::string& pin);
    int VerifySecurityAnswers(const std::string& answer1, const std::string& answer2, const std::string& answer3);
    int VerifyOfflineReference();
    int LoginServerToken();
    bool QueryReference(uint8_t reference);
    uint8_t ReadSecurityState();
    void ResetSecurityState();
    int32_t ReadOfflineUseCount();
    // -1 in count when the token holds no counter; a failed read is its result.
    int ReadOfflineUseCount(int32_t& count);
    int WriteOfflineUseCount(uint32_t count);

    // --- Personalization (personalization.cpp) -----------------------------
    int Personalize(bool skipQuestions, std::string pin, std::string description, std::string question1,
                    std::string answer1, std::string question2, std::string answer2, std::string question3,
                    std::string answer3);
    int WriteGroupNames(const std::vector<TokenGroup>& named);

    // --- Flash disk (flash_commands.cpp) -----------------------------------
    int ReadFlashStatus(uint8_t* mode, FlashState* state);
    std::vector<FlashPartition> ReadFlashLayout();
    int WriteFlashLayout(const std::vector<FlashPartition>& partitions, std::vector<uint8_t>* encoding = nullptr);
    // noLayout (may be absent) tells a token that holds no layout (no flash
    // disk: nothing to correct) from a failed read or correction.
    int FixFactoryFlashLayout(bool* noLayout = nullptr);
    FlashState GetFlashState(bool* startMoved = nullptr);
    // As GetFlashState, but a failed read is its result: only a token that
    // says it has no flash disk reads as kFlashNone.
    int ReadFlashState(FlashState& state, bool* startMoved = nullptr);
    int CreateFlashLayout(FlashState& request, uint32_t reservedStartKib);
    int UpdateFlashAttributes(const FlashState& request);
    int SetFlashMode(int mode);
    int SetVolumeLabel(uint8_t partitionType, const std::string& label);

    // --- Server login and vault key records (login_commands.cpp) ----------
    int LoginCrypt(bool encrypt, const uint8_t input[32], uint8_t output[32], const uint8_t* key = nullptr);
    int GetVaultRegistrationData(std::vector<uint8_t>& out, const TokenId* id = nullptr);
    int ServerLoginStep(LoginKeyBuffer& buffer, std::vector<uint8_t>& message, bool start);
    int CreateVaultKeyRecord(VaultKeyRecord& out, const std::vector<TokenId>* groups, bool ownerFlag);
    int RewrapVaultKeyRecord(const VaultKeyRecord& old, VaultKeyRecord& out, const std::vector<TokenId>* groups);
    int OpenVaultKeyRecord(const VaultKeyRecord& record);

    // --- PIV objects and slots (piv_commands.cpp, piv_import_commands.cpp) -
    int ApplyPivSlotOperation(PivSlotOperation& operation);
    int GenerateKeyPair(uint8_t keyReference, std::vector<uint8_t>& reply, uint8_t algorithm);
    int StoreCertificate(const PivGuid& guid, uint32_t objectTag, const std::vector<uint8_t>& certificate,
                         int32_t compressed);
    int ClearPivSlot(const PivGuid& guid, uint32_t objectTag, uint8_t keyReference);
    int WriteCapabilityContainer();
    int WriteChuid(const PivGuid& guid);
    uint8_t HasPivData(bool fullCheck);
    int GeneralAuthenticate(uint8_t algorithm, uint8_t keyReference, std::vector<uint8_t>* response,
                            std::vector<uint8_t>* challenge, std::vector<uint8_t>* witness);
    int AuthenticateManagementKey();
    int ImportRsaKey(uint8_t keyReference, int bits, uint32_t exponent, const std::vector<uint8_t>& n,
                     const std::vector<uint8_t>& p, const std::vector<uint8_t>& q, const std::vector<uint8_t>& dp,
                     const std::vector<uint8_t>& dq, const std::vector<uint8_t>& qinv, const std::vector<uint8_t>& d);
    int ImportRsaKeyPlain(uint8_t keyReference, int bits, uint32_t exponent, const std::vector<uint8_t>& n,
                          const std::vector<uint8_t>& d);
    int ImportRsaKeyCrt(uint8_t keyReference, int bits, uint32_t exponent, const std::vector<uint8_t>& n,
                        const std::vector<uint8_t>& p, const std::vector<uint8_t>& q, const std::vector<uint8_t>& dp,
                        const std::vector<uint8_t>& dq, const std::vector<uint8_t>& qinv);
    int ImportEccKey(uint8_t keyReference, int bits, const std::vector<uint8_t>& scalar, const std::vector<uint8_t>& x,
                     const std::vector<uint8_t>& y);

    // --- Master operations (master_operation.cpp, provisioning.cpp,
    // group_distribution.cpp). Called on the target, the Master as partner.
    int ApplyOperation(CardConnection& master, TokenOperationRequest& request);
    int RegisterToken(CardConnection& master, uint8_t level);
    int ClearToken(CardConnection& master);
    int DuplicateToken(CardConnection& master, const TokenOperationRequest& request, uint8_t level);
    int SyncKeysToMaster(CardConnection& master, bool strict);
    int ChangeSecurityLevel(CardConnection& master, uint8_t level);
    int GetRegistrationStatus(CardConnection& master);
    int DistributeGroups(CardConnection& master, std::vector<TokenGroup>& requested, bool replace,
                         bool notRegistration);
    int AddGroupsToUnregisteredToken(CardConnection& master, const std::vector<TokenGroup>& groups,
                                     const ManagementInfo& info);

private:
    int Transact(const uint8_t* command, size_t length, uint8_t* reply, size_t* replyLength);

    const PcscApi* api_;
    std::unique_ptr<CardKeepAlive> keepAlive_;
};

// Holds a transaction on a card (and its partner) for a scope, opening the
// secure channel when asked and closing it again if this scope opened it.
class CardTransaction {
public:
    CardTransaction(CardConnection& card, bool open, CardConnection* partner = nullptr, int mode = 5);
    ~CardTransaction();
    CardTransaction(const CardTransaction&) = delete;
    CardTransaction& operator=(const CardTransaction&) = delete;

private:
    CardConnection& card_;
    CardConnection* partner_;
    bool opened_ = false;
};

// The service's error as a token result: busy, success, or no token.
int MapServiceError(LONG error);

}  // namespace Varnock
