// The header and footer panels of the account dialogs, and two helpers of the
// enrolment wizards.
//
// Owners create a panel while they initialise (CreatePanel with their own
// window), show it, and later work on its controls: the header's 3239
// (subtitle) and 3238 (title), the footer's buttons 1 (OK), 2 (Cancel), 3212
// and 3213 (spare, hidden) and link 3229 (hidden). A click on a footer button
// reaches the owner as its command (Dlgkit::EVT_DLG_COMMAND with the button's
// id, posted), as if the owner's own button had been clicked; a link of 3229
// reaches the owner's link handler at once.
#pragma once

#include "platform/secure_memory.h"

#include <string>

#include "dialogs/dlgkit/dialog.h"

// Template 3216: brand image, rule, and one line of large grey text.
class CQuillonIdentityHeader : public Dlgkit::Panel {
public:
    CQuillonIdentityHeader() : Dlgkit::Panel(3216) {}
    // Shown when the panel is created.
    std::wstring subtitle;

protected:
    void OnInitDialog() override;
};

// Template 3141: a title (blue) and a subtitle over a rule.
class CGenericHeader : public Dlgkit::Panel {
public:
    CGenericHeader() : Dlgkit::Panel(3141) {}
    std::wstring title;
    std::wstring subtitle;

protected:
    void OnInitDialog() override;
};

// Template 3142: the button bar; it places itself at the owner's bottom edge.
class CGenericFooter : public Dlgkit::Panel {
public:
    CGenericFooter() : Dlgkit::Panel(3142) {}

protected:
    void OnInitDialog() override;
};

// Reads at most 255 characters of control `id` of `dialog` as UTF-8; an
// empty control takes the keyboard focus and gives "". Fields may hold PINs
// and answers: no copy is left behind.
Platform::SecureString GetControlTextUtf8(wxWindow* dialog, int id);

// Opens the address of a link activated in the dialog's control 225 (the
// terms link of the enrolment wizards); any other link does nothing.
void OpenClickedLink(wxWindow* dialog, const Dlgkit::LinkEvent& link);
