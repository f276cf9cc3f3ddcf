// The rules of the two enrolment wizards that do not need a window: which
// script each request kind posts, what a reply must hold, how a status value
// picks the next page, and the security-question list. Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "account/service/account_form.h"
#include "token/token_id.h"

// Controls of both wizards' pages.
enum EnrolmentControl : int {
    kCtlPicture = 201,
    kCtlBusyText = 202,  // also the question text and the account line
    kCtlExplain = 203,
    kCtlSecondText = 205,
    kCtlCreateText = 206,
    kCtlName = 207,
    kCtlEmail = 208,
    kCtlQuestion = 209,
    kCtlAnswer = 210,
    kCtlOldPin = 211,
    kCtlNewPin = 212,
    kCtlConfirmPin = 213,
    kCtlPhone = 214,
    kCtlCountry = 215,
    kCtlDialCode = 216,
    kCtlCode = 217,
    kCtlProgress = 218,
    kCtlVoice = 219,
    kCtlSms = 220,
    kCtlLinkResend = 221,
    kCtlLinkPhone = 222,
    kCtlLinkQuestion = 223,
    kCtlLinkEmail = 224,
    kCtlLinkTerms = 225,
};

// Statuses of the service's "Status" field.
inline constexpr char kStatusActive[] = "Active";
inline constexpr char kStatusTokenNotFound[] = "Token Not Found";
inline constexpr char kStatusAccountCreation[] = "Account Creation Required";
inline constexpr char kStatusVerification[] = "Verification Required";
inline constexpr char kStatusPhoneVerification[] = "Phone Verification Required";
inline constexpr char kStatusAdditionalVerification[] = "Additional Verification Required";
inline constexpr char kStatusRecovery[] = "Recovery Required";

// Failure code of an unknown request kind.
inline constexpr uint32_t kUnknownRequestKind = 31;

// Script of a soft-token wizard request kind (3 to 10); "" for the others.
const char* SoftTokenScript(int kind);
// Script of a USB-token wizard request kind (3 to 8); "" for the others.
const char* UsbTokenScript(int kind);

// Whether a reply without "Error" holds what the soft-token wizard's step
// `kind` (3 to 10) needs. Kind 3's "softtoken" and "cnt" are judged by
// ValidReplySoftToken and ParseReplyCounter where they are used.
bool SoftTokenReplyPasses(int kind, const FormMap& reply);
// The same for the USB-token wizard's kinds 3 to 8.
bool UsbTokenReplyPasses(int kind, const FormMap& reply);

// After a post: a failed post stores "err" with its code; a reply holding
// "Error" is left for the user to read; otherwise a reply that fails its
// step's test gets "err" = 87.
void MarkReplyFailure(uint32_t post_result, bool passes, FormMap& reply);

// "err" as a number (0 when absent or not a number).
uint32_t ReplyErrorCode(const FormMap& reply);

// A "softtoken" of a reply that a soft token may be written under: ten
// hexadecimal digits naming the wizard's own soft token (`own`, ten digits,
// empty for a new one) or one that is not stored on this computer.
bool ValidReplySoftToken(std::string_view value, std::string_view own,
                         const std::vector<Varnock::TokenId>& stored);
// A reply's "cnt": one to eight hexadecimal digits.
bool ParseReplyCounter(std::string_view value, uint32_t& counter);

// The questions of "QuestionList": the text between each double quote and
// the next, backslashes removed; text outside quotes is skipped, and an
// opening quote without a closing one ends the list.
std::vector<std::string> ParseQuestionList(std::string_view list);

// What a status does to a wizard.
struct StatusRoute {
    int page = 0;                   // show this page (when end_code is 0)
    int end_code = 0;               // or end the wizard with this code
    bool token_not_found = false;   // soft token: warn, delete the file, end with 3
    bool account_creation = false;  // fill the country list and the questions first
};

// The soft-token wizard's routing. Sets the kept "PhoneTest", "QuestionText"
// and "EmailTest" for a verification status.
StatusRoute RouteSoftTokenStatus(const FormMap& reply, bool other_server, FormMap& kept);
// The USB-token wizard's routing; `account_known` is whether it has an
// e-mail address for the account.
StatusRoute RouteUsbTokenStatus(const FormMap& reply, bool account_known, FormMap& kept);

// The soft-token wizard's request fields that a page's OK requires, in the
// order they are checked (control identifiers). `question_chosen`: the
// question list's selection is not its first item.
std::vector<int> SoftTokenRequiredFields(int page, bool question_chosen);
std::vector<int> UsbTokenRequiredFields(int page, bool question_chosen);

// What a page says when OK finds the required field `control` empty.
std::wstring EmptyFieldMessage(int control);

// What keeps `text` from being an e-mail address, said so that the user sees
// what to mend; "" when it has the form name@domain: one "@" with a name
// before it and a domain of dot-separated labels after it, no blanks or
// control characters, at most 254 bytes. The service is asked about nothing else.
std::wstring EmailAddressProblem(std::string_view text);
// The same for a phone number: digits, with blanks and + - ( ) . / between
// them as people write them.
std::wstring PhoneNumberProblem(std::string_view text);

// A dialling code and number from a token's phone text: "+code rest" splits
// at the first blank; anything else is the number with the default code.
void SplitPhoneText(std::string_view text, const std::string& default_code, std::string& code,
                    std::string& number);
