/*
 * Holds the decisions of both enrolment wizards as functions without windows or network access.
 * After a request, the reply is checked for the fields its kind must have, a failure is written
 * into it as "err", and a status is routed to a page or an end code. Before one, the functions
 * give the fields a page requires and the problem with a typed address or phone number. The USB
 * wizard's kinds 3 to 8 map to the soft-token ones by adding 2.
 */
#include "account/enrolment/enrolment_rules.h"

namespace {

bool Has(const FormMap& map, const char* key) {
    return map.find(key) != map.end();
}

bool Equals(const FormMap& map, const char* key, std::string_view value) {
    auto it = map.find(key);
    return it != map.end() && std::string_view(it->second) == value;
}

// A missing key and an empty value look the same here. The view points into the map and must not
// outlive a change to that entry.
std::string_view Value(const FormMap& map, const char* key) {
    auto it = map.find(key);
    return it == map.end() ? std::string_view() : std::string_view(it->second);
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The first match wins: phone, then question, then e-mail. An email page of 0 switches the e-mail
// check off.
int VerificationPage(const FormMap& kept, int phone, int question, int email, int fallback) {
    if (Equals(kept, "PhoneTest", "1")) return phone;
    if (!Value(kept, "QuestionText").empty()) return question;
    if (email != 0 && Equals(kept, "EmailTest", "1")) return email;
    return fallback;
}

// Writes all three keys each time, so a choice from an earlier reply cannot survive. The default
// replaces only an absent key; one that is present but empty is kept empty.
void KeepVerificationChoices(const FormMap& reply, const char* phone_default, FormMap& kept) {
    auto copy = [&](const char* key, const char* fallback) {
        auto it = reply.find(key);
        kept[key] = it != reply.end() ? std::string_view(it->second) : std::string_view(fallback);
    };
    copy("PhoneTest", phone_default);
    copy("QuestionText", "");
    copy("EmailTest", "0");
}

}  // namespace

const char* SoftTokenScript(int kind) {
    switch (kind) {
        case 3:
            return "request-soft-token.php";
        case 4:
            return "initiate-reset-pin.php";
        case 5:
            return "create-account.php";
        case 6:
            return "start-phone-verify.php";
        case 7:
            return "check-phone-verify.php";
        case 8:
            return "check-user-answer.php";
        case 9:
            return "start-email-verify.php";
        case 10:
            return "check-email-verify.php";
        default:
            return "";
    }
}

const char* UsbTokenScript(int kind) {
    // The USB wizard's kinds 3 to 8 are the soft-token wizard's 5 to 10.
    return kind >= 3 && kind <= 8 ? SoftTokenScript(kind + 2) : "";
}

bool SoftTokenReplyPasses(int kind, const FormMap& reply) {
    switch (kind) {
        case 3:
            return Has(reply, "softtoken") && Has(reply, "cnt");
        case 4:
        case 6:
        case 9:
            return Has(reply, "EncData");
        case 5:
        // These steps pass only with "1"; the phone-code and answer checks below accept any
        // "result", and its value is not judged here.
        case 10:
            return Equals(reply, "result", "1");
        case 7:
        case 8:
            return Has(reply, "result");
        default:
            return false;
    }
}

bool UsbTokenReplyPasses(int kind, const FormMap& reply) {
    return kind >= 3 && kind <= 8 && SoftTokenReplyPasses(kind + 2, reply);
}

// A failed post sets "err" even if the reply holds an "Error". Otherwise "err" is added only when
// the needed fields are missing and the service gave no "Error" text of its own.
void MarkReplyFailure(uint32_t post_result, bool passes, FormMap& reply) {
    if (post_result != 0) {
        reply["err"] = FormatErrorCode(post_result);
    } else if (!Has(reply, "Error") && !passes) {
        reply["err"] = FormatErrorCode(kReplyMissingField);
    }
}

// Reads digits up to the first other character, so "12x" gives 12; a missing or empty "err" gives
// 0, which TakeFailureOutcome takes as no failure.
uint32_t ReplyErrorCode(const FormMap& reply) {
    const std::string_view text = Value(reply, "err");
    uint32_t code = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return code;
        code = code * 10 + static_cast<uint32_t>(c - '0');
    }
    return code;
}

bool ValidReplySoftToken(std::string_view value, std::string_view own,
                         const std::vector<Varnock::TokenId>& stored) {
    if (value.size() != 10) return false;
    for (char c : value)
        if (!IsHexDigit(c)) return false;
    const Varnock::TokenId id = Varnock::ParseTokenId(value);
    // Checked before the stored list, so the token's own identifier passes even when it is stored;
    // any other stored one is refused as a duplicate.
    if (!own.empty() && Varnock::ParseTokenId(own) == id) return true;
    for (const Varnock::TokenId& s : stored)
        if (s == id) return false;
    return true;
}

bool ParseReplyCounter(std::string_view value, uint32_t& counter) {
    // Eight hex digits are the most 32 bits can hold, so n cannot overflow.
    if (value.empty() || value.size() > 8) return false;
    uint32_t n = 0;
    for (char c : value) {
        if (!IsHexDigit(c)) return false;
        // Setting bit 0x20 makes a letter lower case: "F" becomes "f" and gives 15, so "1F" yields
        // 1 * 16 + 15 = 31. The caller's counter is written only once every digit has passed.
        const uint32_t digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        n = n * 16 + digit;
    }
    counter = n;
    return true;
}

// Takes whatever stands between pairs of double quotes and ignores the text between the pairs:
// "A","B" gives A and B.
std::vector<std::string> ParseQuestionList(std::string_view list) {
    std::vector<std::string> questions;
    size_t pos = 0;
    while (true) {
        const size_t open = list.find('"', pos);
        if (open == std::string_view::npos) break;
        const size_t close = list.find('"', open + 1);
        if (close == std::string_view::npos) break;  // an unterminated quote ends the list
        std::string question;
        // Backslashes are dropped, but they do not protect a quote, which ends the question either
        // way.
        for (char c : list.substr(open + 1, close - open - 1))
            if (c != '\\') question += c;
        questions.push_back(std::move(question));
        pos = close + 1;
    }
    return questions;
}

StatusRoute RouteSoftTokenStatus(const FormMap& reply, bool other_server, FormMap& kept) {
    StatusRoute route;
    const std::string_view status = Value(reply, "Status");
    // This comes first, so another server's token ends with 1 whatever the status says.
    if (other_server) {
        route.end_code = 1;
    } else if (status == kStatusTokenNotFound) {
        route.token_not_found = true;
        route.end_code = 3;
    } else if (status == kStatusAccountCreation) {
        route.account_creation = true;
        route.page = 5;
    } else if (status == kStatusVerification || status == kStatusPhoneVerification ||
               status == kStatusAdditionalVerification) {
        // A phone-verification status without "PhoneTest" counts as "1" and so leads to page 6.
        KeepVerificationChoices(reply, status == kStatusPhoneVerification ? "1" : "0", kept);
        // With 0 as the e-mail page, EmailTest is not consulted; the fallback 9 is already the
        // e-mail page.
        route.page = VerificationPage(kept, 6, 8, 0, 9);
    } else if (status == kStatusRecovery) {
        route.page = 11;
    } else {
        // A missing or unknown status also ends here, as nothing more to do.
        route.end_code = 1;
    }
    return route;
}

StatusRoute RouteUsbTokenStatus(const FormMap& reply, bool account_known, FormMap& kept) {
    StatusRoute route;
    const std::string_view status = Value(reply, "Status");
    if (status == kStatusAccountCreation) {
        // Without a known address the wizard must first ask for one on page 2.
        if (!account_known) {
            route.page = 2;
        } else {
            route.account_creation = true;
            route.page = 3;
        }
    } else if (status == kStatusVerification) {
        KeepVerificationChoices(reply, "0", kept);
        // Here e-mail has its own page 7, and when no method is offered the fallback 9 is
        // recovery.
        route.page = VerificationPage(kept, 4, 6, 7, 9);
    } else if (status == kStatusRecovery) {
        route.page = 9;
    } else {
        route.end_code = 1;
    }
    return route;
}

std::vector<int> SoftTokenRequiredFields(int page, bool question_chosen) {
    switch (page) {
        case 2:
            return {kCtlOldPin, kCtlEmail, kCtlNewPin, kCtlConfirmPin};
        case 3:
            return {kCtlEmail, kCtlNewPin, kCtlConfirmPin};
        case 4:
            return {kCtlNewPin, kCtlConfirmPin};
        case 5:
            if (question_chosen)
                return {kCtlName, kCtlEmail, kCtlDialCode, kCtlPhone, kCtlQuestion, kCtlAnswer};
            return {kCtlName, kCtlEmail, kCtlDialCode, kCtlPhone};
        case 6:
            return {kCtlDialCode, kCtlPhone};
        case 7:
        case 10:
            return {kCtlCode};
        case 8:
            return {kCtlAnswer};
        // The e-mail page 9 has no input to require, so it lands here.
        default:
            return {};
    }
}

std::vector<int> UsbTokenRequiredFields(int page, bool question_chosen) {
    switch (page) {
        case 2:
            return {kCtlEmail};
        case 3:
        case 4:
        case 5:
        case 6:
        case 8:
            return SoftTokenRequiredFields(page + 2, question_chosen);
        default:
            return {};
    }
}

std::wstring EmptyFieldMessage(int control) {
    switch (control) {
        case kCtlName:
            return L"Please enter your first and last name.";
        case kCtlEmail:
            return L"Please enter your e-mail address.";
        case kCtlQuestion:
            return L"Please choose or type a security question.";
        case kCtlAnswer:
            return L"Please enter the answer to the security question.";
        case kCtlOldPin:
            return L"Please enter your current PIN.";
        case kCtlNewPin:
            return L"Please choose a new PIN.";
        case kCtlConfirmPin:
            return L"Please enter the new PIN again to confirm it.";
        case kCtlPhone:
            return L"Please enter the phone number to verify.";
        case kCtlDialCode:
            return L"Please enter the country's dialling code, for example +1.";
        case kCtlCode:
            return L"Please enter the verification code you received.";
        default:
            return L"Please fill in every field.";
    }
}

// Reports the first problem found; an empty result means the address passed.
std::wstring EmailAddressProblem(std::string_view text) {
    if (text.empty()) return EmptyFieldMessage(kCtlEmail);
    if (text.size() > 254) return L"The e-mail address is too long: it can hold at most 254 characters.";
    for (char c : text) {
        // Unsigned, since a UTF-8 byte above 0x7F could be negative as a char and pass for a
        // blank.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) return L"The e-mail address cannot contain blanks.";
    }
    const size_t at = text.find('@');
    if (at == std::string_view::npos)
        return L"The e-mail address needs an \"@\" between the name and the domain, for example "
               L"ann@example.org.";
    if (at == 0) return L"The e-mail address needs a name before the \"@\", for example ann@example.org.";
    if (text.find('@', at + 1) != std::string_view::npos)
        return L"The e-mail address can hold only one \"@\".";
    const std::string_view domain = text.substr(at + 1);
    if (domain.empty())
        return L"The e-mail address needs a domain after the \"@\", for example ann@example.org.";
    if (domain.find('.') == std::string_view::npos)
        return L"The domain after the \"@\" is not complete: it needs a dot, for example ann@example.org.";
    size_t start = 0;
    // Equality is allowed so that a trailing dot gives one last, empty label: "example.org." is
    // refused.
    while (start <= domain.size()) {
        const size_t dot = domain.find('.', start);
        const size_t end = dot == std::string_view::npos ? domain.size() : dot;
        const std::string_view label = domain.substr(start, end - start);
        // The test for an empty label must come first, as front and back need a character.
        bool ok = !label.empty() && label.front() != '-' && label.back() != '-';
        for (char c : label) {
            const auto byte = static_cast<unsigned char>(c);
            // ASCII letters and digits whatever the locale; other UTF-8 as
            // an international domain name carries it.
            ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || byte >= 0x80);
        }
        if (!ok)
            return L"The domain after the \"@\" can hold only letters, digits and hyphens between "
                   L"single dots, for example ann@example.org.";
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return {};
}

std::wstring PhoneNumberProblem(std::string_view text) {
    if (text.empty()) return EmptyFieldMessage(kCtlPhone);
    bool digit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (std::string_view(" +-()./").find(c) == std::string_view::npos) {
            // Resets the flag, so "555x" fails although digits came before.
            digit = false;
            break;
        }
    }
    // Separators alone, such as "+-", leave digit false and are refused too.
    return digit ? std::wstring() : L"The phone number can hold only digits, for example 555 0100.";
}

void SplitPhoneText(std::string_view text, const std::string& default_code, std::string& code,
                    std::string& number) {
    const size_t blank = text.find(' ');
    // Both the "+" and a blank are needed: "+1 555 0100" splits into "+1" and "555 0100", while
    // "+15550100" keeps its whole text as the number and gets the default code.
    if (!text.empty() && text.front() == '+' && blank != std::string_view::npos) {
        code = std::string(text.substr(0, blank));
        number = std::string(text.substr(blank + 1));
    } else {
        code = default_code;
        number = std::string(text);
    }
}
