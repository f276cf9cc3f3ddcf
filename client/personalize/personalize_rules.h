// What the personalization wizard, the PIN change and the personalization
// flow decide and say, apart from their windows: the PIN rules as the user
// types, the question page's state, the texts written to the token and the
// registration pages.
#pragma once

#include <array>
#include <string>

#include "token/token_id.h"

namespace Varnock {

// The question boxes' placeholder; a box showing it has no question chosen.
inline constexpr wchar_t kNoQuestionChosen[] = L"Please select a question (optional)";
inline constexpr size_t kMaxQuestionLength = 128;  // characters in a box, bytes on the token
inline constexpr size_t kMaxWizardPinLength = 8;   // characters

// The status line and the forward button's state after a PIN field changed.
struct PinFieldsVerdict {
    std::wstring status;
    bool enable = false;
};

// Step 1 of the wizard: the new PIN and its verification.
PinFieldsVerdict WizardPinVerdict(const std::wstring& pin, const std::wstring& verify);
// The PIN change: OK also needs the current PIN.
PinFieldsVerdict ChangePinVerdict(const std::wstring& current, const std::wstring& pin,
                                  const std::wstring& verify);

// True when the text has a character outside ASCII.
bool HasNonAscii(const std::wstring& text);

// A question box counts as chosen when it is neither empty nor the placeholder.
bool IsQuestionChosen(const std::wstring& text);

// A question box's text held to 128 characters: with exactly 129 the
// character before the caret goes (the caret moves back one); a longer
// (pasted) text is cut to 128 with the caret at its end. False when the text
// was within the limit.
bool LimitQuestionText(std::wstring& text, long& caret);

// The question page after any of its fields changed.
struct QuestionPageVerdict {
    std::array<bool, 3> answerEnabled{};
    std::array<bool, 3> answerEmptied{};  // holds text but its question is not chosen
    int nonAsciiAnswer = -1;              // the first answer (0-2) holding one, after emptying
    std::wstring nextLabel;               // "Next >" or "Skip >"; empty: left as it is
    bool nextEnabled = false;
};
QuestionPageVerdict QuestionPageVerdictFor(const std::array<std::wstring, 3>& questions,
                                           const std::array<std::wstring, 3>& answers);

// The first answer (0-2) given but shorter than four characters; -1 if none.
int FirstShortAnswer(const std::array<std::wstring, 3>& answers);

// A question as the token stores it (UTF-8): the placeholder becomes empty,
// and a text longer than 128 bytes is cut after its last whole character
// within them (a cut inside a character would store invalid UTF-8).
std::string QuestionForToken(const std::wstring& text);
// The longest start of `utf8` of at most `limit` bytes that ends on a whole
// character.
std::string CutUtf8(const std::string& utf8, size_t limit);

// The registration page of a token: the site's address followed by
// "/register-token.php?" and the stored identifier as ten upper-case hex digits.
std::string RegistrationPageAddress(const std::string& site, const TokenId& storedId);
// The download page of the token software: the token maker's when the term
// for "USB token" is the maker's own name, else the registration site's
// support page.
std::string DownloadPageAddress(const std::string& makerSite, const std::string& supportSite);

// The registration question's notice.
std::wstring RegistrationNoticeText(const std::wstring& model, int kind);

}  // namespace Varnock
