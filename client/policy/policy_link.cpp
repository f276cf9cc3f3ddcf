/*
 * Builds the text of a link from its record and hands it to the mail program or the clipboard.
 * Both ways start from PolicyLinkText, escape the characters that would split an address, and let
 * NormalizeUri escape the rest. The mail way adds a second layer of escaping, because there the
 * link is itself part of another address.
 */
#include "client/policy/policy_link.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/uri.h>

#include <string_view>

#include "dialogs/message_box/open_address.h"
#include "platform/shell_open.h"
#include "token/text.h"
#include "vault/status.h"

namespace Varnock {
namespace {

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again: in "a%b" the "%" at 1 becomes "%25" and the search resumes at 4. The
// searched text must not be empty, or the loop would not end.
void ReplaceAll(std::wstring& text, std::wstring_view from, std::wstring_view to) {
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// "&" and "?" escaped, so that a text cannot end its part of the address.
std::wstring EscapeSeparators(std::wstring text) {
    ReplaceAll(text, L"&", L"%26");
    ReplaceAll(text, L"?", L"%3f");
    return text;
}

}  // namespace

std::wstring PolicyLinkText(const VaultLink& link) {
    std::wstring text = L"vnv://" + Utf8ToWide(link.host);
    // The default port is left out; port 8443 would add ":8443".
    if (link.port != kVaultLinkDefaultPort) text += L":" + std::to_wstring(link.port);
    if (link.kind == kVaultLinkFolder) {
        text += L"/" + Utf8ToWide(link.segment) + Utf8ToWide(link.rest);
    } else if (link.kind == kVaultLinkPolicy) {
        text += L"/" + Utf8ToWide(link.value) + L"/";
    } else {
        text += Utf8ToWide(link.rest);
    }
    // Runs over the finished text, so backslashes from any part of the record are turned.
    ReplaceAll(text, L"\\", L"/");
    return text;
}

std::wstring NormalizeUri(const std::wstring& text) {
    return wxURI(wxString(text)).BuildURI().ToStdWstring();
}

std::wstring PolicyLinkClipboardText(const VaultLink& link) {
    std::wstring text = EscapeSeparators(PolicyLinkText(link));
    // Must come before NormalizeUri, which would otherwise parse "#" as the start of a fragment
    // and leave it unescaped.
    ReplaceAll(text, L"#", L"%23");
    return NormalizeUri(text);
}

std::wstring PolicyMailAddress(const std::string& subject, const std::string& introduction,
                               const VaultLink& link, const std::string& note) {
    std::wstring linkText = NormalizeUri(EscapeSeparators(PolicyLinkText(link)));
    // The mail program shows the body unescaped once: the link's own escapes
    // must survive that.
    ReplaceAll(linkText, L"%", L"%25");
    const std::wstring intro = EscapeSeparators(Utf8ToWide(introduction));
    std::wstring mail = L"mailto:?subject=" + EscapeSeparators(Utf8ToWide(subject)) + L"&body=" + intro;
    // Without an introduction the body starts with the link itself. The line breaks are not
    // allowed in an address, so NormalizeUri turns them into escapes.
    if (!intro.empty()) mail += L"\r\n\r\n";
    mail += linkText + L"\r\n\r\n" + EscapeSeparators(Utf8ToWide(note));
    // Done once for the whole address, link included, and after the link's "%" signs were doubled,
    // so "%23" is not escaped a second time.
    ReplaceAll(mail, L"#", L"%23");
    return NormalizeUri(mail);
}

int SendPolicyEmail(const std::string& subject, const std::string& introduction, const VaultLink& link,
                    const std::string& note, wxWindow* owner) {
    if (link.kind == kVaultLinkNone) return kEmptyLinkRecord;
    const std::wstring mail = PolicyMailAddress(subject, introduction, link, note);
    return OpenAddressOrTell(WideToUtf8(mail), owner) == Platform::kShellOpenOk ? 0 : kCancelledByUser;
}

int CopyPolicyLink(const VaultLink& link) {
    if (link.kind == kVaultLinkNone) return kEmptyLinkRecord;
    const std::wstring text = PolicyLinkClipboardText(link);
    if (wxTheClipboard->Open()) {
        // The clipboard takes ownership of the data object. It is closed again afterwards, since
        // other programs cannot use it while it is open.
        wxTheClipboard->SetData(new wxTextDataObject(text));
        wxTheClipboard->Flush();
        wxTheClipboard->Close();
    }
    return 0;
}

}  // namespace Varnock
