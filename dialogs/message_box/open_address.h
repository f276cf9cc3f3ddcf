// Hands an address to the desktop (a web page, a mail draft) and tells the
// user, in one box, when the desktop cannot open it: every hand-off of the
// program goes through here, so that a failure is told once and alike.
#pragma once

#include <string>

class wxWindow;

// The box's text for a failed hand-off: what could not be opened (the
// address; a mail draft by name, its address being the whole mail) and why,
// for a result of Platform::ShellOpen other than 0.
std::wstring OpenFailureText(const std::string& address, int result);

// Opens `address` (UTF-8) with the desktop's default handler. A failure is
// shown over `owner` (null: no owner) before this returns. The
// Platform::ShellOpen result: 0 when opened.
int OpenAddressOrTell(const std::string& address, wxWindow* owner);
