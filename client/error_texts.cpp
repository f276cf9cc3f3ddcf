/*
 * Builds message texts from error codes and from disabled feature bits by looking them up in
 * constant tables. ErrorMessageText puts the operation in front of ErrorReasonText, which tries
 * the program's table, then the system table, then a text with the bare number, so no code is left
 * without a reason. Nothing is kept between calls.
 */
#include "client/error_texts.h"

#include <cstdio>

#include "token/text.h"

namespace Varnock {
namespace {

// The text points to a string literal, so a pointer returned by Find stays valid after the call.
struct CodeText {
    int code;
    const wchar_t* text;
};

// The program's own reasons.
constexpr CodeText kReasons[] = {
    {1, L"An invalid function was used."},
    {31, L"There was a general failure."},
    {32, L"The process cannot access the file because it is being used by another process or computer."},
    {50, L"The requested action is not supported by the server."},
    {87, L"One or more parameters are incorrect."},
    {111, L"The file name is too long for Windows."},
    {156,
     L"Encryption access was denied. This could be caused by changes to group access for this vault. Please "
     L"try again later."},
    {206, L"The filename or extension is too long for Windows."},
    {1460, L"The server connection timed out. Please check your connectivity and try again later."},
    {2250, L"The network connection no longer exists."},
};

// The system table's texts of the other codes the token and vault layers
// return; each ends in a line break, as the system's message table does.
constexpr CodeText kSystemTexts[] = {
    {2, L"The system cannot find the file specified.\n"},
    {3, L"The system cannot find the path specified.\n"},
    {4, L"The system cannot open the file.\n"},
    {5, L"Access is denied.\n"},
    {6, L"The handle is invalid.\n"},
    {7, L"The storage control blocks were destroyed.\n"},
    {8, L"Not enough memory resources are available to process this command.\n"},
    {9, L"The storage control block address is invalid.\n"},
    {10, L"The environment is incorrect.\n"},
    {16, L"The directory cannot be removed.\n"},
    {18, L"There are no more files.\n"},
    {19, L"The media is write protected.\n"},
    {112, L"There is not enough space on the disk.\n"},
    {183, L"Cannot create a file when that file already exists.\n"},
    {259, L"No more data is available.\n"},
    {1392, L"The file or directory is corrupted and unreadable.\n"},
    {4317, L"The operation identifier is not valid.\n"},
};

// Returns null for a code the table does not hold. The first match wins, so a second entry for the
// same code would never be shown.
const wchar_t* Find(const CodeText* begin, const CodeText* end, int code) {
    for (const CodeText* entry = begin; entry != end; ++entry) {
        if (entry->code == code) return entry->text;
    }
    return nullptr;
}

}  // namespace

// Looks in the system table only; a code of the program's own table, such as 87, gives no text
// here.
std::optional<std::wstring> SystemErrorText(int code) {
    const wchar_t* text = Find(std::begin(kSystemTexts), std::end(kSystemTexts), code);
    if (text == nullptr) return std::nullopt;
    return std::wstring(text);
}

std::wstring ErrorReasonText(int code) {
    // The two tables share no code at present; the order would matter once a code stood in both,
    // and the program's text would then win.
    if (const wchar_t* text = Find(std::begin(kReasons), std::end(kReasons), code)) return text;
    if (auto text = SystemErrorText(code)) return *text;
    wchar_t fallback[64];
    // The size is given in characters, not bytes, hence the division. The longest number,
    // -2147483648, makes 35 characters and the terminator, well within 64.
    std::swprintf(fallback, sizeof fallback / sizeof fallback[0], L"Failed with error code %d.", code);
    return fallback;
}

std::wstring ErrorMessageText(const std::string& operationUtf8, int code) {
    // The operation is a verb phrase without a full stop: "open the file" with code 5 gives
    // "Failed to open the file. Access is denied." and the line break of the system text.
    return L"Failed to " + Utf8ToWide(operationUtf8) + L". " + ErrorReasonText(code);
}

std::string FeatureDisabledText(const std::string& model, uint32_t disabled) {
    struct BitReason {
        uint32_t bit;
        const char* reason;
    };
    // The order of the rows is the priority, not the value of the bits: for 0x0C the row of 0x08
    // is met before that of 0x04, so the message speaks of cloud storage. Further disabled bits
    // are not mentioned.
    static constexpr BitReason kOrder[] = {
        {0x01, " cannot be cleared by a Master because the feature is disabled in hardware."},
        {0x02, " cannot be modified by a non-registered Master because the feature is disabled in hardware."},
        {0x10, " cannot be used for network authentication because the feature is disabled in hardware."},
        {0x08, " cannot be used to encrypt cloud storage because the feature is disabled in hardware."},
        {0x04, " cannot be used with certificates because the feature is disabled in hardware."},
    };
    // Stays in place when no listed bit is set, as for 0x20 alone.
    const char* reason =
        " cannot perform the requested operation because the feature is disabled in hardware.";
    for (const BitReason& entry : kOrder) {
        if (disabled & entry.bit) {
            reason = entry.reason;
            break;
        }
    }
    // Each reason begins with a space, so the model is joined to it without one.
    return "This " + model + reason;
}

}  // namespace Varnock
