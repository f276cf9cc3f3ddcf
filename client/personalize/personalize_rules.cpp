/*
 * Works out from plain strings what the dialogs show and what the token is given, without touching
 * a window. The PIN and question verdicts are computed afresh from the current texts and carry
 * both wording and button states, so a handler only has to apply them. The other functions bring
 * text within the token's limits and build the page addresses and the notice. No state is kept
 * between calls.
 */
#include "client/personalize/personalize_rules.h"

#include <cstdio>

#include "token/text.h"
#include "token/token_id.h"

namespace Varnock {
namespace {

constexpr size_t kMinPinLength = 4;
constexpr size_t kMinAnswerLength = 4;

const wchar_t kPinMissing[] = L"A PIN must be specified to continue.";
const wchar_t kPinShort[] = L"The PIN must be at least four characters long.";
const wchar_t kPinLong[] = L"The PIN cannot be longer than eight characters.";
const wchar_t kPinMismatch[] = L"The PINs do not match.";
const wchar_t kPinUnicode[] = L"The PIN cannot contain Unicode characters.";
const wchar_t kPinValid[] = L"The PINs match and are valid.";

}  // namespace

bool HasNonAscii(const std::wstring& text) {
    // The cast makes the comparison unsigned, so a negative value on platforms with a signed
    // wchar_t also counts as outside ASCII.
    for (wchar_t c : text)
        if (static_cast<unsigned long>(c) > 0x7F) return true;
    return false;
}

PinFieldsVerdict WizardPinVerdict(const std::wstring& pin, const std::wstring& verify) {
    PinFieldsVerdict verdict;
    // The first test that applies gives the message. An empty PIN beside a filled verification is
    // not "missing" but falls to the length test and is called too short.
    if (pin.empty() && verify.empty()) {
        verdict = {kPinMissing, false};
    } else if (pin.size() < kMinPinLength) {
        verdict = {kPinShort, false};
    } else if (pin != verify) {
        verdict = {kPinMismatch, false};
    } else if (HasNonAscii(pin)) {
        verdict = {kPinUnicode, false};
    } else {
        verdict = {kPinValid, true};
    }
    // Said whatever else applies; Next itself refuses such a PIN.
    if (pin.size() > kMaxWizardPinLength) verdict.status = kPinLong;
    return verdict;
}

PinFieldsVerdict ChangePinVerdict(const std::wstring& current, const std::wstring& pin,
                                  const std::wstring& verify) {
    if (pin.empty() && verify.empty()) return {kPinMissing, false};
    if (pin.size() < kMinPinLength) return {kPinShort, false};
    // Length is tested before equality, so eight characters against nine are reported as too long,
    // not as a mismatch. Unlike the wizard's verdict, this one never enables the button for such a
    // PIN.
    if (pin.size() > kMaxWizardPinLength || verify.size() > kMaxWizardPinLength) return {kPinLong, false};
    if (pin != verify) return {kPinMismatch, false};
    if (HasNonAscii(pin)) return {kPinUnicode, false};
    // The current PIN affects only the button: the new PIN is called valid even while OK stays
    // disabled.
    return {kPinValid, !current.empty()};
}

bool IsQuestionChosen(const std::wstring& text) {
    return !text.empty() && text != kNoQuestionChosen;
}

bool LimitQuestionText(std::wstring& text, long& caret) {
    if (text.size() <= kMaxQuestionLength) return false;
    // With 129 characters and the caret at 5, index 4 is erased and the caret becomes 4. A caret
    // at 0 has no character before it, so that text is cut at its end instead.
    if (text.size() == kMaxQuestionLength + 1 && caret > 0 && static_cast<size_t>(caret) <= text.size()) {
        text.erase(static_cast<size_t>(caret) - 1, 1);
        --caret;
    } else {
        text.resize(kMaxQuestionLength);
        caret = static_cast<long>(kMaxQuestionLength);
    }
    return true;
}

QuestionPageVerdict QuestionPageVerdictFor(const std::array<std::wstring, 3>& questions,
                                           const std::array<std::wstring, 3>& answers) {
    QuestionPageVerdict verdict;
    // Stands for the answers as they will be once the page has applied the verdict, so text about
    // to be emptied cannot raise the non-ASCII error.
    std::array<std::wstring, 3> kept = answers;
    bool anyChosen = false;
    for (size_t n = 0; n < 3; ++n) {
        const bool chosen = IsQuestionChosen(questions[n]);
        anyChosen = anyChosen || chosen;
        verdict.answerEnabled[n] = chosen;
        if (!chosen && !kept[n].empty()) {
            verdict.answerEmptied[n] = true;
            kept[n].clear();
        }
    }
    for (size_t n = 0; n < 3; ++n) {
        if (HasNonAscii(kept[n])) {
            verdict.nonAsciiAnswer = static_cast<int>(n);
            verdict.nextEnabled = false;
            return verdict;
        }
    }
    // Every kept answer is empty by now if no question is chosen, so skipping drops nothing the
    // user could still see.
    if (!anyChosen) {
        verdict.nextLabel = L"Skip >";
        verdict.nextEnabled = true;
        return verdict;
    }
    verdict.nextLabel = L"Next >";
    verdict.nextEnabled = true;
    // One chosen question without an answer is enough to block Next. A short answer is let through
    // here and caught by FirstShortAnswer.
    for (size_t n = 0; n < 3; ++n)
        if (verdict.answerEnabled[n] && kept[n].empty()) verdict.nextEnabled = false;
    return verdict;
}

int FirstShortAnswer(const std::array<std::wstring, 3>& answers) {
    for (size_t n = 0; n < 3; ++n)
        if (!answers[n].empty() && answers[n].size() < kMinAnswerLength) return static_cast<int>(n);
    return -1;
}

std::string CutUtf8(const std::string& utf8, size_t limit) {
    if (utf8.size() <= limit) return utf8;
    // The byte at `limit` exists because the text is longer. For a two-byte character and a limit
    // of 1 it is a continuation byte, so `end` drops to 0 and the result is empty.
    size_t end = limit;
    // Back over continuation bytes to the start of the character the limit splits.
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
    return utf8.substr(0, end);
}

std::string QuestionForToken(const std::wstring& text) {
    if (text == kNoQuestionChosen) return {};
    // Converted first because the token's limit is in bytes: 128 two-byte characters become 256
    // bytes, of which the first 64 characters are kept.
    return CutUtf8(WideToUtf8(text), kMaxQuestionLength);
}

std::string RegistrationPageAddress(const std::string& site, const TokenId& storedId) {
    // Two digits for each of five bytes, plus the terminating null.
    char query[11];
    std::snprintf(query, sizeof query, "%02X%02X%02X%02X%02X", storedId.bytes[0], storedId.bytes[1],
                  storedId.bytes[2], storedId.bytes[3], storedId.bytes[4]);
    return site + "/register-token.php?" + query;
}

std::string DownloadPageAddress(const std::string& makerSite, const std::string& supportSite) {
    if (ApplyTokenTerms("USB token") == "Varnock") return makerSite + "/downloads";
    return supportSite + "/support/downloads.php";
}

std::wstring RegistrationNoticeText(const std::wstring& model, int kind) {
    const std::wstring role = kind == 3 ? L"GrandMaster" : L"Master";
    return L"This " + model + L" is not registered to a " + role + L". You must register to a " + role +
           L" in order to continue unless this " + model +
           L" will be used in stand alone mode. In stand alone mode, encrypted data might become "
           L"inaccessible if this " +
           model + L" is ever lost.\n\nIf you do not have a " + role +
           L" we suggest that you register online. This will allow you to recover encrypted data through "
           L"your Varnock ID account.\n\nIf you will be registering to a " +
           role + L" remotely, contact your IT manager for instructions on how to proceed.";
}

}  // namespace Varnock
