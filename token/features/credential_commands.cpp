// The card commands that verify a token's references, report and reset its
// security state, log a Server Token in and keep the offline-use counter.
#include <openssl/rand.h>

#include <cstring>

#include "platform/secure_memory.h"
#include "token/card/applet_versions.h"
#include "token/card/card_connection.h"
#include "token/card/card_support.h"
#include "token/features/credential_references.h"
#include "token/features/crypto.h"
#include "token/token_settings.h"

namespace Varnock {

namespace {

constexpr uint8_t kInsVerify = 0x20;
constexpr uint8_t kInsSecurityState = 0xED;

// Copies the bytes with their length, so embedded zeros survive. The result is an ordinary string
// that does not clear itself; callers holding a secret pair it with WipeSecretOnExit.
std::string AsText(const Platform::SecureBytes& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// VERIFY without data: 0 when the reference is verified.
bool IsVerified(CardConnection& card, uint8_t reference) {
    // Empty on the way in, so the command carries no data and asks about the reference instead of
    // presenting a value.
    std::vector<uint8_t> none;
    return card.SendCommand(kInsVerify, 0x00, reference, none) == kTokenOk;
}

}  // namespace

int CardConnection::VerifyPin(const std::string& pin) {
    return VerifyReference(kReferencePin, pin);
}

// An empty answer is skipped, and the first one that fails ends the loop with its result, so later
// answers are not sent. With all three empty nothing is sent and the result is still kTokenOk;
// callers cannot take that as proof that an answer was verified.
int CardConnection::VerifySecurityAnswers(const std::string& answer1, const std::string& answer2,
                                          const std::string& answer3) {
    const std::string* answers[] = {&answer1, &answer2, &answer3};
    for (int i = 0; i < 3; ++i) {
        if (answers[i]->empty()) continue;
        // The array counts from 0 and the references from answer 1, hence i + 1.
        const int result = VerifyReference(AnswerReference(i + 1, version), *answers[i]);
        if (result != kTokenOk) return result;
    }
    return kTokenOk;
}

// Presents the 32-byte value from the token settings under the offline reference of this applet
// version. A setting that cannot be loaded returns its own error before anything is sent.
int CardConnection::VerifyOfflineReference() {
    Platform::SecureBytes value;
    const int loaded = LoadTokenSetting(kSettingOfflineReference, 32, value);
    if (loaded != kTokenOk) return loaded;
    std::string text = AsText(value);
    // The guard covers the plain string copy on each return path after this point.
    Platform::WipeSecretOnExit wipe(text);
    return VerifyReference(OfflineReference(version), text);
}

// Uses the PIN reference, like VerifyPin, but takes the value from the settings. The kind byte is
// checked first, so another kind of token is not sent this PIN and does not lose a retry to it.
int CardConnection::LoginServerToken() {
    if (appletId.bytes[0] != kKindByteServerToken) return kTokenNotSupported;
    Platform::SecureBytes pin;
    const int loaded = LoadTokenSetting(kSettingServerTokenPin, kReferenceValueSize, pin);
    if (loaded != kTokenOk) return loaded;
    std::string text = AsText(pin);
    Platform::WipeSecretOnExit wipe(text);
    return VerifyReference(kReferencePin, text);
}

// Looser than IsVerified: a reference that is not verified also counts while the card answers
// kTokenWrongPin and retries is not zero. Any other error gives false.
bool CardConnection::QueryReference(uint8_t reference) {
    std::vector<uint8_t> none;
    const int result = SendCommand(kInsVerify, 0x00, reference, none);
    return result == kTokenOk || (result == kTokenWrongPin && retries != 0);
}

uint8_t CardConnection::ReadSecurityState() {
    // A failed command or a reply that is not exactly one byte falls through to the single queries
    // below.
    if (version >= kVersionSecurityState) {
        std::vector<uint8_t> reply;
        if (SendCommand(kInsSecurityState, 0xFF, 0x00, reply) == kTokenOk && reply.size() == 1)
            return reply[0];
    }
    // Older applets: ask each reference; all five are always asked.
    uint8_t state = 0;
    if (IsVerified(*this, kReferencePin)) state |= kStatePin;
    bool answer = false;
    // The query stands left of ||, so it runs even when an earlier answer was verified; with the
    // operands swapped the first success would skip the rest.
    for (int i = 1; i <= 3; ++i) answer = IsVerified(*this, AnswerReference(i, version)) || answer;
    if (answer) state |= kStateAnswer;
    if (IsVerified(*this, OfflineReference(version))) state |= kStateOffline;
    // A verified PIN and offline reference give 0x01 | 0x10 = 0x11. This path does not set
    // kStateFromToken, which WriteOfflineUseCount tests.
    return state;
}

void CardConnection::ResetSecurityState() {
    // Tries the mildest way first. If the applet is too old or refuses the command, the reset goes
    // through the hook when one is set, else through a reconnect.
    if (version >= kVersionNewReferences) {
        std::vector<uint8_t> none;
        if (SendCommand(kInsSecurityState, 0x00, 0x00, none) == kTokenOk) return;
    }
    if (transportHook) {
        transportHook(hookUser, nullptr, 0, nullptr, nullptr);  // the far end resets
        return;
    }
    // Passes on the current share mode, so an exclusive connection is requested as exclusive
    // again.
    Reconnect(shareMode == kShareExclusive);
}

// Folds errors and a missing counter into -1; use the other overload to tell them apart.
int32_t CardConnection::ReadOfflineUseCount() {
    int32_t count = -1;
    return ReadOfflineUseCount(count) == kTokenOk ? count : -1;
}

// kTokenOk does not mean that a count was found: a missing object, one of another size and one
// written for another token all return kTokenOk with count at -1. Only failures to read, load the
// key or decrypt give an error.
int CardConnection::ReadOfflineUseCount(int32_t& count) {
    count = -1;
    std::vector<uint8_t> content;
    int result = GetData(kTagOfflineUseCounter, content);
    if (result == kTokenNotFound) return kTokenOk;
    if (result != kTokenOk) return result;
    if (content.size() != kOfflineCounterSize) return kTokenOk;
    Platform::SecureBytes key;
    if ((result = LoadTokenSetting(kSettingOfflineCounterKey, kAesKeySize, key)) != kTokenOk) return result;
    OfflineCounterBlock plain;
    Platform::WipeOnExit<OfflineCounterBlock> wipe(plain);
    // The 32 bytes are two AES blocks. ECB has no integrity check, so a wrong key shows up only
    // when the identifier inside does not match.
    if (AesEcbCrypt(false, key.data(), content.data(), plain.data(), plain.size()) != 0) return kTokenCardError;
    count = OfflineCountOf(plain, appletId);
    return kTokenOk;
}

int CardConnection::WriteOfflineUseCount(uint32_t count) {
    // If the token did not report the state byte itself, the existing object is checked before it
    // is overwritten: it has to be readable, and either empty or 32 bytes long. Here
    // kTokenNotFound ends the write too, unlike in ReadOfflineUseCount.
    if (!(ReadSecurityState() & kStateFromToken)) {
        std::vector<uint8_t> old;
        const int result = GetData(kTagOfflineUseCounter, old);
        if (result != kTokenOk) return result;
        if (!old.empty() && old.size() != kOfflineCounterSize) return kTokenNotSupported;
    }
    // Authentication and key loading come before PutData, so a failure in either leaves the stored
    // counter as it was.
    int result = AuthenticateManagementKey();
    if (result != kTokenOk) return result;

    Platform::SecureBytes key;
    result = LoadTokenSetting(kSettingOfflineCounterKey, kAesKeySize, key);
    if (result != kTokenOk) return result;
    OfflineCounterBlock plain;
    Platform::WipeOnExit<OfflineCounterBlock> wipe(plain);
    // The random fill has to come before PutOfflineCount, which overwrites only the leading bytes.
    // The random rest makes equal counts encrypt differently, which ECB alone would not do.
    if (RAND_bytes(plain.data(), static_cast<int>(plain.size())) != 1) return kTokenNoChannel;
    PutOfflineCount(plain, count, appletId);
    std::vector<uint8_t> sealed(kOfflineCounterSize);
    if (AesEcbCrypt(true, key.data(), plain.data(), sealed.data(), sealed.size()) != 0)
        return kTokenCardError;
    return PutData(kTagOfflineUseCounter, sealed);
}

}  // namespace Varnock
