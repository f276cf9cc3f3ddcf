// The texts of the sign-in and account dialogs: string-table entries
// 3100-3242, and 3250-3254 for soft-token storage and unconfirmed changes.
// Entries that are deployment values (addresses, host names,
// registration-policy identifiers) come from the [account] group of the
// deployment settings; a missing value gives an empty entry and is reported
// by the settings (standard error and the system log), never guessed.
#pragma once

#include <string>
#include <vector>

#include "account/message_format.h"
#include "vault/soft_token/soft_token_store.h"

// Deployment entries and their [account] keys.
enum AccountSettingEntry : int {
    kPinRecoveryPage = 3148,           // pin_recovery_url
    kDefaultManagementServer = 3150,   // management_host
    kMasterRegistrationPolicy = 3159,  // master_registration_policy
    kRegistrationPolicy = 3160,        // registration_policy
    kSoftwareDownloadLink = 3175,      // software_download_url, inside the entry's anchor
    kSignInHelpPage = 3177,            // signin_help_url
    kCredentialRecoveryPage = 3178,    // credential_recovery_url
    kSoftTokenVaultServer = 3191,      // vault_host, "host[:port]": the entry is the host
    kAccountServiceHost = 3206,        // service_host
    kUserAgreementSentence = 3230,     // user_agreement_url, inside the entry's anchor
};

// Entry `id` as stored (at most 1023 characters); "" for a missing entry.
std::wstring LoadStringEntry(int id);

// Entry `id` with its inserts formatted from `args`; the entry as loaded when
// formatting yields no text.
std::wstring LoadFormattedStringV(int id, const std::vector<FormatArg>& args);

template <typename... Args>
std::wstring LoadFormattedString(int id, const Args&... args) {
    return LoadFormattedStringV(id, std::vector<FormatArg>{FormatArg(args)...});
}

// The vault server of soft tokens: entry 3191's setting split into host and
// port (443 when it names none). False, with host empty, when the setting is
// missing or malformed.
bool SoftTokenVaultServer(std::string& host, int& port);

// The text for a soft-token operation's failure that is not the network's
// (damaged file, unwritable folder, full disk, a change the server did not
// confirm), naming the soft token by its account; empty for any other code.
std::wstring SoftTokenFailureText(int code, const std::string& account);
// A damaged soft-token file that the listing set aside: its name and where it is kept.
std::wstring DamagedSoftTokenText(const Varnock::DamagedSoftToken& damaged);
