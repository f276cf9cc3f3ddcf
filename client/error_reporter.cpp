// The error reporter and the feature check: why an operation did not happen,
// in one box each.
#include <wx/string.h>

#include "dialogs/dlgkit/library_bracket.h"
#include "client/busy_cursor.h"
#include "client/error_texts.h"
#include "client/prompt/prompt_rules.h"
#include "client/token_ui.h"
#include "client/ui_parent.h"
#include "dialogs/message_box/message_box.h"
#include "token/text.h"
#include "vault/status.h"

namespace Varnock {

// Returns the code unchanged, so a caller can report and return in one statement. Success and a
// cancelled operation show no box.
int TokenClient::ReportError(const std::string& operation, int code) {
    if (code == 0 || code == kCancelledByUser) return code;
    const std::wstring message = ErrorMessageText(operation, code);
    EndInnermostBusyCursor();
    Dlgkit::DialogLibraryBracket bracket;
    ShowMessageBox(message, "Operation Failed", wxOK | wxICON_ERROR, DialogParentOf(*this));
    return code;
}

// Only the bits asked for count: asking for 0x06 with 0x04 disabled leaves 0x04. A quiet call
// returns kErrorNotSupported and shows nothing. Otherwise the box is shown here and
// kCancelledByUser returned, which ReportError passes on without a second box.
int CheckFeatureEnabled(const TokenInfo& info, uint32_t bits, wxWindow* parent, bool quiet) {
    const uint32_t disabled = bits & static_cast<uint32_t>(info.DisabledFeatures());
    if (disabled == 0) return 0;
    if (quiet) return kErrorNotSupported;
    const std::wstring message = Utf8ToWide(FeatureDisabledText(info.model, disabled));
    EndInnermostBusyCursor();
    ShowMessageBox(message, "Feature Not Supported", wxOK | wxICON_EXCLAMATION, parent);
    return kCancelledByUser;
}

// Code 0 shows nothing, so the result of a PIN check can be passed in untested.
void ReportPinFailure(wxWindow* parent, int code, int triesLeft, const std::wstring& word) {
    if (code == 0) return;
    ShowMessageBox(PinFailureText(code, triesLeft, word), "Verification Failed", wxOK | wxICON_ERROR, parent);
}

}  // namespace Varnock
