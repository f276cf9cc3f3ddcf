/*
 * Fills in the notice for the token's model and kind; the choice itself is reported through the
 * modal result.
 */
#include "client/personalize/ask_for_registration_dialog.h"

#include <wx/stattext.h>

#include "client/master/master_dialog.h"
#include "client/personalize/personalize_rules.h"
#include "token/text.h"

namespace Varnock {
namespace {

constexpr int kNoticeWidth = 400;

}  // namespace

wxAskForRegistration::wxAskForRegistration(wxWindow* parent, int kind, const std::wstring& model)
    : AskForRegistration(parent, "USB token Registration Needed") {
    // The notice is wrapped before Layout and Fit, so that the dialog takes its size from the
    // final text.
    RewrapText(noticeText, RegistrationNoticeText(model, kind), kNoticeWidth);
    SetTitle(ApplyTokenTermsW(GetTitle().ToStdWstring()));
    Layout();
    Fit();
    Centre(wxBOTH);
}

}  // namespace Varnock
