// A management policy handed to remote users as a vnv:// link: in a new mail
// draft of the desktop's mail program, or as clipboard text.
#pragma once

#include <string>

#include "vault/vault_link.h"

class wxWindow;

namespace Varnock {

// An empty link record (kind 0): nothing to hand out.
inline constexpr int kEmptyLinkRecord = 3;

// "vnv://" host, ":port" unless 443, then by kind: a folder's "/segment" and
// rest, a policy's "/value/", else the rest; backslashes made "/".
std::wstring PolicyLinkText(const VaultLink& link);
// The text parsed as a generic URI and rebuilt from its parts: a character
// its part does not allow becomes "%" and two hex digits (a character outside
// ASCII one such escape per UTF-8 byte); escapes already there stay.
std::wstring NormalizeUri(const std::wstring& text);
// The link as the clipboard gets it.
std::wstring PolicyLinkClipboardText(const VaultLink& link);
// The "mailto:" address of the draft; texts in UTF-8.
std::wstring PolicyMailAddress(const std::string& subject, const std::string& introduction,
                               const VaultLink& link, const std::string& note);

// Opens the mail draft with the desktop's default handler: 0; 3 for an empty
// link record (kind 0); 0x8010006E when it could not be opened, which was
// told over `owner`.
int SendPolicyEmail(const std::string& subject, const std::string& introduction, const VaultLink& link,
                    const std::string& note, wxWindow* owner);
// Puts the link on the clipboard, kept after the program ends: 0, also when
// the clipboard cannot be opened; 3 for an empty link record.
int CopyPolicyLink(const VaultLink& link);

}  // namespace Varnock
