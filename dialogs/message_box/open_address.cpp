/*
 * Passes an address to the platform's opener and turns any result but success into one error box.
 * Building the text is kept apart from showing it, and the caller gets the opener's result either
 * way.
 */
#include "dialogs/message_box/open_address.h"

#include <wx/msgdlg.h>

#include "dialogs/message_box/message_box.h"
#include "platform/shell_open.h"

std::wstring OpenFailureText(const std::string& address, int result) {
    // With position 0, rfind tries only the start, so this is a prefix test, and a case-sensitive
    // one.
    std::wstring what = address.rfind("mailto:", 0) == 0
                            ? std::wstring(L"the email draft")
                            : wxString::FromUTF8(address.data(), address.size()).ToStdWstring();
    if (what.empty()) what = L"the address";  // none, or not UTF-8
    // Every failure other than a missing handler shares the second reason.
    const wchar_t* reason = result == Platform::kShellOpenNoHandler
                                ? L"No application is associated with the specified file for this operation."
                                : L"One or more parameters are incorrect.";
    return L"Failed to open " + what + L". " + reason;
}

int OpenAddressOrTell(const std::string& address, wxWindow* owner) {
    const int result = Platform::ShellOpen(address);
    if (result != Platform::kShellOpenOk)
        ShowMessageBox(OpenFailureText(address, result), "Operation Failed", wxOK | wxICON_ERROR, owner);
    return result;
}
