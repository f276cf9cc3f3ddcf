// What a token is and what it holds, as one record filled by
// Token::GetInfo according to flags, and the pure rules that build its texts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "token/features/piv_objects.h"
#include "token/token_id.h"

namespace Varnock {

// Flags of Token::GetInfo, one bit each. With no flag the record holds the
// handle's state only and nothing is read from the token; any flag opens a
// session and reads the basic data too.
inline constexpr uint32_t kInfoState = 0x00;        // identifiers, kind, version, rights, level, model
inline constexpr uint32_t kInfoBasic = 0x01;        // the same, read from the token, and the valid flag
inline constexpr uint32_t kInfoDescription = 0x02;  // description, display text, personalized flag
inline constexpr uint32_t kInfoQuestions = 0x04;    // the description's fields, questions, PIN time stamp
inline constexpr uint32_t kInfoFlash = 0x08;        // size and layout, version 114 and above
inline constexpr uint32_t kInfoManagement = 0x10;   // registration, registrar's name, offline limits
inline constexpr uint32_t kInfoKeyBlobs = 0x20;     // duplication data (and the management values)
inline constexpr uint32_t kInfoGroups = 0x40;       // group lists and texts (and the management values)
inline constexpr uint32_t kInfoPiv = 0x80;          // PIV inventory
inline constexpr uint32_t kInfoServer = 0x100;      // management server (and the management values)

struct TokenInfo {
    uint8_t valid = 0;
    TokenId storedId;  // data object 5FC501
    TokenId appletId;  // from SELECT
    int32_t kind = 0;
    uint8_t version = 0;
    uint8_t rights = 0;
    int32_t value8C = 0;  // management tag 8C: the model code, which the dialogs read as disabled features
    uint8_t securityLevel = 0;
    std::string displayText;
    std::string model;
    std::string description;
    uint8_t personalized = 0;
    std::array<std::string, 3> questions;
    uint8_t noQuestions = 0;
    int64_t pinTimeStamp = 0;
    int32_t value8F = 0;  // non-zero: offline use disabled
    std::string server;
    int64_t offlineDeadline = 0;
    int32_t offlineMaximum = 0;
    uint32_t flashTotal = 0;  // MB (whole MiB of the KiB the token reports); 0 without a flash disk
    int32_t flashState = 0;
    uint8_t flashLayoutFlag = 0;
    uint32_t flashPartition = 0;  // MB, the startup disk
    std::array<uint8_t, 3> flashAttributes{};
    uint8_t registered = 0;
    TokenId blob83Id;
    TokenId blob82Id;
    std::string registrarName;  // tag 88
    std::string name87;
    std::vector<uint8_t> registrationBlobs;
    std::vector<uint8_t> blob82;
    std::vector<TokenGroup> namedGroups;
    std::vector<TokenGroup> unnamedGroups;
    std::string groupText8C;  // the e-mail text of the personalization
    std::string groupText8D;  // the phone text of the personalization
    uint8_t pivDataPresent = 0;  // the CHUID flag: it holds an issuer signature or a real expiry date
    uint8_t certificates = 0;    // slots whose certificate object is not empty
    std::array<std::vector<uint8_t>, kPivSlots> slotCertificates;

    // The names the dialogs use for some of these fields.
    int32_t DisabledFeatures() const { return value8C; }
    const std::string& EmailText() const { return groupText8C; }
    const std::string& PhoneText() const { return groupText8D; }
    // The card tells no key apart from its certificate: PIV data shows as the
    // CHUID flag or as a stored certificate.
    bool HoldsPivData() const { return pivDataPresent != 0 || certificates != 0; }
};

// The record before anything is read: the defaults GetInfo starts from, with
// the token terms applied to its texts.
TokenInfo DefaultTokenInfo();

// Texts, with the token terms applied.
std::string NotFoundText();
std::string NotProvisionedText();
std::string DescriptionUnavailableText();

// Display text and personalized flag from a read description: the model and
// the description, or "Not yet personalized. " and the stored identifier when
// there is none; a Server Token always shows its stored identifier and
// always counts as personalized.
void SetDescription(TokenInfo& info, std::string description, bool serverToken);

// After the three questions were read: a personalized token with no question
// text has no questions; then the placeholder of question 1 is dropped.
void SettleQuestions(TokenInfo& info);

}  // namespace Varnock
