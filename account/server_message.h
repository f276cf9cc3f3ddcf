// Texts that servers send for the user. A plain text is shown in a message
// box; a text with anchors ("<a " exactly) in CCustomMessageDlg, whose links
// open in the desktop's browser (http, https and mailto only).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dialogs/dlgkit/dialog.h"
#include "account/panels.h"

class wxWindow;

// Shows `text` (UTF-8; null is empty) modally over `owner` (which may be
// null) and returns when the user has closed it; the warning icon when
// `warning` is not 0. Called off the user-interface thread (a vault client's
// worker), it queues the message for the user-interface thread and returns;
// an owner gone by then is replaced by none.
void ShowServerMessage(wxWindow* owner, const char* text, int warning);

// The same as the function of a Varnock::MessageSink: the user data is the
// owner window.
void ShowServerMessageSink(void* owner, const char* text, uint32_t status);

// The link dialog's text height in 96-dpi units, from the text's shown
// length: 16 per 50 characters (and 16 more), 16 more per LF, at least 48.
int LinkDialogTextHeight(std::wstring_view text);

class CCustomMessageDlg : public Dlgkit::Dialog {
public:
    explicit CCustomMessageDlg(std::wstring text) : Dlgkit::Dialog(3123), text_(std::move(text)) {}

protected:
    void OnInitDialog() override;
    void OnLinkClick(const Dlgkit::LinkEvent& link) override;

private:
    CGenericFooter footer_;
    std::wstring text_;
};
