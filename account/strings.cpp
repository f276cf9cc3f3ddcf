/*
 * Turns numeric ids into the texts the sign-in shows, from two sources: a fixed table of English
 * entries and the deployment settings of the "account" group. LoadStringEntry picks the source by
 * asking SettingKey whether the id names a setting, then cuts the result to a maximum length.
 * LoadFormattedStringV builds on it and fills the numbered inserts, and the two soft-token helpers
 * at the end choose an entry and pass its arguments through the formatting. SoftTokenVaultServer
 * reads the one setting that is also needed as a host and port, and SettingEntry relies on it to
 * show the host alone. The table is constant once built, while settings are asked for anew on each
 * call.
 */
#include "account/strings.h"

#include <map>

#include "platform/settings.h"
#include "token/text.h"
#include "vault/net/host_check.h"
#include "vault/soft_token/soft_token_store.h"
#include "vault/file_error.h"
#include "vault/status.h"

namespace {

// Counted in wchar_t and applied to the entry before its inserts are filled, so a formatted text
// may come out longer than this.
constexpr size_t kMaxEntryLength = 1023;
const char kGroup[] = "account";

// Line breaks inside entries are LF characters.
const std::map<int, const wchar_t*>& Texts() {
    // Built on the first call and shared afterwards; C++ makes that first construction
    // thread-safe. The number in an insert picks the argument and the letter its type: %1!d! in
    // 3114 takes the count of tries, %1!s! in 3173 a name. Changing an insert therefore means
    // changing the callers that pass its arguments. Ids must stay unique, since the map silently
    // keeps just one of two entries with the same key.
    static const std::map<int, const wchar_t*> texts = {
        {3100, L"Quillon Security"},
        {3101,
         L"The security token can no longer be found. Please verify that your token is connected and "
         L"installed then try again."},
        {3102,
         L"This %1!s! has not been registered to a Master token for PIN recovery. If you have a Master, "
         L"cancel this process and register to that Master first. If you have no Master, you should "
         L"register online with Varnock.\n\nWould you like to register this token online with Varnock now?"},
        {3106,
         L"The PIN you entered does not meet the complexity requirements set by your network administrator."},
        {3108,
         L"There was an error while applying a management policy to this %1!s!. Please verify your network "
         L"connection is up and try again later."},
        {3110, L"The new PIN you entered is too short. It must be at least %1!d! characters long."},
        {3111, L"The new PIN you entered is too long. It must be no more than %1!d! characters long."},
        {3112, L"The new PINs you entered are not the same. Please try again."},
        {3113, L"The specified PIN was incorrect. There is 1 try remaining."},
        {3114, L"The specified PIN was incorrect. There are %1!d! tries remaining."},
        {3115,
         L"The specified PIN was incorrect. The PIN is now blocked because it was entered wrong too many "
         L"times."},
        {3116, L"The PIN on this token has been blocked and cannot be used."},
        {3117, L"There was an error while communicating with the security token. Please try again."},
        {3120,
         L"This %1!s! has not been registered to a GrandMaster token. If you have a GrandMaster, cancel this "
         L"process and register to that GrandMaster first. If you have no GrandMaster, you should register "
         L"online with Varnock.\n\nWould you like to register this token online with Varnock now?"},
        {3124, L"Please setup your PIN"},
        {3127, L"Enter PIN"},
        {3128, L"Confirm PIN"},
        {3129, L"First and Last Name"},
        {3130, L"Old PIN"},
        {3132, L"Personalize %2!s!"},
        {3133, L"Personalize your %1!s!"},
        {3143, L"<a>Click here for PIN complexity requirements</a>"},
        {3144, L"<a>Click here to hide PIN complexity requirements</a>"},
        {3145, L"Please change your PIN"},
        {3146,
         L"The PIN on this token has expired and must be changed in order to continue. The system "
         L"administrator requires that your PIN be changed every %1!d! days."},
        {3147,
         L"The new PIN you entered is the same as your old PIN. Please use a different PIN in order to "
         L"continue. "},
        {3151,
         L"You are about to personalize this %1!s! in stand alone mode. If you continue, there will be no "
         L"way to recover your credentials if you forget your PIN.\n\nAre you sure you would like to "
         L"continue?"},
        {3152, L"Just a moment"},
        {3153, L"Soft-Token"},
        {3154, L"<a>Sign In with a Soft-Token</a>"},
        {3156, L"USB token"},
        {3157, L"Master Token"},
        {3158, L"GrandMaster Token"},
        {3161, L"Enter Email"},
        {3162, L"Phone Number"},
        {3163, L"<a>Click here for more on credential recovery</a>"},
        {3164, L"Enable your Varnock ID"},
        {3165, L"Enter your account information"},
        {3172,
         L"Authentication failed because of a network timeout. Please verify your network connectivity and "
         L"try again."},
        {3173, L"Network authentication has failed. Your %1!s! is unable to authenticate at this time."},
        {3174, L"Software must be installed in order to continue"},
        {3176, L"Account Email"},
        {3180, L"<a href=\"%1!s!?%2!s!\">Forgot your PIN?</a>"},
        {3181, L"Change User"},
        {3183, L"Are you sure you want to delete the Soft-Token for %1!s!?"},
        {3184, L"Connect a USB Security Token"},
        {3185, L"<a>Add a Soft-Token to this Computer</a>"},
        {3186, L"<a>Sign in Assistance?</a>"},
        {3187, L"Verify with voice call"},
        {3188, L"Verify with text message (SMS)"},
        {3189, L"A verification email has been sent. Check your email for a message from Varnock."},
        {3190, L"<a>Verify Email Address Instead</a>"},
        {3192, L"Soft-Token ID"},
        // Sent to the account web service as the kind of device; the service knows this value.
        {3193, L"Windows PC"},
        {3194, L"Secure Sign In"},
        {3195,
         L"There are currently no Soft-Tokens on this computer. Would you like to create a Soft-Token now?"},
        {3196, L"Setup a new user"},
        {3197, L"Please complete Phone Verification to activate your account on this computer."},
        {3198, L"Phone number to verify"},
        {3199,
         L"Please visit the Varnock ID website in order to finish activating your account on this computer."},
        {3201, L"Your 6-digit verification code"},
        {3202, L"<a>Didn't get code? Try again</a>"},
        {3203, L"Activate Now"},
        {3204, L"Send Code"},
        {3205, L"Verify Code"},
        {3208,
         L"There was an error while requesting remote approval from the server. Please check your Internet "
         L"connectivity and try again."},
        {3209,
         L"This token has been blocked by the server. Please visit your Varnock ID account to resolve this "
         L"issue."},
        {3210, L"Please enter the email address you would like to use with this USB token."},
        {3211, L"Change Soft-Token PIN"},
        {3212, L"Additional verification required"},
        {3213, L"Secure Sign In - %1!s!"},
        {3214,
         L"There was an error while communicating with the server. Please check your Internet connectivity "
         L"and try again later."},
        {3215, L"+1"},
        {3216, L"A verification code has been sent to the phone number you specified."},
        {3217, L"Phone Verification"},
        {3218, L"Question Verification"},
        {3219, L"Additional verification is required in order to enable your account on this PC."},
        {3220, L"Enter Answer"},
        {3221, L"Reset Soft-Token PIN"},
        {3222, L"The new PIN will take effect after you have completed account verification."},
        {3223, L"Reset PIN"},
        {3224, L"Create your Varnock ID"},
        {3225,
         L"We didn't find a Varnock account for your email address. Please create a new account in order to "
         L"continue."},
        {3226, L"Email Verification"},
        {3227, L"A verification code will be sent to the address %1!s!."},
        {3228, L"Choose a security question (recommended)"},
        {3229, L"OK"},
        {3231, L"The Soft-Token for %1!s! no longer exists on the server."},
        {3232, L"This software does not support adding Soft-Tokens for the current remote server."},
        {3233, L"<a>Verify Security Question Instead</a>"},
        {3234, L"<a>Verify Phone Number Instead</a>"},
        {3240, L"Choose New PIN"},
        {3241, L"Verify Email"},
        {3242, L"The email addresses you entered are not the same. Please try again."},
        // Soft-token storage and unsettled changes, told as what they are.
        {3250, L"The Soft-Token file for %1!s! is damaged and cannot be used."},
        {3251, L"The Soft-Token for %1!s! cannot be saved: its folder cannot be written. Nothing was changed."},
        {3252, L"The Soft-Token for %1!s! cannot be saved: the disk is full. Nothing was changed."},
        {3253, L"The server did not confirm the change of the Soft-Token for %1!s!. Both the old and the new PIN "
               L"are kept until the next sign-in: sign in with the new PIN, and if it is refused, with the old one."},
        {3254, L"The Soft-Token file %1!s! is damaged and cannot be used. It has been kept as %2!s!."},
    };
    return texts;
}

// Doubles as the test for what is a setting: null sends LoadStringEntry to the table. Because this
// is asked first, a table entry with one of these ids would never be shown. A new setting needs a
// case here, and one in SettingEntry if its value is not to be shown as it stands.
const char* SettingKey(int id) {
    switch (id) {
        case kPinRecoveryPage:
            return "pin_recovery_url";
        case kDefaultManagementServer:
            return "management_host";
        case kMasterRegistrationPolicy:
            return "master_registration_policy";
        case kRegistrationPolicy:
            return "registration_policy";
        case kSoftwareDownloadLink:
            return "software_download_url";
        case kSignInHelpPage:
            return "signin_help_url";
        case kCredentialRecoveryPage:
            return "credential_recovery_url";
        case kSoftTokenVaultServer:
            return "vault_host";
        case kAccountServiceHost:
            return "service_host";
        case kUserAgreementSentence:
            return "user_agreement_url";
        default:
            return nullptr;
    }
}

// An address placed inside href="…": a quote or an angle bracket would end
// the attribute or the tag, so they are percent-encoded.
std::wstring AttributeSafe(const std::wstring& address) {
    // Only these three characters change. An ampersand or a percent sign passes through, so an
    // address that already holds %20 keeps it and is not encoded twice.
    std::wstring out;
    for (wchar_t c : address) {
        if (c == L'"')
            out += L"%22";
        else if (c == L'<')
            out += L"%3C";
        else if (c == L'>')
            out += L"%3E";
        else
            out.push_back(c);
    }
    return out;
}

// Call it only for ids that SettingKey knows, since the key is handed on unchecked. A setting that
// cannot be read ends in an empty string before any sentence is built, so no link without an
// address appears and callers can test for empty.
std::wstring SettingEntry(int id) {
    std::string value;
    if (Platform::DeploymentSettings::Get().GetString(kGroup, SettingKey(id), value) != Platform::kSettingOk)
        return {};
    std::wstring text = Varnock::Utf8ToWide(value);
    switch (id) {
        case kSoftwareDownloadLink:
            return L"<a href=\"" + AttributeSafe(text) + L"\">Click here to download the software</a>";
        case kUserAgreementSentence:
            return L"I agree to the terms of the <a href=\"" + AttributeSafe(text) +
                   L"\">Varnock User Agreement</a>";
        case kSoftTokenVaultServer: {
            std::string host;
            int port = 0;
            // Reads the setting a second time, through the parser, to drop the port: a value of
            // host:8443 yields just host. A value that does not parse gives an empty text instead
            // of the raw setting.
            return SoftTokenVaultServer(host, port) ? Varnock::Utf8ToWide(host) : std::wstring();
        }
        default:
            return text;
    }
}

}  // namespace

// An unknown id is no error: it gives an empty string, just as a missing setting does, so the
// caller cannot tell the two apart.
std::wstring LoadStringEntry(int id) {
    std::wstring text;
    if (SettingKey(id) != nullptr) {
        text = SettingEntry(id);
    } else {
        auto entry = Texts().find(id);
        if (entry != Texts().end()) text = entry->second;
    }
    // Runs after a setting's sentence is put together, so the fixed words and tags around an
    // address count too. A text of 1500 characters keeps its first 1023.
    if (text.size() > kMaxEntryLength) text.resize(kMaxEntryLength);
    return text;
}

std::wstring LoadFormattedStringV(int id, const std::vector<FormatArg>& args) {
    std::wstring entry = LoadStringEntry(id);
    std::wstring formatted;
    // When the inserts cannot be filled, the entry is returned with its markers still in it, so
    // the user sees a text with %1!s! rather than an empty box. The result is empty only if the
    // entry itself is.
    if (!FormatInserts(entry, args, formatted) || formatted.empty()) return entry;
    return formatted;
}

// Use port only after true: when the setting cannot be read it keeps the caller's old value. host
// is cleared at the start and again after a failed split, so false always comes with an empty host
// and never a stale or half-parsed one.
bool SoftTokenVaultServer(std::string& host, int& port) {
    host.clear();
    std::string value;
    if (Platform::DeploymentSettings::Get().GetString(kGroup, SettingKey(kSoftTokenVaultServer), value) !=
        Platform::kSettingOk)
        return false;
    // 443 is handed in as the default port, the same number AuthenticateOnline starts from for a
    // token's management server.
    if (!Varnock::SplitHostPort(value, 443, host, port)) {
        host.clear();
        return false;
    }
    return true;
}

// Covers just the failures that concern the stored soft token or an unconfirmed change to it. An
// empty result tells HandleSignInResult to fall back to the general text 3173, so a new code needs
// both a case here and a table entry.
std::wstring SoftTokenFailureText(int code, const std::string& account) {
    int id = 0;
    switch (code) {
        case Varnock::kErrorFileCorrupt:
            id = 3250;
            break;
        case Varnock::kErrorWriteProtect:
            id = 3251;
            break;
        case Varnock::kErrorDiskFull:
            id = 3252;
            break;
        case Varnock::kErrorOutcomeUnknown:
            id = 3253;
            break;
        default:
            return {};
    }
    // The four entries chosen above each have one insert, the account, so a single call serves
    // them all. The starting 0 never gets here, because the default case has already returned.
    return LoadFormattedString(id, Varnock::Utf8ToWide(account));
}

// The order of arguments matters: 3254 names the damaged file by its token id as %1 and the name
// it was kept under as %2. Unlike 3250, it does not need the account.
std::wstring DamagedSoftTokenText(const Varnock::DamagedSoftToken& damaged) {
    return LoadFormattedString(3254, Varnock::Utf8ToWide(Varnock::FormatTokenId(damaged.token_id)),
                               Varnock::Utf8ToWide(damaged.kept));
}
